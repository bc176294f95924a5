/*
 * Checks read_wave, which walks the chunks of a WAVE or RF64 file, passes the sound data to a
 * handler with its format, and reports problems as messages. Most tests build the chunks in a
 * Bytes object, put the 12-byte preamble in front and call run_wave, which starts the reader after
 * that preamble and collects the outcome in a WaveRun. Many inputs are read both from memory and
 * from a pipe, and both must give the same result. The tests cover sample formats, chunk skipping
 * and padding, doubtful data sizes, extensible headers and 64-bit sizes.
 */
#include "encode/wave_reader.h"

#include <gtest/gtest.h>

#include "encode/pcm_input_support.h"
#include "support/test_signal.h"
#include "support/test_wave.h"

namespace velk::encode::test {
namespace {

using Kind = TestInput::Kind;

struct WaveRun {
  bool ok = false;
  bool unread = false;  // the reader passed over sound data
  RecordingHandler data;
  MessageLog log;
};

// Reads `bytes` (a whole file, preamble included) as the command line would hand it over.
void run_wave(WaveRun& run, const std::vector<std::uint8_t>& bytes, Kind kind = Kind::memory,
              PcmInputOptions options = {}) {
  // The stream is handed over with the 12 preamble bytes already consumed. They are not given to
  // the ByteSource as read-ahead, so the reader begins at the first chunk and offsets count from
  // there.
  TestInput input(bytes, kind, 12);
  ASSERT_NE(input.file(), nullptr);
  ByteSource source(input.file());
  InputReport report = run.log.report();
  run.ok = read_wave(source, options, report, run.data.handler());
  // The report is asked after read_wave has returned, because the data it tells about may come
  // late in the file.
  run.unread = report.input_unread();
}

// The body holds chunks alone. Tests that state an input size therefore subtract 12 from the size
// of the vector returned here.
std::vector<std::uint8_t> with_preamble(const Bytes& body) {
  auto out = riff_preamble();
  out.insert(out.end(), body.data.begin(), body.data.end());
  return out;
}

struct FormatCase {
  unsigned channels;
  unsigned bits;
  unsigned rate;
};

class WaveFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WaveFormats, SamplesComeBackExactly) {
  const FormatCase c = GetParam();
  const velk::test::SignalFormat signal_format{c.rate, c.bits, c.channels};
  // The odd length matters for 8-bit mono: 1001 data bytes need a pad byte after them, while the
  // other formats have an even number of bytes.
  const auto signal = velk::test::make_signal(velk::test::SignalKind::music, signal_format, 1001, 7);
  const auto file = velk::test::wave_file({c.rate, c.bits, c.channels}, signal);
  ASSERT_TRUE(file);
  for (const Kind kind : {Kind::memory, Kind::pipe}) {
    WaveRun run;
    run_wave(run, *file, kind);
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(run.log.messages.empty());
    ASSERT_EQ(run.data.calls, 1);
    EXPECT_EQ(run.data.format.channels, c.channels);
    EXPECT_EQ(run.data.format.bits_per_sample, c.bits);
    EXPECT_EQ(run.data.format.sample_rate, c.rate);
    EXPECT_FALSE(run.data.format.big_endian);
    EXPECT_EQ(run.data.format.unsigned_samples, c.bits == 8);
    // The plain header is 12 bytes of preamble, 8 + 16 of format chunk and 8 of data chunk header:
    // 44 in all.
    EXPECT_EQ(run.data.header_size, 44u);
    EXPECT_EQ(run.data.data_bytes, std::uint64_t{1001} * c.channels * c.bits / 8);
    EXPECT_EQ(run.data.samples(), signal);
  }
}

// The last row combines eight channels with 655350 Hz, the highest rate accepted; 655351 is among
// the refused inputs further down.
INSTANTIATE_TEST_SUITE_P(Containers, WaveFormats,
                         ::testing::Values(FormatCase{2, 16, 44100}, FormatCase{1, 8, 8000}, FormatCase{6, 24, 96000},
                                           FormatCase{8, 16, 655350}));

TEST(WaveReader, EightBitIsOffsetBinary) {
  Bytes body;
  // Three data bytes are odd in number, so a pad byte follows that must not become a sample.
  // Subtracting 128 turns 0x80 into 0, 0x00 into -128 and 0xFF into 127.
  wave_format_chunk(body, 1, 8, 22050).tag("data").le32(3).raw({0x80, 0x00, 0xFF}).zeros(1);
  WaveRun run;
  run_wave(run, with_preamble(body));
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.data.samples(), (std::vector<std::vector<std::int32_t>>{{0, -128, 127}}));
}

TEST(WaveReader, LongerFormatChunksAreReadAndTheirExtraBytesPassed) {
  // The extra bytes come on top of the 16 basic ones. A length of 18 passes quietly, while 16 + 24
  // = 40 draws a warning in a chunk that is not extensible; the data after it must be found in
  // both cases.
  for (const unsigned extra : {2u, 24u}) {
    Bytes body;
    wave_format_chunk(body, 2, 16, 44100, extra).tag("data").le32(4).le16(0x1234).le16(0xFFFE);
    WaveRun run;
    run_wave(run, with_preamble(body), Kind::pipe);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.data.samples(), (std::vector<std::vector<std::int32_t>>{{0x1234}, {-2}}));
    if (extra == 24) {
      EXPECT_EQ(run.log.texts(), std::vector<std::string>{
                                     "song.in: WARNING: found non-standard 'fmt ' sub-chunk which has length = 40\n"});
    } else {
      EXPECT_TRUE(run.log.messages.empty());
    }
  }
}

TEST(WaveReader, ChunksAroundTheDataAreSkippedWithTheirPadBytes) {
  Bytes body;
  wave_format_chunk(body, 1, 16, 44100).tag("LIST").le32(3).raw({1, 2, 3}).zeros(1);
  // The declared sizes leave out the pad byte: qqqq says 5 and is followed by 6 bytes, and the
  // second data chunk says 1 and is followed by 2. A reader that missed a pad byte would look for
  // the next identifier one byte too early.
  body.tag("data").le32(2).le16(0x7FFF).tag("qqqq").le32(5).zeros(6).tag("fmt ").le32(16).zeros(16);
  body.tag("data").le32(1).zeros(2);
  for (const Kind kind : {Kind::memory, Kind::pipe}) {
    WaveRun run;
    run_wave(run, with_preamble(body), kind);
    EXPECT_TRUE(run.ok);
    // The second data chunk must not reach the handler; it shows up just as a warning and in the
    // unread flag.
    EXPECT_EQ(run.data.calls, 1);
    EXPECT_EQ(run.data.samples(), (std::vector<std::vector<std::int32_t>>{{32767}}));
    // LIST is a chunk every tagger writes: passed over quietly, unlike one nobody knows.
    EXPECT_EQ(run.log.texts(),
              (std::vector<std::string>{
                  "song.in: WARNING: skipping unknown sub-chunk 'qqqq'\n",
                  "song.in: WARNING: skipping extra 'fmt ' sub-chunk\n",
                  "song.in: WARNING: skipping extra 'data' sub-chunk; its sound data is not encoded\n"}));
    EXPECT_TRUE(run.unread);
  }
}

TEST(WaveReader, OddDataIsFollowedByItsPadByte) {
  Bytes body;
  wave_format_chunk(body, 1, 8, 8000).tag("data").le32(3).raw({1, 2, 3});
  Bytes padded = body;
  // An empty chunk after the pad byte proves that the pad was passed: its name comes out whole in
  // the warning.
  padded.zeros(1).tag("qqqq").le32(0);
  WaveRun good;
  run_wave(good, with_preamble(padded));
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(good.log.texts(), std::vector<std::string>{"song.in: WARNING: skipping unknown sub-chunk 'qqqq'\n"});

  WaveRun missing_pad;
  run_wave(missing_pad, with_preamble(body));
  EXPECT_FALSE(missing_pad.ok);
  // The samples were handed over before the pad byte was looked for, so a failed read can still
  // have delivered data. Callers have to look at the result and not merely at whether the handler
  // was called.
  EXPECT_EQ(missing_pad.data.calls, 1);
  EXPECT_EQ(missing_pad.log.texts(), std::vector<std::string>{"song.in: ERROR during read of data pad byte\n"});
}

// The data size against what follows it: sizes a streaming writer leaves (0, 0x7FFFFFFF,
// 0xFFFFFFFF) and sizes beyond the end of a file mean "to the end of the input", read as such
// from a pipe and taken as the bytes there are from a file of known size.
TEST(WaveReader, UntrustedDataSizesRunToTheEndOfTheInput) {
  struct Case {
    std::uint32_t declared;
    bool size_known;
    std::optional<std::uint64_t> data_bytes;
    std::vector<std::string> messages;
  };
  // Two samples of 16-bit stereo make the 4 bytes present in each row. An unknown input size
  // leaves data_bytes empty, while a known one turns a size that is too large, or zero, into 4. A
  // declared 0 or 1000 also draws a warning; the two streaming values do not.
  const std::vector<Case> cases = {
      {0xFFFFFFFF, false, std::nullopt, {}},
      {0x7FFFFFFF, false, std::nullopt, {}},
      {0xFFFFFFFF, true, 4, {}},
      {0,
       false,
       std::nullopt,
       {"song.in: WARNING: 'data' sub-chunk says it holds no samples; took the 4 bytes after it\n"}},
      {0, true, 4, {"song.in: WARNING: 'data' sub-chunk says it holds no samples; took the 4 bytes after it\n"}},
      {1000,
       true,
       4,
       {"song.in: WARNING: 'data' sub-chunk says it holds 1000 bytes but the file has only 4 after it\n"}},
      {4, true, 4, {}},
  };
  for (const Case& c : cases) {
    Bytes body;
    wave_format_chunk(body, 2, 16, 44100).tag("data").le32(c.declared).le16(1).le16(2);
    const std::vector<std::uint8_t> file = with_preamble(body);
    // The expected values depend on whether the options carry a size, not on the kind of stream,
    // so a file in memory without a stated size is treated like a pipe.
    for (const Kind kind : {Kind::memory, Kind::pipe}) {
      WaveRun run;
      PcmInputOptions options;
      // The source counts from after the 12 bytes the command line read.
      if (c.size_known) options.input_size = file.size() - 12;
      run_wave(run, file, kind, options);
      EXPECT_TRUE(run.ok) << c.declared;
      EXPECT_EQ(run.data.data_bytes, c.data_bytes) << c.declared;
      EXPECT_EQ(run.data.data.size(), 4u) << c.declared;
      EXPECT_EQ(run.log.texts(), c.messages) << c.declared;
    }
  }
}

TEST(WaveReader, AChunkRunningPastTheEndFailsTheWalkButAMissingLastPadByteDoesNot) {
  Bytes body;
  wave_format_chunk(body, 1, 16, 44100).tag("data").le32(2).le16(5);
  // The chunk declares 3 bytes and has them, but the input ends where the pad byte belongs. For a
  // skipped chunk that is accepted, unlike the missing pad byte after sound data, which is an
  // error.
  const Bytes missing_pad = Bytes().tag("LIST").le32(3).zeros(3);
  const Bytes beyond_the_end = Bytes().tag("LIST").le32(1000).zeros(10);
  for (const bool complete : {true, false}) {
    Bytes file = body;
    file.raw((complete ? missing_pad : beyond_the_end).data);
    for (const Kind kind : {Kind::memory, Kind::pipe}) {
      WaveRun run;
      run_wave(run, with_preamble(file), kind);
      EXPECT_EQ(run.ok, complete);
      // The data chunk comes before the trailing one, so its sample is delivered even when the
      // walk fails later.
      EXPECT_EQ(run.data.samples(), (std::vector<std::vector<std::int32_t>>{{5}}));
      if (!complete) {
        EXPECT_EQ(run.log.texts().back(), "song.in: ERROR during read while skipping unsupported sub-chunk\n");
      }
    }
  }
}

// One refused input: the chunks, the options to read it with and the error expected as the last
// message.
struct BadWave {
  const char* what;
  std::vector<std::uint8_t> body;  // after the preamble
  const char* message;
  PcmInputOptions options = {};
};

// Returns the Bytes object so that further chunks can be appended in the same expression.
// Compression 1 is plain integer PCM, 3 is floating point, and 65534 (0xFFFE) marks an extensible
// header.
Bytes format_chunk(unsigned channels, unsigned bits, std::uint32_t rate, unsigned extra = 0, unsigned compression = 1) {
  Bytes out;
  wave_format_chunk(out, channels, bits, rate, extra, compression);
  return out;
}

// The data chunk is empty, so a refusal has to come from the format and not from the samples.
std::vector<std::uint8_t> format_then_data(unsigned channels, unsigned bits, std::uint32_t rate) {
  return format_chunk(channels, bits, rate).tag("data").le32(0).data;
}

// The size must not exceed the length of the input, because resize would then append zeros and not
// cut anything.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// An extensible format chunk and an empty data chunk.
std::vector<std::uint8_t> extensible(unsigned channels, unsigned bits, unsigned valid, std::uint32_t mask,
                                     std::uint32_t code = 1, unsigned extension = 22) {
  // The extension of 22 bytes, with the 16 basic bytes and the 2-byte extension length, gives the
  // 40 bytes an extensible format chunk needs. A smaller value builds a chunk whose extension is
  // too short.
  Bytes out;
  wave_extensible_chunk(out, channels, bits, 44100, valid, mask, code, extension);
  return out.tag("data").le32(0).data;
}

// RF64 is chosen by this option and not by the preamble: the reader starts after those 12 bytes,
// and the tests keep the RIFF preamble even when they set it.
PcmInputOptions rf64_options() {
  PcmInputOptions options;
  options.rf64 = true;
  return options;
}

std::vector<BadWave> bad_waves() {
  // This body is 32 bytes: the format chunk in 0 to 23, the data identifier in 24 to 27 and its
  // length in 28 to 31. Cutting it to 2 or 4 bytes breaks off in or after an identifier, 17 ends
  // within the format fields, and 30 leaves half of the data length. Where a spoiled chunk stands
  // in front of this body, the intact remainder must not rescue the read.
  const auto good = format_then_data(2, 16, 44100);
  return {
      {"empty after the preamble", {}, "song.in: ERROR: missing 'fmt ' sub-chunk\n"},
      {"no data sub-chunk", format_chunk(2, 16, 44100).data, "song.in: ERROR: missing 'data' sub-chunk\n"},
      {"only other chunks", Bytes().tag("LIST").le32(0).data, "song.in: ERROR: missing 'fmt ' sub-chunk\n"},
      {"partial identifier", cut(good, 2), "song.in: ERROR: unexpected EOF\n"},
      {"identifier without length", cut(good, 4), "song.in: ERROR: unexpected EOF\n"},
      {"format chunk cut short", cut(good, 17), "song.in: ERROR: unexpected EOF\n"},
      {"data length cut short", cut(good, 30), "song.in: ERROR: unexpected EOF\n"},
      {"format length 14", Bytes().tag("fmt ").le32(14).zeros(14).data,
       "song.in: ERROR: found non-standard 'fmt ' sub-chunk which has length = 14\n"},
      {"format length beyond the file",
       Bytes().tag("fmt ").le32(0x7FFFFFF0).le16(1).le16(2).le32(44100).le32(176400).le16(4).le16(16).data,
       "song.in: ERROR during read while skipping samples\n"},
      {"floating point", format_chunk(2, 32, 44100, 0, 3).data, "song.in: ERROR: unsupported compression type 3\n"},
      {"extensible floating point", extensible(2, 32, 32, 3, 3),
       "song.in: ERROR: unsupported extensible sub-format 3 (floating point)\n"},
      {"extensible a-law", extensible(1, 8, 8, 4, 6), "song.in: ERROR: unsupported extensible sub-format 6\n"},
      {"extensible other sub-format",
       Bytes()
           .tag("fmt ")
           .le32(40)
           .le16(0xFFFE)
           .le16(2)
           .le32(44100)
           .le32(176400)
           .le16(4)
           .le16(16)
           .le16(22)
           .le16(16)
           .le32(3)
           .raw({0x2B, 0x30, 0x5C, 0x6D, 0x1A, 0x4F, 0x22, 0x11, 0x80, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17})
           .data,
       "song.in: ERROR: unsupported extensible sub-format {6D5C302B-4F1A-1122-8011-121314151617}\n"},
      {"extensible extension too short", extensible(2, 16, 16, 3, 1, 10),
       "song.in: ERROR: extensible 'fmt ' sub-chunk has an extension of 10 bytes; it needs 22\n"},
      {"extensible length 18", format_chunk(2, 16, 44100, 2, 65534).data,
       "song.in: ERROR: extensible 'fmt ' sub-chunk has length 18; it needs 40\n"},
      {"valid bits above the container", extensible(2, 16, 20, 3),
       "song.in: ERROR: 20 valid bits do not fit in 16-bit samples\n"},
      {"valid bits 3", extensible(2, 8, 3, 3), "song.in: ERROR: unsupported valid bits per sample 3\n"},
      {"5.1 with side channels", extensible(6, 24, 24, 0x60F),
       "song.in: ERROR: channel mask 0x60F is not the channel order VELK streams have for 6 channels (0x3F); "
       "--channel-map=none encodes the channels in file order\n"},
      {"stereo as front centre and low frequency", extensible(2, 16, 16, 0xC),
       "song.in: ERROR: channel mask 0xC is not the channel order VELK streams have for 2 channels (0x3); "
       "--channel-map=none encodes the channels in file order\n"},
      {"sector-align valid bits",
       extensible(2, 16, 12, 3),
       "song.in: ERROR: file has 12 bits per sample, must be 16 for --sector-align\n",
       {true, std::nullopt}},
      {"ds64 length 20", Bytes().tag("ds64").le32(20).zeros(20).raw(good).data,
       "song.in: ERROR: 'ds64' chunk has length 20; it needs 28\n", rf64_options()},
      {"zero channels", format_then_data(0, 16, 44100), "song.in: ERROR: unsupported number channels 0\n"},
      {"nine channels", format_then_data(9, 16, 44100), "song.in: ERROR: unsupported number channels 9\n"},
      {"rate 0", format_then_data(2, 16, 0), "song.in: ERROR: unsupported sample rate 0\n"},
      {"rate 655351", format_then_data(2, 16, 655351), "song.in: ERROR: unsupported sample rate 655351\n"},
      {"32-bit samples", format_then_data(2, 32, 44100), "song.in: ERROR: unsupported bits-per-sample 32\n"},
      {"12-bit samples", format_then_data(1, 12, 44100), "song.in: ERROR: unsupported bits-per-sample 12\n"},
      {"block alignment", Bytes().tag("fmt ").le32(16).le16(1).le16(2).le32(44100).le32(0).le16(2).le16(16).data,
       "song.in: ERROR: unsupported block alignment (2), for bits-per-sample=16, channels=2\n"},
      {"data before format", Bytes().tag("data").le32(0).raw(format_chunk(1, 16, 8000).data).data,
       "song.in: ERROR: got 'data' sub-chunk before 'fmt' sub-chunk\n"},
      {"chunk beyond the file", Bytes().tag("LIST").le32(1000).zeros(10).raw(good).data,
       "song.in: ERROR during read while skipping unsupported sub-chunk\n"},
      {"sector-align mono",
       format_then_data(1, 16, 44100),
       "song.in: ERROR: file has 1 channels, must be 2 for --sector-align\n",
       {true, std::nullopt}},
      {"sector-align rate",
       format_then_data(2, 16, 48000),
       "song.in: ERROR: file's sample rate is 48000, must be 44100 for --sector-align\n",
       {true, std::nullopt}},
      {"sector-align bits",
       format_then_data(2, 24, 44100),
       "song.in: ERROR: file has 24 bits per sample, must be 16 for --sector-align\n",
       {true, std::nullopt}},
  };
}

TEST(WaveReader, BadInputsFailWithTheirMessageAndNoSoundData) {
  for (const BadWave& bad : bad_waves()) {
    for (const Kind kind : {Kind::memory, Kind::pipe}) {
      SCOPED_TRACE(std::string(bad.what) + (kind == Kind::pipe ? " (pipe)" : " (file)"));
      WaveRun run;
      auto file = riff_preamble();
      file.insert(file.end(), bad.body.begin(), bad.body.end());
      run_wave(run, file, kind, bad.options);
      EXPECT_FALSE(run.ok);
      // This has to hold before back() is called, which is undefined on an empty vector.
      ASSERT_FALSE(run.log.messages.empty());
      EXPECT_EQ(run.log.texts().back(), bad.message);
      // The input must be refused with a single error; warnings are not counted here, so the error
      // is looked for as the last message.
      EXPECT_EQ(run.log.error_count(), 1u);
      EXPECT_EQ(run.data.calls, 0);
    }
  }
}

struct ExtensibleCase {
  unsigned channels;
  unsigned bits;
  std::uint32_t mask;
};

// The speakers of the stream's channel order (or no mask at all) are the plain form in another
// header: the samples come through exactly, without a message.
TEST(WaveReader, ExtensibleIntegerPcmWithTheDefaultMaskOrNone) {
  // Each nonzero mask has as many bits set as the row has channels: 0x63F has eight and 0x33 has
  // four. The last row has a mask of 0, which names no speakers and is accepted too.
  const ExtensibleCase cases[] = {{2, 16, 0x3}, {2, 24, 0x3},   {6, 16, 0x3F}, {6, 24, 0x3F},
                                  {1, 16, 0x4}, {8, 24, 0x63F}, {4, 8, 0x33},  {2, 24, 0}};
  for (const ExtensibleCase& c : cases) {
    // With 500 samples the data length is even at every width, so no pad byte has to follow the
    // data.
    const auto signal = velk::test::make_signal(velk::test::SignalKind::music, {48000, c.bits, c.channels}, 500, 3);
    Bytes body;
    wave_extensible_chunk(body, c.channels, c.bits, 48000, c.bits, c.mask).tag("data");
    const auto samples = pack_samples(signal, c.bits, false, c.bits == 8);
    body.le32(static_cast<std::uint32_t>(samples.size())).raw(samples);
    for (const Kind kind : {Kind::memory, Kind::pipe}) {
      SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
      WaveRun run;
      run_wave(run, with_preamble(body), kind);
      EXPECT_TRUE(run.ok);
      EXPECT_TRUE(run.log.messages.empty());
      EXPECT_EQ(run.data.format.bits_per_sample, c.bits);
      // All bits of the container are declared valid, so there is nothing to drop.
      EXPECT_EQ(run.data.format.padding_bits, 0u);
      EXPECT_EQ(run.data.format.unsigned_samples, c.bits == 8);
      EXPECT_EQ(run.data.samples(), signal);
    }
  }
}

TEST(WaveReader, AnotherChannelMaskIsEncodedInFileOrderOnlyWhenAsked) {
  const auto signal = velk::test::make_signal(velk::test::SignalKind::noise, {48000, 24, 6}, 100, 5);
  Bytes body;
  // The mask 0x60F has six bits set but differs from 0x3F, the order expected for six channels.
  // Both reads below get the same bytes, so the option alone decides between refusal and
  // acceptance.
  wave_extensible_chunk(body, 6, 24, 48000, 24, 0x60F).tag("data");
  const auto samples = pack_samples(signal, 24, false, false);
  body.le32(static_cast<std::uint32_t>(samples.size())).raw(samples);
  WaveRun refused;
  run_wave(refused, with_preamble(body));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.data.calls, 0);
  PcmInputOptions options;
  options.channel_map_none = true;
  WaveRun accepted;
  run_wave(accepted, with_preamble(body), Kind::memory, options);
  EXPECT_TRUE(accepted.ok);
  EXPECT_EQ(accepted.log.texts(), std::vector<std::string>{"song.in: INFO: channel mask 0x60F ignored "
                                                           "(--channel-map=none); the 6 channels are encoded in file "
                                                           "order\n"});
  // The samples come back unmoved: ignoring the mask means that no channel is rearranged.
  EXPECT_EQ(accepted.data.samples(), signal);
}

// 20 valid bits in 3-byte samples: the reader says which low bits to drop, the driver drops
// them (and refuses audio that uses them).
TEST(WaveReader, ValidBitsBelowTheContainerArePaddingBits) {
  // A valid count of 0 is taken as the full container width, so it gives 24 stored bits and no
  // padding.
  for (const unsigned valid : {20u, 0u}) {
    Bytes body;
    // The bytes 0x10 0x32 0x54 are the sample 0x543210, and 0xF0 0xFF 0xFF is -16. Both have four
    // zero bits at the bottom, so dropping 4 bits gives 0x54321 and -1 without loss.
    wave_extensible_chunk(body, 1, 24, 96000, valid, 0x4).tag("data").le32(6).raw({0x10, 0x32, 0x54, 0xF0, 0xFF, 0xFF});
    WaveRun run;
    run_wave(run, with_preamble(body), Kind::pipe);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.data.format.bits_per_sample, 24u);
    EXPECT_EQ(run.data.format.padding_bits, valid == 20 ? 4u : 0u);
    EXPECT_EQ(run.data.format.stored_bits(), valid == 20 ? 20u : 24u);
    auto channels = run.data.samples();
    ASSERT_EQ(channels.size(), 1u);
    std::int32_t* pointers[1] = {channels[0].data()};
    ASSERT_TRUE(drop_padding_bits(pointers, 1, 2, run.data.format.padding_bits));
    EXPECT_EQ(channels[0],
              valid == 20 ? (std::vector<std::int32_t>{0x54321, -1}) : (std::vector<std::int32_t>{0x543210, -16}));
  }
  // The first value could be shifted, but 0x21 uses its low four bits. Since 0x10 must stay as it
  // was, all samples have to be checked before the first is changed.
  std::vector<std::int32_t> used_low_bits = {0x10, 0x21};
  std::int32_t* pointer[1] = {used_low_bits.data()};
  EXPECT_FALSE(drop_padding_bits(pointer, 1, 2, 4));
  EXPECT_EQ(used_low_bits, (std::vector<std::int32_t>{0x10, 0x21}));  // left alone
}

TEST(WaveReader, AnOddFormatChunkIsFollowedByItsPadByte) {
  Bytes body;
  // The format chunk is 16 + 3 = 19 bytes long, and the zero after it is its pad byte. Without
  // skipping it, the reader would not find the data identifier where it looks.
  wave_format_chunk(body, 1, 16, 44100, 3).zeros(1).tag("data").le32(2).le16(0x1234);
  WaveRun run;
  run_wave(run, with_preamble(body), Kind::pipe);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.log.texts(),
            std::vector<std::string>{"song.in: WARNING: found non-standard 'fmt ' sub-chunk which has length = 19\n"});
  EXPECT_EQ(run.data.samples(), (std::vector<std::vector<std::int32_t>>{{0x1234}}));
}

// RF64 keeps the data size in the ds64 chunk when the 32-bit field says 0xFFFFFFFF; that size
// goes through the same rules as a 32-bit one.
TEST(WaveReader, Rf64TakesItsDataSizeFromTheDs64Chunk) {
  struct Case {
    std::uint64_t ds64_size;
    std::uint32_t field;
    bool size_known;
    std::optional<std::uint64_t> data_bytes;
    std::vector<std::string> messages;
  };
  // The 8 data bytes are the same in each row. UINT64_MAX in the ds64 chunk plays the part
  // 0xFFFFFFFF has in the 32-bit field, and 5368709120, which is 5 * 2^30, does not fit in 32
  // bits, so the warning shows that the size kept its full width.
  const std::vector<Case> cases = {
      {8, 0xFFFFFFFF, true, 8, {}},
      {8, 0xFFFFFFFF, false, 8, {}},
      {8, 4, true, 4, {}},  // a 32-bit size of its own is the size
      {UINT64_MAX, 0xFFFFFFFF, true, 8, {}},
      {UINT64_MAX, 0xFFFFFFFF, false, std::nullopt, {}},
      {0,
       0xFFFFFFFF,
       true,
       8,
       {"song.in: WARNING: 'data' sub-chunk says it holds no samples; took the 8 bytes after it\n"}},
      {5368709120,
       0xFFFFFFFF,
       true,
       8,
       {"song.in: WARNING: 'data' sub-chunk says it holds 5368709120 bytes but the file has only 8 after it\n"}},
  };
  for (const Case& c : cases) {
    Bytes body;
    ds64_chunk(body, c.ds64_size);
    wave_format_chunk(body, 2, 16, 44100).tag("data").le32(c.field).le16(1).le16(2).le16(3).le16(4);
    const std::vector<std::uint8_t> file = with_preamble(body);
    for (const Kind kind : {Kind::memory, Kind::pipe}) {
      SCOPED_TRACE(std::to_string(c.ds64_size) + (kind == Kind::pipe ? " (pipe)" : " (file)"));
      PcmInputOptions options = rf64_options();
      if (c.size_known) options.input_size = file.size() - 12;
      // The reader is called directly and not through run_wave, because input_short() is needed
      // from the report and WaveRun does not keep it.
      MessageLog log;
      InputReport report = log.report();
      TestInput input(file, kind, 12);
      ByteSource source(input.file());
      RecordingHandler data;
      const bool ok = read_wave(source, options, report, data.handler());
      EXPECT_EQ(ok, c.field == 0xFFFFFFFF);  // the 4-byte data leaves 4 bytes taken for a chunk
      // This is checked for the failing row as well: its data was handed over before the walk
      // reached the leftover bytes.
      EXPECT_EQ(data.data_bytes, c.data_bytes);
      EXPECT_EQ(report.input_short(), c.ds64_size == 5368709120);
      if (ok) {
        EXPECT_EQ(log.texts(), c.messages);
      }
    }
  }
}

TEST(WaveReader, Rf64ChunksTooLargeFor32BitsTakeTheirSizeFromTheTable) {
  Bytes body;
  // The table entry gives JUNK its real size of 6. Taken literally, the 0xFFFFFFFF in the chunk
  // itself would run past the end of the input, and the format chunk behind it would not be
  // reached.
  ds64_chunk(body, 2, {{"JUNK", 6}});
  body.tag("JUNK").le32(0xFFFFFFFF).zeros(6);
  wave_format_chunk(body, 1, 16, 44100).tag("data").le32(0xFFFFFFFF).le16(0x7FFF);
  WaveRun run;
  run_wave(run, with_preamble(body), Kind::pipe, rf64_options());
  EXPECT_TRUE(run.ok);
  EXPECT_TRUE(run.log.texts().empty());  // JUNK is filler that recorders leave: no warning
  EXPECT_EQ(run.data.samples(), (std::vector<std::vector<std::int32_t>>{{32767}}));

  // In a RIFF file a ds64 chunk is only another chunk, and 0xFFFFFFFF the size of a stream.
  WaveRun riff;
  Bytes plain;
  ds64_chunk(plain, 2);
  wave_format_chunk(plain, 1, 16, 44100).tag("data").le32(0xFFFFFFFF).le16(0x7FFF);
  run_wave(riff, with_preamble(plain), Kind::pipe);
  EXPECT_TRUE(riff.ok);
  EXPECT_EQ(riff.log.texts(), std::vector<std::string>{"song.in: WARNING: skipping unknown sub-chunk 'ds64'\n"});
  // The ds64 chunk gives a size of 2, but without the RF64 option it is skipped, so the data size
  // stays unknown.
  EXPECT_EQ(riff.data.data_bytes, std::nullopt);
}

TEST(WaveReader, SectorAlignAcceptsCdAudio) {
  WaveRun run;
  // The data chunk is empty, and the handler is still called once: having no samples is not a
  // reason to leave it out.
  run_wave(run, with_preamble(Bytes().raw(format_then_data(2, 16, 44100))), Kind::memory, {true, std::nullopt});
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.data.calls, 1);
}

}  // namespace
}  // namespace velk::encode::test
