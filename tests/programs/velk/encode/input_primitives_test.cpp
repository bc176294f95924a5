/*
 * Checks the fixed-width integer readers, the ByteSource they draw from, and the reduction of a
 * path to its last component. Most tests wrap the stream of a TestInput in a ByteSource, then read
 * or skip and compare values, position and end state. Errors reach a MessageLog through its
 * report, which points back to the log, so the log must outlive it. Memory and pipe inputs run the
 * same steps where skipping must work with and without seeking.
 */
#include "encode/input_primitives.h"

#include <gtest/gtest.h>

#include "encode/pcm_input_support.h"

namespace velk::encode::test {
namespace {

using Kind = TestInput::Kind;

TEST(ReadingPrimitives, BothByteOrders) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
  TestInput input(bytes, Kind::memory, 0);
  ByteSource source(input.file());
  MessageLog log;
  InputReport report = log.report();
  std::uint16_t a = 0, b = 0;
  std::uint32_t c = 0, d = 0;
  EXPECT_TRUE(read_le_uint16(source, a, false, report));
  EXPECT_TRUE(read_be_uint16(source, b, false, report));
  EXPECT_TRUE(read_le_uint32(source, c, false, report));
  EXPECT_TRUE(read_be_uint32(source, d, false, report));
  // The four reads take 2, 2, 4 and 4 bytes in turn, using up all twelve. Bytes 01 02 read
  // little-endian give 0x0201, while 03 04 read big-endian give 0x0304.
  EXPECT_EQ(a, 0x0201);
  EXPECT_EQ(b, 0x0304);
  EXPECT_EQ(c, 0x08070605u);
  EXPECT_EQ(d, 0x090A0B0Cu);
  EXPECT_TRUE(log.messages.empty());
}

TEST(ReadingPrimitives, EndOfInput) {
  MessageLog log;
  InputReport report = log.report("C:\\music\\take.wav");
  {
    // Nothing left and the end allowed: success, value untouched.
    TestInput input({}, Kind::pipe, 0);
    ByteSource source(input.file());
    std::uint32_t value = 77;
    EXPECT_TRUE(read_le_uint32(source, value, true, report));
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(source.at_end());
    // The same empty source now fails, because the third argument no longer allows the end.
    EXPECT_FALSE(read_le_uint32(source, value, false, report));
  }
  {
    // A partial value fails even where the end is allowed.
    TestInput input({1, 2}, Kind::memory, 0);
    ByteSource source(input.file());
    std::uint32_t value = 77;
    // Two of the four bytes exist, and the value must stay 77 rather than take a half-built
    // number.
    EXPECT_FALSE(read_be_uint32(source, value, true, report));
    EXPECT_EQ(value, 77u);
  }
  // Both blocks share the log, so the two entries are one for each failed read; the allowed end
  // adds none.
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{"take.wav: ERROR: unexpected EOF\n", "take.wav: ERROR: unexpected EOF\n"}));
}

TEST(ByteSource, ReadAheadBytesComeFirstAndCount) {
  const std::vector<std::uint8_t> stream_bytes = {10, 11, 12, 13, 14, 15};
  const std::vector<std::uint8_t> read_ahead = {1, 2, 3};
  for (const Kind kind : {Kind::memory, Kind::pipe}) {
    TestInput input(stream_bytes, kind, 0);
    ByteSource source(input.file(), read_ahead);
    std::uint8_t two[2];
    ASSERT_EQ(source.read(two), 2u);
    EXPECT_EQ(two[1], 2);
    EXPECT_TRUE(source.skip(2));  // the last read-ahead byte and the first of the stream
    ASSERT_EQ(source.read(two), 2u);
    EXPECT_EQ(two[0], 11);
    EXPECT_EQ(two[1], 12);
    // Read-ahead bytes count too: 2 read, 2 skipped and 2 read make 6 of the 9 bytes.
    EXPECT_EQ(source.position(), 6u);
    EXPECT_TRUE(source.skip(3));
    // Skipping exactly to the end is not yet the end; only the read that finds nothing sets it.
    EXPECT_FALSE(source.at_end());
    EXPECT_EQ(source.read(two), 0u);
    EXPECT_TRUE(source.at_end());
  }
}

TEST(ByteSource, SkippingPastTheEndFailsAtTheEnd) {
  const std::vector<std::uint8_t> bytes(20000, 5);
  for (const Kind kind : {Kind::memory, Kind::pipe}) {
    TestInput input(bytes, kind, 0);
    ByteSource source(input.file());
    EXPECT_TRUE(source.skip(9000));
    EXPECT_FALSE(source.skip(std::uint64_t{1} << 40));
    EXPECT_TRUE(source.at_end());
    // The position counts the bytes that were there, not the distance asked for.
    EXPECT_EQ(source.position(), 20000u);
  }
}

TEST(ByteSource, SkipsRegularFilesBySeeking) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // Switching a stream from writing to reading needs a repositioning call, and the read must start
  // at byte 0.
  std::rewind(file);
  ByteSource source(file);
  EXPECT_TRUE(source.skip(5));
  EXPECT_EQ(std::ftell(file), 5);
  std::uint8_t byte = 0;
  EXPECT_EQ(source.read(std::span(&byte, 1)), 1u);
  EXPECT_EQ(byte, 5);
  // Six of the eight bytes are used, so a skip of three is one too many.
  EXPECT_FALSE(source.skip(3));
  EXPECT_EQ(std::ftell(file), 8);  // at the end, not beyond it
  EXPECT_EQ(source.position(), 8u);
  std::fclose(file);
}

TEST(InputBaseName, LastSeparator) {
  EXPECT_EQ(input_base_name("a/b/c.wav"), "c.wav");
  EXPECT_EQ(input_base_name("c:\\x\\y.wav"), "y.wav");
  EXPECT_EQ(input_base_name("a\\b/c.wav"), "c.wav");
  EXPECT_EQ(input_base_name("plain.wav"), "plain.wav");
  EXPECT_EQ(input_base_name("dir/"), "");
}

}  // namespace
}  // namespace velk::encode::test
