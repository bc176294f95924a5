/*
 * Runs the AIFF and AIFF-C reader over files put together in memory, chunk by chunk, and checks
 * the samples it hands on, its messages and its verdict. The builders make a body of chunks;
 * run_aiff and run_aifc put the preamble in front, present it as a file or a pipe, and leave the
 * outcome in an AiffRun. COMM has to come before SSND, since it gives the layout and frame count
 * that the sound data is checked against, and some cases break that order or that agreement. The
 * decoder of the 80-bit sample rate is also tested on its own.
 */
#include "encode/aiff_reader.h"

#include <gtest/gtest.h>

#include "encode/input_primitives.h"
#include "encode/pcm_input_support.h"
#include "support/test_signal.h"

namespace velk::encode::test {
namespace {

using Kind = TestInput::Kind;
using Channels = std::vector<std::vector<std::int32_t>>;

// The outcome of one walk. Calls and messages gather in it, so the tests take a new one for each
// input instead of running twice into the same.
struct AiffRun {
  bool ok = false;
  bool unread = false;  // the reader passed over sound data
  RecordingHandler data;
  MessageLog log;
};

// The result goes into a parameter because ASSERT_NE returns from the function and so needs it to
// return void. If the input cannot be opened, `ok` simply stays false.
void run_aiff(AiffRun& run, const Bytes& body, Kind kind = Kind::memory, PcmInputOptions options = {}) {
  auto bytes = form_preamble();
  bytes.insert(bytes.end(), body.data.begin(), body.data.end());
  TestInput input(bytes, kind, 12);
  ASSERT_NE(input.file(), nullptr);
  ByteSource source(input.file());
  InputReport report = run.log.report();
  run.ok = read_aiff(source, options, report, run.data.handler());
  // Asked after the walk, since the reader learns only on its way whether it passes over sound
  // data. The report is local, so the answer has to be kept in `run`.
  run.unread = report.input_unread();
}

// The frame count is taken from the first channel, so the others must be of the same length. The
// samples are packed big-endian and signed, as plain AIFF wants them.
Bytes aiff_body(const Channels& signal, unsigned bits, double rate, std::uint32_t offset = 0) {
  Bytes body;
  const auto frames = static_cast<std::uint32_t>(signal.front().size());
  aiff_common_chunk(body, static_cast<unsigned>(signal.size()), frames, bits, rate);
  aiff_sound_chunk(body, pack_samples(signal, bits, true, false), offset);
  return body;
}

struct FormatCase {
  unsigned channels;
  unsigned bits;
  unsigned rate;
};

class AiffFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AiffFormats, SamplesComeBackExactly) {
  const FormatCase c = GetParam();
  // An odd frame count of 8-bit mono makes the pad byte after SSND matter.
  const auto signal = velk::test::make_signal(velk::test::SignalKind::music, {c.rate, c.bits, c.channels}, 999, 3);
  // A pipe cannot seek, so the reader has to get past chunks there by reading through them. Both
  // kinds must give the same result.
  for (const Kind kind : {Kind::memory, Kind::pipe}) {
    AiffRun run;
    Bytes body = aiff_body(signal, c.bits, c.rate);
    // Both chunks have a length of 1, so the two zeros are one data byte and its pad. A reader
    // that forgot the pad would look for the next tag one byte too early.
    body.tag("ANNO").be32(1).zeros(2).tag("qqqq").be32(1).zeros(2);
    run_aiff(run, body, kind);
    EXPECT_TRUE(run.ok);
    // ANNO, a note that editors write, is passed over quietly, unlike a chunk nobody knows.
    EXPECT_EQ(run.log.texts(), std::vector<std::string>{"song.in: WARNING: skipping unknown chunk 'qqqq'\n"});
    // The sound data must be handed over exactly once, even with further chunks behind it.
    ASSERT_EQ(run.data.calls, 1);
    EXPECT_EQ(run.data.format.channels, c.channels);
    EXPECT_EQ(run.data.format.bits_per_sample, c.bits);
    EXPECT_EQ(run.data.format.sample_rate, c.rate);
    EXPECT_TRUE(run.data.format.big_endian);
    EXPECT_FALSE(run.data.format.unsigned_samples);
    // The 12 bytes of preamble, 26 of COMM and 16 of SSND that lie before the first sample.
    EXPECT_EQ(run.data.header_size, 54u);
    EXPECT_EQ(run.data.data_bytes, std::uint64_t{999} * c.channels * c.bits / 8);
    EXPECT_EQ(run.data.samples(), signal);
  }
}

// The 8-bit mono case is the one with odd data, 999 bytes; the 24-bit one with six channels has
// 17982.
INSTANTIATE_TEST_SUITE_P(Containers, AiffFormats,
                         ::testing::Values(FormatCase{2, 16, 44100}, FormatCase{1, 8, 11025},
                                           FormatCase{6, 24, 48000}));

TEST(AiffReader, EightBitIsSigned) {
  Bytes body;
  aiff_common_chunk(body, 1, 3, 8, 8000);
  // Read as signed bytes, 0x80, 0x00 and 0x7F are -128, 0 and 127. Taken as unsigned, as in WAVE,
  // they would come out as 0, -128 and -1.
  aiff_sound_chunk(body, {0x80, 0x00, 0x7F});
  AiffRun run;
  run_aiff(run, body);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.data.samples(), (Channels{{-128, 0, 127}}));
}

TEST(AiffReader, TheSoundOffsetIsSkippedAndLongCommonChunksAccepted) {
  const Channels signal = {{1, -2, 3}, {-32768, 32767, 0}};
  Bytes body;
  aiff_common_chunk(body, 2, 3, 16, 44100, 3);  // length 21: odd, so one pad byte follows
  body.zeros(1);
  // The offset of 5 puts filler before the first sample. It counts towards the chunk's length but
  // not towards the frames, so the reader must take it off before it compares the two.
  aiff_sound_chunk(body, pack_samples(signal, 16, true, false), 5);
  for (const Kind kind : {Kind::memory, Kind::pipe}) {
    AiffRun run;
    run_aiff(run, body, kind);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.log.texts(),
              std::vector<std::string>{"song.in: WARNING: non-standard 'COMM' chunk has length = 21\n"});
    EXPECT_EQ(run.data.samples(), signal);
  }
}

TEST(AiffReader, ExtraChunksAreSkippedWithWarnings) {
  Bytes body = aiff_body({{7}}, 16, 44100);
  // The second COMM announces 0 frames. Had it replaced the first, the result would no longer
  // match the one sample of 7 already described.
  aiff_common_chunk(body, 1, 0, 16, 44100);
  aiff_sound_chunk(body, {1, 2});
  AiffRun run;
  run_aiff(run, body, Kind::pipe);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.data.calls, 1);
  EXPECT_EQ(run.data.samples(), (Channels{{7}}));
  EXPECT_EQ(run.log.texts(), (std::vector<std::string>{
                                 "song.in: WARNING: skipping extra 'COMM' chunk\n",
                                 "song.in: WARNING: skipping extra 'SSND' chunk; its sound data is not encoded\n"}));
  // Skipping a second SSND means that sound in the input is lost to the output, so besides the
  // warning the report carries a flag for the caller.
  EXPECT_TRUE(run.unread);
}

TEST(AiffReader, SoundLongerThanTheFileEndsTheWalkAfterWhatIsThere) {
  Bytes body;
  // 0xFFFFFFF0 frames of one byte, with the 8 bytes of offset and block size, give a chunk length
  // of 0xFFFFFFF8, which just fits 32 bits. The sizes agree, so the reader starts, although only
  // two sample bytes follow.
  aiff_common_chunk(body, 1, 0xFFFFFFF0, 8, 44100);
  body.tag("SSND").be32(8 + 0xFFFFFFF0).be32(0).be32(0).raw({0x01, 0x82});
  for (const Kind kind : {Kind::memory, Kind::pipe}) {
    AiffRun run;
    run_aiff(run, body, kind);
    EXPECT_TRUE(run.ok);
    // The handler is told the length the header claims, not the two bytes that are there; the end
    // of the input is what stops the reading, and that alone does not fail the walk.
    EXPECT_EQ(run.data.data_bytes, 0xFFFFFFF0u);
    EXPECT_EQ(run.data.samples(), (Channels{{1, -126}}));
  }
}

TEST(AiffReader, AChunkRunningPastTheEndFailsTheWalk) {
  Bytes body = aiff_body({{1, 2}}, 16, 44100);
  // The chunk claims 100 bytes and has 4. It comes after the sound data, so the samples have
  // already been handed over when the walk fails: a false result does not mean that the handler
  // saw nothing.
  body.tag("COMT").be32(100).zeros(4);
  AiffRun run;
  run_aiff(run, body, Kind::pipe);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.data.samples(), (Channels{{1, 2}}));
  EXPECT_EQ(run.log.texts().back(), "song.in: ERROR during read while skipping unknown chunk\n");
}

TEST(AiffReader, OddSoundChunkNeedsItsPadByte) {
  Bytes body = aiff_body({{1, 2, 3}}, 8, 8000);
  // Takes away the pad byte that follows the three sample bytes. The handler has run by the time
  // the reader misses it, so there is one call and still a failure.
  body.data.pop_back();
  AiffRun run;
  run_aiff(run, body);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.data.calls, 1);
  EXPECT_EQ(run.log.texts(), std::vector<std::string>{"song.in: ERROR during read of SSND pad byte\n"});
}

TEST(AiffReader, AFailingHandlerFailsTheWalk) {
  AiffRun run;
  // The handler is set to report failure, which the walk must pass on even though the input itself
  // is in order.
  run.data.result = false;
  run_aiff(run, aiff_body({{1}}, 16, 44100));
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.data.calls, 1);
}

// `rate` without a value means that the decoder must return false, which differs from decoding to
// a rate that the reader turns down later.
struct RateCase {
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint32_t> rate;  // none: refused
};

TEST(ExtendedRate, DecodesRoundsAndRefuses) {
  // A fraction of one half rounds up and a quarter down. Values past 32 bits are not refused here
  // but held at 4294967295, and it is the reader's own rate check that then rejects them, as a
  // case further down shows.
  const std::vector<RateCase> cases = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      {Bytes().extended(44100.5).data, 44101},
      {Bytes().extended(44100.25).data, 44100},
      {Bytes().extended(1).data, 1},
      {Bytes().extended(655350).data, 655350},
      {Bytes().extended(4294967295.0).data, 4294967295u},
      {Bytes().extended(4294967296.0).data, 4294967295u},            // beyond 32 bits: no valid rate
      {Bytes().extended(18446744073709549568.0).data, 4294967295u},  // exponent 63
      {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, std::nullopt},    // negative
      {Bytes().extended(0.5).data, std::nullopt},                    // exponent below 0
      {{0x40, 0x3F, 0xFF, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},       // exponent 64
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},                // zero
  };
  for (const RateCase& c : cases) {
    // The copy below goes into a fixed array of 10 bytes, so a case of another length has to stop
    // the test first.
    ASSERT_EQ(c.bytes.size(), 10u);
    std::uint8_t bytes[10];
    std::copy(c.bytes.begin(), c.bytes.end(), bytes);
    std::uint32_t rate = 0;
    const bool ok = decode_extended_rate(bytes, rate);
    EXPECT_EQ(ok, c.rate.has_value()) << "rate " << c.rate.value_or(0);
    if (ok && c.rate) {
      EXPECT_EQ(rate, *c.rate);
    }
  }
}

// One input that must fail. `message` is the last one logged and `level` the level it is logged
// at, which is 1 unless the case says otherwise.
struct BadAiff {
  const char* what;
  Bytes body;  // after the preamble
  const char* message;
  PcmInputOptions options = {};
  int level = 1;
};

Bytes common(unsigned channels, std::uint32_t frames, unsigned bits, double rate) {
  Bytes out;
  aiff_common_chunk(out, channels, frames, bits, rate);
  return out;
}

// Builds one frame of zeros whose size agrees with COMM, so a failure comes from the channels,
// width, rate or options and not from the sizes.
Bytes common_then_sound(unsigned channels, unsigned bits, double rate) {
  Bytes out = common(channels, 1, bits, rate);
  aiff_sound_chunk(out, std::vector<std::uint8_t>(channels * bits / 8));
  return out;
}

// Meant for shortening only: a size beyond the present one would add zeros at the end.
Bytes cut(Bytes bytes, std::size_t size) {
  bytes.data.resize(size);
  return bytes;
}

std::vector<BadAiff> bad_aiffs() {
  // COMM takes 26 bytes, with the rate in bytes 16 to 25, so cuts at 20 and 22 end inside the
  // rate. A cut at 26 + 12 keeps the SSND tag, length and offset but loses the block size.
  const Bytes good = common_then_sound(2, 16, 44100);
  // In the two cases made to wrap, a length of 4 less 8 would be 0xFFFFFFFC in 32 bits, or
  // 0x7FFFFFFE frames of 2 bytes, and 8 less 8 less an offset of 2 would be 0xFFFFFFFE, or
  // 0x7FFFFFFF frames. The case with an offset beyond the file has sizes that agree, 108 - 8 - 100
  // = 0 bytes for 0 frames, so it gets as far as the skipping.
  return {
      {"empty after the preamble", {}, "song.in: ERROR: missing COMM chunk\n"},
      {"no sound chunk", common(2, 100, 16, 44100), "song.in: ERROR: missing SSND chunk\n"},
      {"no sound chunk and no frames", common(2, 0, 16, 44100), "song.in: ERROR: missing SSND chunk\n"},
      {"incomplete identifier", cut(good, 3), "song.in: ERROR: incomplete chunk identifier\n"},
      {"common chunk cut short", cut(good, 20), "song.in: ERROR: unexpected EOF\n"},
      {"rate cut short", cut(good, 22), "song.in: ERROR: unexpected EOF\n"},
      {"sound header cut short", cut(good, 26 + 12), "song.in: ERROR: unexpected EOF\n"},
      {"common length 16", Bytes().tag("COMM").be32(16).zeros(16),
       "song.in: ERROR: non-standard 'COMM' chunk has length = 16\n"},
      {"common length beyond the file", Bytes().tag("COMM").be32(0xFFFFFFF0).be16(2).be32(0).be16(16).extended(44100),
       "song.in: ERROR during read while skipping extra COMM data\n"},
      {"zero channels", common_then_sound(0, 16, 44100), "song.in: ERROR: unsupported number channels 0\n"},
      {"nine channels", common_then_sound(9, 16, 44100), "song.in: ERROR: unsupported number channels 9\n"},
      {"32-bit samples", common_then_sound(2, 32, 44100), "song.in: ERROR: unsupported bits per sample 32\n"},
      {"rate 0.5", common_then_sound(2, 16, 0.5), "song.in: ERROR: invalid floating-point value\n"},
      {"rate 655351", common_then_sound(2, 16, 655351), "song.in: ERROR: unsupported sample rate 655351\n"},
      {"rate beyond 32 bits", common_then_sound(2, 16, 4294967296.0 + 44100),
       "song.in: ERROR: unsupported sample rate 4294967295\n"},
      {"sound before common", Bytes().tag("SSND").be32(8).be32(0).be32(0),
       "song.in: ERROR: got 'SSND' chunk before 'COMM' chunk\n"},
      {"block size", Bytes().raw(common(1, 1, 16, 44100).data).tag("SSND").be32(10).be32(0).be32(4096).zeros(2),
       "song.in: ERROR: block size is 4096; must be 0\n"},
      {"sound size against frames",
       Bytes().raw(common(1, 2, 16, 44100).data).tag("SSND").be32(10).be32(0).be32(0).zeros(2),
       "song.in: ERROR: SSND chunk size inconsistent with sample frame count\n"},
      // Frame counts chosen to match what the sizes would give if they wrapped around.
      {"sound length below 8",
       Bytes().raw(common(1, 0x7FFFFFFE, 16, 44100).data).tag("SSND").be32(4).be32(0).be32(0).zeros(8),
       "song.in: ERROR: SSND chunk size inconsistent with sample frame count\n"},
      {"offset beyond the chunk",
       Bytes().raw(common(1, 0x7FFFFFFF, 16, 44100).data).tag("SSND").be32(8).be32(2).be32(0).zeros(8),
       "song.in: ERROR: SSND chunk size inconsistent with sample frame count\n"},
      {"offset beyond the file", Bytes().raw(common(1, 0, 16, 44100).data).tag("SSND").be32(108).be32(100).be32(0),
       "song.in: ERROR: skipping offset in SSND chunk\n"},
      {"chunk beyond the file",
       Bytes().tag("MARK").be32(1000).zeros(10),
       "song.in: ERROR during read while skipping unknown chunk\n",
       {},
       0},
      {"chunk length cut short", Bytes().tag("MARK").be16(0), "song.in: ERROR: unexpected EOF\n"},
      {"sector-align mono",
       common_then_sound(1, 16, 44100),
       "song.in: ERROR: file has 1 channels, must be 2 for --sector-align\n",
       {true, std::nullopt}},
      {"sector-align bits",
       common_then_sound(2, 8, 44100),
       "song.in: ERROR: file has 8 bits per sample, must be 16 for --sector-align\n",
       {true, std::nullopt}},
      {"sector-align rate",
       common_then_sound(2, 16, 32000),
       "song.in: ERROR: file's sample rate is 32000, must be 44100 for --sector-align\n",
       {true, std::nullopt}},
  };
}

TEST(AiffReader, BadInputsFailWithTheirMessageAndNoSoundData) {
  for (const BadAiff& bad : bad_aiffs()) {
    for (const Kind kind : {Kind::memory, Kind::pipe}) {
      SCOPED_TRACE(std::string(bad.what) + (kind == Kind::pipe ? " (pipe)" : " (file)"));
      AiffRun run;
      run_aiff(run, bad.body, kind, bad.options);
      EXPECT_FALSE(run.ok);
      // Calling back() on an empty list is undefined, so a missing message must end the test here.
      ASSERT_FALSE(run.log.messages.empty());
      EXPECT_EQ(run.log.texts().back(), bad.message);
      EXPECT_EQ(run.log.messages.back().level, bad.level);
      // One fault gives one error, without others following from it, and the handler must not have
      // been called at all.
      EXPECT_EQ(run.log.error_count(), 1u);
      EXPECT_EQ(run.data.calls, 0);
    }
  }
}

TEST(AiffReader, SectorAlignAcceptsCdAudio) {
  AiffRun run;
  // Two channels, 16 bits and 44100 Hz together satisfy the option; the table above changes one of
  // the three at a time.
  run_aiff(run, common_then_sound(2, 16, 44100), Kind::memory, {true, std::nullopt});
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.data.calls, 1);
}

}  // namespace
}  // namespace velk::encode::test

namespace velk::encode::test {
namespace {

// As run_aiff, but with the AIFF-C preamble and the option that makes the reader expect a
// compression type in COMM. It does not fill in `unread`.
void run_aifc(AiffRun& run, const Bytes& body, Kind kind = Kind::memory) {
  auto bytes = aifc_preamble();
  bytes.insert(bytes.end(), body.data.begin(), body.data.end());
  TestInput input(bytes, kind, 12);
  ASSERT_NE(input.file(), nullptr);
  ByteSource source(input.file());
  InputReport report = run.log.report();
  PcmInputOptions options;
  options.aifc = true;
  run.ok = read_aiff(source, options, report, run.data.handler());
}

// AIFF-C as other programs write it: the version chunk, then COMM with the compression type
// "NONE" (big-endian) or "sowt" (little-endian) and its name.
TEST(AiffReader, AiffCUncompressedInEitherByteOrder) {
  const Channels signal = velk::test::make_signal(velk::test::SignalKind::music, {44100, 16, 2}, 301, 9);
  for (const bool little : {false, true}) {
    Bytes body;
    body.tag("FVER").be32(4).be32(0xA2805140);
    aifc_common_chunk(body, 2, 301, 16, 44100, little ? "sowt" : "NONE", little ? "" : "not compressed");
    // The bytes are packed in the order that the compression type names. If the reader ignored
    // "sowt", each sample would come back with its two bytes swapped.
    aiff_sound_chunk(body, pack_samples(signal, 16, !little, false));
    for (const Kind kind : {Kind::memory, Kind::pipe}) {
      AiffRun run;
      run_aifc(run, body, kind);
      EXPECT_TRUE(run.ok);
      EXPECT_TRUE(run.log.messages.empty());  // not even for the version chunk
      EXPECT_EQ(run.data.format.big_endian, !little);
      EXPECT_EQ(run.data.samples(), signal);
    }
  }
}

TEST(AiffReader, AiffCOfOtherTypesOrWithoutItsTypeIsRefused) {
  Bytes compressed;
  // No sound chunk follows, so the refusal must come from COMM itself and not wait for the data.
  aifc_common_chunk(compressed, 1, 0, 16, 8000, "ima4", "IMA 4:1");
  AiffRun run;
  run_aifc(run, compressed);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.log.texts(), std::vector<std::string>{"song.in: ERROR: unsupported AIFF-C compression type 'ima4'\n"});

  Bytes short_common;
  // A plain AIFF COMM of 18 bytes ends after the rate. AIFF-C needs 4 more for the compression
  // type, which makes the 22 in the message.
  aiff_common_chunk(short_common, 1, 0, 16, 8000);
  AiffRun too_short;
  run_aifc(too_short, short_common);
  EXPECT_FALSE(too_short.ok);
  EXPECT_EQ(too_short.log.texts(),
            std::vector<std::string>{"song.in: ERROR: AIFF-C 'COMM' chunk has length 18; it needs 22\n"});
}

// AIFF keeps a sample size between whole bytes left-justified in the next whole byte.
TEST(AiffReader, SampleSizesBetweenWholeBytesArePaddingBits) {
  const struct {
    unsigned size;
    unsigned container;
  } cases[] = {{20, 24}, {12, 16}, {4, 8}, {17, 24}};
  // The width is rounded up to whole bytes: 17 bits take 24 with 7 of padding, and 12 take 16 with
  // 4.
  for (const auto& c : cases) {
    Bytes body;
    aiff_common_chunk(body, 1, 1, c.size, 44100);
    // One mono frame is as long as the container, 3 bytes for 20 bits. Sized by the sample bits,
    // it would not agree with the frame count.
    aiff_sound_chunk(body, std::vector<std::uint8_t>(c.container / 8, 0));
    AiffRun run;
    run_aiff(run, body);
    EXPECT_TRUE(run.ok) << c.size;
    // The format reports the container as its width and gives the real sample size through
    // stored_bits(), so code that unpacks bytes and code that uses the samples need different
    // ones.
    EXPECT_EQ(run.data.format.bits_per_sample, c.container);
    EXPECT_EQ(run.data.format.stored_bits(), c.size);
  }
  Bytes three;
  // A size of 3 would also fit a whole byte, but it lies below 4, the smallest size accepted
  // above, so it is refused rather than padded.
  aiff_common_chunk(three, 1, 1, 3, 44100);
  AiffRun refused;
  run_aiff(refused, three);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.log.texts().back(), "song.in: ERROR: unsupported bits per sample 3\n");
}

}  // namespace
}  // namespace velk::encode::test
