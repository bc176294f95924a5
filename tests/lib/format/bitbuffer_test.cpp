/*
 * Checks the bit buffer as a writer, as a reader and in its text dump, by comparing exact bits,
 * bytes, counters and CRCs. Write tests append fields to an initialised buffer and inspect the
 * completed bytes; bits that do not yet fill a byte show up in the dump and the counters instead.
 * Read tests install a source that the buffer calls when it runs short, which lets them choose how
 * the input is split and when it ends. The source has to be in place before a read that needs
 * input.
 */
#include "format/bitbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "format/bitbuffer_support.h"
#include "format/crc.h"

namespace velk {
namespace {

using test::bytes_of;
using test::dump_text;
using test::feed;
using test::written_bits;
using Bytes = std::vector<std::uint8_t>;

// EXPECT is used because ASSERT returns without a value, which a function returning a buffer
// cannot do.
BitBuffer fresh_writer() {
  BitBuffer buffer;
  EXPECT_TRUE(buffer.init());
  return buffer;
}

// The source never refers back to the reader, so the reader can be returned by value. `chunks`
// must not be empty, since the source takes its call count modulo the number of chunks.
BitBuffer reader_over(const Bytes& bytes, std::vector<std::size_t> chunks = {65536}) {
  BitBuffer reader;
  EXPECT_TRUE(reader.init());
  feed(reader, bytes, std::move(chunks));
  return reader;
}

// ---- writing ----

TEST(BitBufferWrite, PartialByteCompletesMostSignificantFirst) {
  // 101 followed by 00001 gives 10100001, or 0xA1: earlier bits sit higher in the byte. After
  // three bits no byte is complete, so written_bytes() is still empty.
  BitBuffer buffer = fresh_writer();
  ASSERT_TRUE(buffer.write_bits(0b101, 3));
  EXPECT_EQ(dump_text(&buffer),
            "bitbuffer: capacity=65472 blurbs=0 bits=3 total_bits=3 consumed: blurbs=0, bits=0, total_bits=0\n"
            "00000000: 101\n");
  EXPECT_TRUE(buffer.written_bytes().empty());
  ASSERT_TRUE(buffer.write_bits(0b00001, 5));
  EXPECT_EQ(bytes_of(buffer), Bytes{0xA1});
  EXPECT_EQ(buffer.blurbs(), 1u);
  EXPECT_EQ(buffer.bits(), 0u);
  EXPECT_EQ(buffer.total_bits(), 8u);
  EXPECT_TRUE(buffer.write_is_byte_aligned());
}

TEST(BitBufferWrite, FieldsGiveTheirExactBits) {
  struct Case {
    const char* what;
    bool (*write)(BitBuffer&);
    std::string bits;
  };
  // Rice values are folded to unsigned first: v >= 0 becomes 2v, v < 0 becomes -2v - 1. The folded
  // value shifted right by k gives the number of zeros before a 1, then the low k bits follow. For
  // 5 and k = 2: 10 >> 2 = 2 gives 001 and 10 & 3 = 2 gives 10, so 00110. For -40 and k = 3: 79 >>
  // 3 = 9 zeros, a 1, then 111.
  const Case cases[] = {
      {"rice 0 k0", [](BitBuffer& b) { return b.write_rice(0, 0); }, "1"},
      {"rice -1 k0", [](BitBuffer& b) { return b.write_rice(-1, 0); }, "01"},
      {"rice 5 k2", [](BitBuffer& b) { return b.write_rice(5, 2); }, "00110"},
      {"rice -3 k1", [](BitBuffer& b) { return b.write_rice(-3, 1); }, "0011"},
      {"rice 40 k0, longer than 32 bits", [](BitBuffer& b) { return b.write_rice(40, 0); },
       std::string(80, '0').append("1")},
      {"rice -40 k3", [](BitBuffer& b) { return b.write_rice(-40, 3); }, "0000000001111"},
      {"unary 0", [](BitBuffer& b) { return b.write_unary(0); }, "1"},
      {"unary 40", [](BitBuffer& b) { return b.write_unary(40); }, std::string(40, '0').append("1")},
      {"unary 70", [](BitBuffer& b) { return b.write_unary(70); }, std::string(70, '0').append("1")},
      {"bits masked to width", [](BitBuffer& b) { return b.write_bits(0xFF, 3); }, "111"},
      {"zero-width writes",
       [](BitBuffer& b) { return b.write_bits(7, 0) && b.write_bits64(7, 0) && b.write_zero_bits(0); }, ""},
      {"signed -2 in 4", [](BitBuffer& b) { return b.write_signed_bits(-2, 4); }, "1110"},
      {"signed min in 32",
       [](BitBuffer& b) { return b.write_signed_bits(std::numeric_limits<std::int32_t>::min(), 32); },
       std::string("1").append(31, '0')},
      {"bits64 across the middle",
       [](BitBuffer& b) { return b.write_bits(1, 1) && b.write_bits64(0x8000000000000001ull, 64); },
       std::string("11").append(62, '0').append("1")},
      {"zeros after a partial byte",
       [](BitBuffer& b) { return b.write_bits(1, 1) && b.write_zero_bits(12) && b.write_bits(1, 1); },
       std::string("1").append(12, '0').append("1")},
      {"u32 little-endian", [](BitBuffer& b) { return b.write_bits(0, 1) && b.write_u32_le(0x01020380); },
       "0"
       "10000000"
       "00000011"
       "00000010"
       "00000001"},
      {"pad", [](BitBuffer& b) { return b.write_bits(1, 3) && b.pad_to_byte_boundary() && b.pad_to_byte_boundary(); },
       "00100000"},
  };
  for (const Case& c : cases) {
    BitBuffer buffer = fresh_writer();
    ASSERT_TRUE(c.write(buffer)) << c.what;
    EXPECT_EQ(written_bits(buffer), c.bits) << c.what;
    EXPECT_EQ(buffer.total_bits(), c.bits.size()) << c.what;
  }
}

TEST(BitBufferWrite, NumberCoding) {
  struct Case {
    std::uint64_t value;
    // Selects the 64-bit writer; 128 and 0x7FFFFFFF appear under both settings, as the two must
    // agree there.
    bool wide;
    Bytes bytes;
  };
  // The values sit where the code grows by a byte: it holds 7, 11, 16, 21, 26, 31 and, for the
  // wide writer, 36 bits. 128 splits into 00010 and 000000, so 110 00010 and 10 000000 give 0xC2
  // 0x80. Lead byte 0xFE holds no value bits, which leaves 6 * 6 = 36 for the rest.
  const Case cases[] = {
      {0, false, {0x00}},
      {0x7F, false, {0x7F}},
      {128, false, {0xC2, 0x80}},
      {0x7FF, false, {0xDF, 0xBF}},
      {2048, false, {0xE0, 0xA0, 0x80}},
      {0xFFFF, false, {0xEF, 0xBF, 0xBF}},
      {0x10000, false, {0xF0, 0x90, 0x80, 0x80}},
      {0x1FFFFF, false, {0xF7, 0xBF, 0xBF, 0xBF}},
      {0x200000, false, {0xF8, 0x88, 0x80, 0x80, 0x80}},
      {0x3FFFFFF, false, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
      {0x4000000, false, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
      {0x7FFFFFFF, false, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
      {128, true, {0xC2, 0x80}},
      {0x7FFFFFFF, true, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
      {0x80000000, true, {0xFE, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80}},
      {0xFFFFFFFFF, true, {0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
  };
  for (const Case& c : cases) {
    BitBuffer buffer = fresh_writer();
    ASSERT_TRUE(c.wide ? buffer.write_utf8_u64(c.value) : buffer.write_utf8_u32(static_cast<std::uint32_t>(c.value)));
    EXPECT_EQ(bytes_of(buffer), c.bytes) << std::hex << c.value;
  }
  // Values the coding cannot carry are refused, not written.
  BitBuffer buffer = fresh_writer();
  // These need 32 and 37 bits, one more than the longest forms hold. The total of 0 shows that
  // neither call left a lead byte behind.
  EXPECT_FALSE(buffer.write_utf8_u32(0x80000000u));
  EXPECT_FALSE(buffer.write_utf8_u64(0x1000000000ull));
  EXPECT_EQ(buffer.total_bits(), 0u);
}

TEST(BitBufferWrite, FrameHeaderExample) {
  // 4096 samples at 44100 Hz, 2 independent channels, 16 bits, frame 0.
  BitBuffer buffer = fresh_writer();
  // 0x3FFE in 14 bits and two zero bits join into 0xFF 0xF8; 12 and 9 share 0xC9; 0001, 100 and 0
  // make 0x18.
  ASSERT_TRUE(buffer.write_bits(0x3FFE, 14));
  ASSERT_TRUE(buffer.write_bits(0, 2));
  ASSERT_TRUE(buffer.write_bits(12, 4));
  ASSERT_TRUE(buffer.write_bits(9, 4));
  ASSERT_TRUE(buffer.write_bits(1, 4));
  ASSERT_TRUE(buffer.write_bits(4, 3));
  ASSERT_TRUE(buffer.write_bits(0, 1));
  ASSERT_TRUE(buffer.write_utf8_u32(0));
  // write_crc8() returns the CRC and appends nothing, so the second call yields 0xC2 again and the
  // caller has to write it.
  EXPECT_EQ(buffer.write_crc8(), 0xC2);
  ASSERT_TRUE(buffer.write_bits(buffer.write_crc8(), 8));
  EXPECT_EQ(bytes_of(buffer), (Bytes{0xFF, 0xF8, 0xC9, 0x18, 0x00, 0xC2}));
  EXPECT_EQ(buffer.write_crc16(), crc16(buffer.written_bytes()));
}

TEST(BitBufferWrite, StreamInfoExample) {
  BitBuffer buffer = fresh_writer();
  ASSERT_TRUE(buffer.write_bits(0, 1));  // not last
  ASSERT_TRUE(buffer.write_bits(0, 7));  // STREAMINFO
  // Length of what follows the 4-byte block header: 2 + 2 + 3 + 3 + 8 + 16 = 34 bytes.
  ASSERT_TRUE(buffer.write_bits(34, 24));
  ASSERT_TRUE(buffer.write_bits(1152, 16));
  ASSERT_TRUE(buffer.write_bits(1152, 16));
  ASSERT_TRUE(buffer.write_bits(0, 24));
  ASSERT_TRUE(buffer.write_bits(0, 24));
  // This field and the next three fill 20 + 3 + 5 + 36 = 64 bits. 44100 is 0x0AC44, and 001 with
  // 01111 makes 0x2F, so the bytes start 0A C4 42 F0.
  ASSERT_TRUE(buffer.write_bits(44100, 20));
  ASSERT_TRUE(buffer.write_bits(2 - 1, 3));
  ASSERT_TRUE(buffer.write_bits(16 - 1, 5));
  ASSERT_TRUE(buffer.write_bits64(0, 36));
  const Bytes md5(16, 0);
  ASSERT_TRUE(buffer.write_bytes(md5));
  Bytes expected = {0x00, 0x00, 0x00, 0x22, 0x04, 0x80, 0x04, 0x80, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00};
  expected.resize(38, 0x00);
  EXPECT_EQ(bytes_of(buffer), expected);
}

TEST(BitBufferWrite, BytesAfterAPartialByte) {
  BitBuffer buffer = fresh_writer();
  // Four pending bits shift the following bytes by half a byte. The closing four zero bits
  // complete the last one; without them its nibble 4 would stay pending and written_bytes() would
  // end at 0x23.
  ASSERT_TRUE(buffer.write_bits(0b1, 4));
  ASSERT_TRUE(buffer.write_bytes(Bytes{0xAB, 0xCD, 0xEF, 0x12, 0x34}));
  ASSERT_TRUE(buffer.write_bits(0, 4));
  EXPECT_EQ(bytes_of(buffer), (Bytes{0x1A, 0xBC, 0xDE, 0xF1, 0x23, 0x40}));
}

TEST(BitBufferWrite, GrowthKeepsContentsAndCounters) {
  BitBuffer buffer = fresh_writer();
  ASSERT_TRUE(buffer.write_bits(0xA5, 8));
  // One byte plus capacity - 1 zero bytes uses up the storage. A single further bit then doubles
  // it; that bit counts in total_bits() but is not yet in written_bytes().
  ASSERT_TRUE(buffer.write_zero_bits(8 * (BitBuffer::kDefaultCapacity - 1)));
  EXPECT_EQ(buffer.capacity(), BitBuffer::kDefaultCapacity);  // exactly full, no growth yet
  ASSERT_TRUE(buffer.write_bits(1, 1));
  EXPECT_EQ(buffer.capacity(), 2 * BitBuffer::kDefaultCapacity);
  EXPECT_EQ(buffer.total_bits(), 8 * BitBuffer::kDefaultCapacity + 1);
  EXPECT_EQ(buffer.written_bytes()[0], 0xA5);
  EXPECT_EQ(buffer.written_bytes().size(), BitBuffer::kDefaultCapacity);

  // From no storage at all: at least n / 8 + 2 bytes more, or twice the capacity.
  BitBuffer bare;
  ASSERT_TRUE(bare.write_bits(0xAB, 8));
  EXPECT_EQ(bare.capacity(), 3u);
  ASSERT_TRUE(bare.write_bytes(Bytes(7, 0x11)));  // grows as 8-bit writes would: 3, 6, 12
  EXPECT_EQ(bare.capacity(), 12u);
  ASSERT_TRUE(bare.write_zero_bits(200));  // 12 + 200 / 8 + 2 = 39 is more than twice 12
  EXPECT_EQ(bare.capacity(), 39u);
  EXPECT_EQ(bytes_of(bare).front(), 0xAB);
}

TEST(BitBufferWrite, ClearKeepsStorageAndZeroesWhatWasUsed) {
  BitBuffer buffer = fresh_writer();
  // Leaves four 0xFF bytes and a pending 111. The 40 zero bits written after clear() cover the
  // same five bytes, so a leftover 1 would show.
  ASSERT_TRUE(buffer.write_bits(0xFFFFFFFF, 32));
  ASSERT_TRUE(buffer.write_bits(0b111, 3));
  ASSERT_TRUE(buffer.clear());
  EXPECT_EQ(buffer.total_bits(), 0u);
  EXPECT_EQ(buffer.capacity(), BitBuffer::kDefaultCapacity);
  ASSERT_TRUE(buffer.write_zero_bits(40));
  EXPECT_EQ(bytes_of(buffer), Bytes(5, 0x00));
  buffer.free();
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_EQ(buffer.total_bits(), 0u);
}

TEST(BitBufferWrite, MovedFromBufferStartsAfresh) {
  BitBuffer buffer = fresh_writer();
  ASSERT_TRUE(buffer.write_bits(0xABC, 12));
  // The pending 1100 moves along with the complete byte 0xAB, hence 12 bits but one visible byte.
  BitBuffer moved = std::move(buffer);
  EXPECT_EQ(moved.total_bits(), 12u);
  EXPECT_EQ(bytes_of(moved), Bytes{0xAB});
  EXPECT_EQ(buffer.capacity(), 0u);  // the moved-from state is defined
  EXPECT_EQ(buffer.total_bits(), 0u);
  ASSERT_TRUE(buffer.write_bits(0x5A, 8));
  EXPECT_EQ(bytes_of(buffer), Bytes{0x5A});
}

TEST(BitBufferDump, ShowsConsumedBitsAsDots) {
  EXPECT_EQ(dump_text(nullptr), "bitbuffer is NULL\n");
  BitBuffer buffer = fresh_writer();
  ASSERT_TRUE(buffer.write_bits(0xA1, 8));
  ASSERT_TRUE(buffer.write_bits(0b101, 3));
  std::uint32_t value;
  // 0xA1 is 10100001, so five bits leave 001. The next read takes those and the first bit of the
  // pending 101, giving 0011.
  ASSERT_TRUE(buffer.read_bits(value, 5));
  EXPECT_EQ(value, 0b10100u);
  EXPECT_EQ(dump_text(&buffer),
            "bitbuffer: capacity=65472 blurbs=1 bits=3 total_bits=11 consumed: blurbs=0, bits=5, total_bits=5\n"
            "00000000: .....001\n"
            "00000001: 101\n");
  ASSERT_TRUE(buffer.read_bits(value, 4));
  EXPECT_EQ(value, 0b0011u);  // reading what was written reaches into the partial byte
  EXPECT_EQ(dump_text(&buffer),
            "bitbuffer: capacity=65472 blurbs=1 bits=3 total_bits=11 consumed: blurbs=1, bits=1, total_bits=9\n"
            "00000000: ........\n"
            "00000001: .01\n");
}

// ---- reading ----

TEST(BitBufferRead, SignedBits) {
  struct Case {
    Bytes bytes;
    unsigned bits;
    std::int32_t value;
  };
  // The first bit of the field is the sign, whatever the width: 10000 is -16, 01111 is 15 and a
  // single 1 is -1. The first 31 bits of 0x7FFFFFFF are a 0 and 30 ones, so that result stays
  // positive.
  const Case cases[] = {
      {{0b10000000}, 5, -16},
      {{0b01111000}, 5, 15},
      {{0x80, 0, 0, 0}, 32, std::numeric_limits<std::int32_t>::min()},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 32, -1},
      {{0x80}, 1, -1},
      {{0x7F, 0xFF, 0xFF, 0xFF}, 31, 0x3FFFFFFF},
  };
  for (const Case& c : cases) {
    BitBuffer reader = reader_over(c.bytes);
    std::int32_t value;
    ASSERT_TRUE(reader.read_signed_bits(value, c.bits));
    EXPECT_EQ(value, c.value) << c.bits;
  }
  BitBuffer reader = reader_over({});
  std::int32_t value = 5;
  ASSERT_TRUE(reader.read_signed_bits(value, 0));  // reads nothing, needs no input
  EXPECT_EQ(value, 0);
  EXPECT_EQ(reader.total_bits(), 0u);
}

TEST(BitBufferRead, NumberCoding) {
  // Marks an invalid number in the 64-bit reader; the 32-bit one uses 0xFFFFFFFF. Decoded values
  // cannot reach either, as they end at 36 and 31 bits.
  const std::uint64_t invalid64 = ~std::uint64_t{0};
  struct Case {
    Bytes bytes;
    bool wide;
    std::uint64_t value;
    std::size_t bytes_read;
  };
  // A malformed number still returns true and yields the marker. Decoding stops at the first byte
  // that is not 10xxxxxx, and that byte is consumed too. Lead 0x85 is 100 00101: its low five bits
  // go above the six zero bits of 0x80, so 5 << 6 = 320.
  const Case cases[] = {
      {{0x00}, false, 0, 1},
      {{0x7F}, false, 0x7F, 1},
      {{0xC2, 0x80}, false, 128, 2},
      {{0xE0, 0xA0, 0x80}, false, 2048, 3},
      {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, false, 0x7FFFFFFF, 6},
      {{0xFE, 0x80}, false, 0xFFFFFFFF, 1},        // no 7-byte form in 32 bits
      {{0xC2, 0x41}, false, 0xFFFFFFFF, 2},        // bad continuation, still consumed
      {{0xC2, 0xC0}, false, 0xFFFFFFFF, 2},        // 11xxxxxx is no continuation
      {{0x85, 0x80}, false, 5u << 6, 2},           // continuation-shaped first byte: 2-byte form
      {{0xE1, 0x80, 0x7F}, false, 0xFFFFFFFF, 3},  // fails on the last byte
      {{0xFF}, false, 0xFFFFFFFF, 1},
      {{0xFE, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80}, true, 0x80000000, 7},
      {{0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, true, 0xFFFFFFFFF, 7},
      {{0xC2, 0x80}, true, 128, 2},
      {{0xFF}, true, invalid64, 1},
      {{0xFE, 0x82, 0x80, 0x00}, true, invalid64, 4},
  };
  for (const Case& c : cases) {
    BitBuffer reader = reader_over(c.bytes);
    std::vector<std::uint8_t> raw;
    std::uint64_t value;
    if (c.wide) {
      ASSERT_TRUE(reader.read_utf8_u64(value, &raw));
    } else {
      std::uint32_t narrow;
      ASSERT_TRUE(reader.read_utf8_u32(narrow, &raw));
      value = narrow;
    }
    EXPECT_EQ(value, c.value) << std::hex << unsigned{c.bytes[0]};
    // The raw bytes include the one that made the number invalid.
    EXPECT_EQ(raw, Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.bytes_read)));
    EXPECT_EQ(reader.total_consumed_bits(), 8 * c.bytes_read);
  }
  // The end of the input is a failure, not an invalid number.
  BitBuffer reader = reader_over({0xE0, 0xA0});
  // 0xE0 calls for two continuation bytes and the source ends after one.
  std::uint32_t value;
  EXPECT_FALSE(reader.read_utf8_u32(value));
}

TEST(BitBufferRead, RefillMovesTheRestToTheFront) {
  BitBuffer reader;
  ASSERT_TRUE(reader.init());
  const Bytes data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  int calls = 0;
  std::size_t blurbs_seen = 0, consumed_seen = 0, total_consumed_seen = 0, room_seen = 0;
  unsigned consumed_bits_seen = 0;
  // The lambda holds `reader` by reference and records its counters in the middle of the refill:
  // the unread bytes must be moved and the counters lowered before the source is asked.
  reader.set_read_source([&](std::span<std::uint8_t> room, std::size_t& stored) {
    ++calls;
    if (calls == 1) {
      std::copy_n(data.begin(), 6, room.begin());
      stored = 6;
      return true;
    }
    blurbs_seen = reader.blurbs();
    consumed_seen = reader.consumed_blurbs();
    consumed_bits_seen = reader.consumed_bits();
    total_consumed_seen = reader.total_consumed_bits();
    room_seen = room.size();
    std::copy_n(data.begin() + 6, 3, room.begin());
    stored = 3;
    return true;
  });
  std::uint32_t value;
  ASSERT_TRUE(reader.read_bits(value, 29));  // three bytes and five bits
  EXPECT_EQ(value, 0x11223344u >> 3);
  // The refill drops three finished bytes and keeps 0x44 0x55 0x66, with five bits of 0x44 already
  // read. With three more bytes there are 48 bits: 5 are used, 32 are taken and 11 remain, hence
  // the shift by 11. The cast cuts off the five used bits.
  ASSERT_TRUE(reader.read_bits(value, 32));  // 19 bits held: refill
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(blurbs_seen, 3u);
  EXPECT_EQ(consumed_seen, 0u);
  EXPECT_EQ(consumed_bits_seen, 5u);
  EXPECT_EQ(total_consumed_seen, 5u);
  EXPECT_EQ(room_seen, BitBuffer::kDefaultCapacity - 3);
  EXPECT_EQ(value, static_cast<std::uint32_t>(0x445566778899ull >> 11));
  EXPECT_EQ(reader.blurbs(), 6u);
  // 5 + 32 = 37 bits finish four of the kept bytes; with the three moved out, the CRC covers
  // seven.
  EXPECT_EQ(reader.total_consumed_bits(), 37u);
  // Every byte consumed so far went into the CRC once, across the move.
  EXPECT_EQ(reader.current_read_crc16(), crc16(std::span(data).first(7)));
}

TEST(BitBufferRead, SourceWithNoBytesIsAskedAgainAndFalseFails) {
  BitBuffer reader;  // no storage yet: the first refill makes 16 bytes of room
  int calls = 0;
  reader.set_read_source([&](std::span<std::uint8_t> room, std::size_t& stored) {
    ++calls;
    // True with 0 bytes stored means nothing yet, not the end, so a single read goes through three
    // empty calls before the byte arrives.
    if (calls < 4) {
      stored = 0;
      return true;
    }
    if (calls > 4) return false;
    room[0] = 0x5A;
    stored = 1;
    return true;
  });
  std::uint32_t value;
  ASSERT_TRUE(reader.read_bits(value, 8));
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(reader.capacity(), 16u);
  EXPECT_FALSE(reader.read_bits(value, 1));
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(reader.total_bits(), 0u);  // the consumed byte was moved out before asking
}

TEST(BitBufferRead, PastTheEndFailsCleanly) {
  // Too short for each read below, by one bit for read_rice with k = 16: the first 1 ends the
  // unary part and leaves 15 bits. The rice block decodes two values of 1 + 5 bits and finds 4
  // bits for the third.
  const Bytes data = {0xAB, 0xCD};
  using Read = bool (*)(BitBuffer&);
  const Read reads[] = {
      [](BitBuffer& b) {
        std::uint32_t v;
        return b.read_bits(v, 17);
      },
      [](BitBuffer& b) {
        std::uint64_t v;
        return b.read_bits64(v, 40);
      },
      [](BitBuffer& b) {
        std::uint32_t v;
        return b.read_u32_le(v);
      },
      [](BitBuffer& b) { return b.skip_bits(17); },
      [](BitBuffer& b) {
        Bytes out(3);
        return b.read_aligned_bytes(out);
      },
      [](BitBuffer& b) {
        std::uint32_t v;
        for (int i = 0; i < 11; ++i) {  // the two bytes hold ten 1 bits
          if (!b.read_unary(v)) return false;
        }
        return true;
      },
      [](BitBuffer& b) {
        std::int32_t v[4];
        return b.read_rice_block(v, 5);
      },
      [](BitBuffer& b) {
        std::int32_t v;
        return b.read_rice(v, 16);
      },
  };
  for (const Read read : reads) {
    // One byte per call makes the reads cross refills. A refill may move consumed bytes out and
    // lower the count, hence an upper bound and no exact figure.
    BitBuffer reader = reader_over(data, {1});
    EXPECT_FALSE(read(reader));
    EXPECT_LE(reader.total_consumed_bits(), 16u);
  }
  BitBuffer no_source;
  ASSERT_TRUE(no_source.init());
  std::uint32_t value;
  EXPECT_FALSE(no_source.read_bits(value, 1));
  // A source that claims more bytes than the room it was given is a failure too.
  BitBuffer liar;
  liar.set_read_source([](std::span<std::uint8_t> room, std::size_t& stored) {
    stored = room.size() + 1;
    return true;
  });
  EXPECT_FALSE(liar.read_bits(value, 8));
}

TEST(BitBufferRead, AlignedBytesAndSkipsStayOutOfTheCrc) {
  const Bytes data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  BitBuffer reader = reader_over(data, {3});
  std::uint32_t value;
  ASSERT_TRUE(reader.read_bits(value, 8));
  Bytes two(2);
  ASSERT_TRUE(reader.read_aligned_bytes(two));
  EXPECT_EQ(two, (Bytes{0x20, 0x30}));
  ASSERT_TRUE(reader.read_bits(value, 3));
  // The refused call must not move the position: the skip below relies on 0x40 being three bits
  // in.
  EXPECT_FALSE(reader.read_aligned_bytes(two));  // not at a byte boundary
  EXPECT_FALSE(reader.read_is_byte_aligned());
  EXPECT_EQ(reader.bits_to_byte_boundary(), 5u);
  // 5 bits to the boundary (tracked), one byte (not tracked), 4 bits (tracked).
  ASSERT_TRUE(reader.skip_bits(5 + 8 + 4));
  // The low half of 0x60. The skip took the high half, so the byte was consumed in bits and enters
  // the CRC.
  ASSERT_TRUE(reader.read_bits(value, 4));
  EXPECT_EQ(value, 0x0u);
  EXPECT_TRUE(reader.read_is_byte_aligned());
  // At a boundary the distance is reported as 8, not 0.
  EXPECT_EQ(reader.bits_to_byte_boundary(), 8u);
  EXPECT_EQ(reader.unconsumed_bytes(), 0u);  // only what the source has handed over so far
  ASSERT_TRUE(reader.skip_aligned_bytes(1));
  ASSERT_TRUE(reader.read_bits(value, 8));
  EXPECT_EQ(value, 0x80u);
  // 0x20 and 0x30 were read as aligned bytes, and 0x50 and 0x70 were skipped whole.
  EXPECT_EQ(reader.current_read_crc16(), crc16(Bytes{0x10, 0x40, 0x60, 0x80}));
}

TEST(BitBufferRead, CrcSeedAppliesToBytesCompletedAfterIt) {
  const Bytes data = {0x12, 0x34, 0x56, 0x78};
  BitBuffer reader = reader_over(data);
  std::uint32_t value;
  ASSERT_TRUE(reader.read_bits(value, 4));
  // The reset falls four bits into 0x12, yet the CRC below includes that whole byte, because a
  // byte counts from the moment its last bit is consumed.
  reader.reset_read_crc16(0);
  ASSERT_TRUE(reader.read_bits(value, 12));
  EXPECT_EQ(reader.current_read_crc16(), crc16(Bytes{0x12, 0x34}));
  reader.reset_read_crc16(0xBEEF);
  ASSERT_TRUE(reader.read_bits(value, 16));
  EXPECT_EQ(reader.current_read_crc16(), crc16(Bytes{0x56, 0x78}, 0xBEEF));
  // Clearing keeps the running value.
  ASSERT_TRUE(reader.clear());
  EXPECT_EQ(reader.current_read_crc16(), crc16(Bytes{0x56, 0x78}, 0xBEEF));
}

}  // namespace
}  // namespace velk
