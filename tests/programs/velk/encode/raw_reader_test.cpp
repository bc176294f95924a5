/*
 * Checks read_raw, which passes headerless PCM to a handler under a format given entirely by the
 * options. Each test goes through run_raw, which splits the bytes into a read-ahead part and a
 * stream, reads them and leaves the result, the recorded data and the messages in a RawRun. The
 * tests cover byte order and signedness, an unknown size, input that ends within the read-ahead,
 * and formats that are refused.
 */
#include "encode/raw_reader.h"

#include <gtest/gtest.h>

#include "encode/pcm_input_support.h"

namespace velk::encode::test {
namespace {

using Kind = TestInput::Kind;
using Channels = std::vector<std::vector<std::int32_t>>;

// Raw input as the command line hands it over: the first 12 bytes already read off the
// stream and given as read-ahead bytes.
struct RawRun {
  bool ok = false;
  RecordingHandler data;
  MessageLog log;
};

// The result goes out through a reference because ASSERT_NE can be used only in a function
// returning void. If that assertion fails, just this helper returns, and run.ok keeps its initial
// false.
void run_raw(RawRun& run, const std::vector<std::uint8_t>& bytes, const RawInputOptions& options, Kind kind) {
  // Input shorter than 12 bytes is read ahead whole, which leaves nothing for the stream.
  const std::size_t read_ahead = std::min<std::size_t>(bytes.size(), 12);
  TestInput input(bytes, kind, read_ahead);
  ASSERT_NE(input.file(), nullptr);
  ByteSource source(input.file(), std::span(bytes).first(read_ahead));
  InputReport report = run.log.report();
  run.ok = read_raw(source, options, report, run.data.handler());
}

TEST(RawReader, BothByteOrdersAndSignsComeBackExactly) {
  // Two channels of eight 16-bit samples make 32 bytes, so 12 come from the read-ahead and 20 from
  // the stream, and the samples must join up across that border.
  const Channels signal = {{0, 1, -1, 32767, -32768, 1000, -1000, 12345}, {-32768, 32767, 0, 5, -5, 300, -300, -12345}};
  for (const bool big_endian : {false, true}) {
    for (const bool unsigned_samples : {false, true}) {
      for (const Kind kind : {Kind::memory, Kind::pipe}) {
        SCOPED_TRACE(::testing::Message() << "big_endian " << big_endian << ", unsigned " << unsigned_samples);
        const auto bytes = pack_samples(signal, 16, big_endian, unsigned_samples);
        const RawInputOptions options{big_endian, unsigned_samples, 2, 16, 44100, bytes.size()};
        RawRun run;
        run_raw(run, bytes, options, kind);
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.log.messages.empty());
        ASSERT_EQ(run.data.calls, 1);
        EXPECT_EQ(run.data.format.big_endian, big_endian);
        EXPECT_EQ(run.data.format.unsigned_samples, unsigned_samples);
        EXPECT_EQ(run.data.format.sample_rate, 44100u);
        EXPECT_EQ(run.data.data_bytes, bytes.size());
        EXPECT_EQ(run.data.header_size, 0u);
        EXPECT_EQ(run.data.samples(), signal);
      }
    }
  }
}

TEST(RawReader, UnknownSizeReadsToTheEnd) {
  const Channels signal = {{-8388608, 8388607, 1, 2, 3, 4, 5}};
  // Seven 3-byte samples are 21 bytes: four samples lie in the read-ahead and three must be found
  // by reading until the pipe ends.
  const auto bytes = pack_samples(signal, 24, false, true);
  RawRun run;
  run_raw(run, bytes, {false, true, 1, 24, 96000, std::nullopt}, Kind::pipe);
  EXPECT_TRUE(run.ok);
  EXPECT_FALSE(run.data.data_bytes.has_value());
  EXPECT_EQ(run.data.samples(), signal);
}

TEST(RawReader, InputShorterThanTheReadAhead) {
  RawRun run;
  run_raw(run, {0x80, 0x7F, 0x00}, {false, true, 1, 8, 8000, 3}, Kind::memory);
  EXPECT_TRUE(run.ok);
  // Unsigned 8-bit values have 128 subtracted: 0x80 gives 0, 0x7F gives -1 and 0x00 gives -128.
  EXPECT_EQ(run.data.samples(), (Channels{{0, -1, -128}}));
}

TEST(RawReader, FormatsTheEncoderCannotTakeAreRefused) {
  struct Bad {
    RawInputOptions options;
    const char* message;
  };
  // Each row spoils one field of a format that is otherwise accepted, so the message can be tied
  // to that field.
  const std::vector<Bad> cases = {
      {{false, false, 0, 16, 44100, 4}, "song.in: ERROR: unsupported number channels 0\n"},
      {{false, false, 9, 16, 44100, 4}, "song.in: ERROR: unsupported number channels 9\n"},
      {{false, false, 2, 32, 44100, 4}, "song.in: ERROR: unsupported bits-per-sample 32\n"},
      {{false, false, 2, 16, 0, 4}, "song.in: ERROR: unsupported sample rate 0\n"},
  };
  for (const Bad& bad : cases) {
    RawRun run;
    run_raw(run, {1, 2, 3, 4}, bad.options, Kind::memory);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.data.calls, 0);
    EXPECT_EQ(run.log.texts(), std::vector<std::string>{bad.message});
  }
}

}  // namespace
}  // namespace velk::encode::test
