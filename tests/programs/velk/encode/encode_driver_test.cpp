/*
 * Checks how the driver divides its input into samples and what it writes to standard output. The
 * plan tests call plan_samples directly with numbers; the others build a small WAVE, AIFF or raw
 * input, pass it through run_driver and compare the decoded stream, the return value and the
 * messages. Because standard output cannot be rewritten, the header has to be right from the start
 * or the driver has to warn. The sector alignment tests also depend on run order: one DriverSetup
 * holds the reservoir that passes leftover samples from one file to the next.
 */
#include <gtest/gtest.h>

#include "encode/encode_driver_support.h"
#include "encode/pcm_input_support.h"
#include "encode/sample_plan.h"
#include "support/test_signal.h"
#include "support/test_wave.h"

namespace velk::encode::test {
namespace {

using velk::test::SignalKind;

// What every encoding to standard output says: its header cannot receive the signature.
std::string no_signature_warning(const std::string& base_name) {
  // Kept as one full line with its newline, so that tests can compare the whole of standard error
  // and notice any extra message.
  return base_name + ": WARNING, cannot write back the MD5 signature when encoding to stdout; the stream has none\n";
}

Channels music(unsigned channels, unsigned bits, std::size_t samples, std::uint64_t seed = 3, unsigned rate = 44100) {
  return velk::test::make_signal(SignalKind::music, {rate, bits, channels}, samples, seed);
}

ByteVector wave_bytes(const Channels& signal, unsigned bits, unsigned rate = 44100) {
  return *velk::test::wave_file({rate, bits, static_cast<unsigned>(signal.size())}, signal);
}

// Assembles the chunks by hand, with samples packed big-endian and signed as AIFF stores them. The
// FORM length is written as 0, and the round trips expect such a file to be encoded in full all
// the same.
ByteVector aiff_bytes(const Channels& signal, unsigned bits, double rate = 44100) {
  Bytes body;
  body.tag("FORM").be32(0).tag("AIFF");
  aiff_common_chunk(body, static_cast<unsigned>(signal.size()), static_cast<std::uint32_t>(signal[0].size()), bits,
                    rate);
  aiff_sound_chunk(body, pack_samples(signal, bits, true, false));
  return body.data;
}

// Goes through the command line's own parser, so the tests use the forms a user types: "100",
// "+50", "-100" or "0:00.005".
program::SkipUntilSpec position(const char* text) {
  program::SkipUntilSpec spec;
  EXPECT_TRUE(program::parse_position(text, spec)) << text;
  return spec;
}

// ---- The sample plan ------------------------------------------------------------------------

struct PlanCase {
  const char* name;
  SamplePlanInput input;
  // Expected values, in order: reservoir samples encoded first, reservoir samples left waiting,
  // samples read for encoding, samples read to be carried, zeros appended, and the total to
  // encode.
  std::uint64_t fed, kept, read, carry, pad, to_encode;
};

class SamplePlans : public ::testing::TestWithParam<PlanCase> {};

// Runs one table row through plan_samples. For these rows the total equals fed + read + pad; kept
// and carried samples belong to a later file.
TEST_P(SamplePlans, SplitTheInputAsAligned) {
  const PlanCase& c = GetParam();
  const SamplePlan plan = plan_samples(c.input);
  EXPECT_EQ(plan.reservoir_fed, c.fed);
  EXPECT_EQ(plan.reservoir_kept, c.kept);
  // An unset `read` means "until the end of the input", so the value must be known to exist before
  // it is dereferenced.
  ASSERT_TRUE(plan.read.has_value());
  EXPECT_EQ(*plan.read, c.read);
  EXPECT_EQ(plan.carry, c.carry);
  EXPECT_EQ(plan.zero_pad, c.pad);
  EXPECT_EQ(plan.samples_to_encode, c.to_encode);
  // Everything taken in is encoded, kept or carried, exactly once.
  EXPECT_EQ(plan.reservoir_fed + plan.reservoir_kept, c.input.sector_align ? c.input.reservoir : 0);
}

// A plan with sector alignment and no skip or until. `reservoir` is the number of samples left by
// earlier files.
SamplePlanInput aligned(std::uint64_t samples, std::uint64_t reservoir, bool last) {
  SamplePlanInput input;
  input.input_samples = samples;
  input.reservoir = reservoir;
  input.sector_align = true;
  input.last_file = last;
  return input;
}

// A plan for a part of the input, without alignment. An `until` of 0 means no end position, as in
// the "skip_only" row, which reads up to sample 1000.
SamplePlanInput cut(std::uint64_t samples, std::uint64_t skip, std::uint64_t until) {
  SamplePlanInput input;
  input.input_samples = samples;
  input.skip = skip;
  input.until = until;
  return input;
}

// A sector is 588 samples. A last file of 1000 is padded by 176 to 1176, two sectors; a file that
// is not last encodes 588 and carries 412. With 412 waiting, 176 more fill a sector exactly, but
// 100 more give just 512, so nothing is encoded, the 412 stay and the 100 join them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SamplePlans,
    ::testing::Values(PlanCase{"whole_file", cut(1000, 0, 0), 0, 0, 1000, 0, 0, 1000},
                      PlanCase{"skip_and_until", cut(1000, 100, 150), 0, 0, 50, 0, 0, 50},
                      PlanCase{"skip_only", cut(1000, 999, 0), 0, 0, 1, 0, 0, 1},
                      PlanCase{"last_file_padded", aligned(1000, 0, true), 0, 0, 1000, 0, 176, 1176},
                      PlanCase{"last_file_exact", aligned(1176, 0, true), 0, 0, 1176, 0, 0, 1176},
                      PlanCase{"carries_the_tail", aligned(1000, 0, false), 0, 0, 588, 412, 0, 588},
                      PlanCase{"reservoir_first", aligned(500, 412, true), 412, 0, 500, 0, 264, 1176},
                      PlanCase{"exact_after_reservoir", aligned(176, 412, false), 412, 0, 176, 0, 0, 588},
                      PlanCase{"short_file_carried_whole", aligned(100, 412, false), 0, 412, 0, 100, 0, 0},
                      PlanCase{"reservoir_ignored_unaligned", cut(10, 0, 0), 0, 0, 10, 0, 0, 10}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// With no input length given, subtracting the skip of 5000 from a total of 0 would wrap to a huge
// unsigned number. The plan must leave the total at 0, which stands for unknown.
TEST(SamplePlan, UnknownLengthReadsToTheEndAndSubtractsNothing) {
  SamplePlanInput input;
  input.skip = 5000;
  const SamplePlan plan = plan_samples(input);
  EXPECT_FALSE(plan.read.has_value());
  EXPECT_EQ(plan.skip, 5000u);
  EXPECT_EQ(plan.samples_to_encode, 0u);
  EXPECT_EQ(samples_in_input(input), 0u);
}

// ---- Round trips through the entry points ---------------------------------------------------

struct RoundTripCase {
  const char* name;
  Entry entry;
  unsigned channels, bits;
  // Read for raw input alone, as WAVE and AIFF fix their own sample layout.
  bool big_endian = false, unsigned_samples = false;
};

class DriverRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Encodes 5000 samples from each kind of input and expects identical samples back, so a wrong byte
// order, sign or channel order would show.
TEST_P(DriverRoundTrip, StandardOutputDecodesToTheInput) {
  const RoundTripCase& c = GetParam();
  ScratchFolder folder;
  DriverSetup setup;
  const Channels signal = music(c.channels, c.bits, 5000);
  ByteVector input;
  switch (c.entry) {
    case Entry::wave:
      input = wave_bytes(signal, c.bits);
      break;
    case Entry::aiff:
      input = aiff_bytes(signal, c.bits);
      break;
    case Entry::raw:
      input = pack_samples(signal, c.bits, c.big_endian, c.unsigned_samples);
      // Raw data has no header, so the options must describe the same layout that pack_samples has
      // just produced.
      setup.raw_format(c.channels, c.bits, 44100, c.big_endian, c.unsigned_samples);
      break;
    case Entry::velk:
      break;  // reencode_test.cpp has the cases of these
  }
  const DriverRun run = run_driver(c.entry, folder.write("in", input), "-", setup.options);
  ASSERT_EQ(run.result, 0) << run.messages;
  // The test ends above if the run failed, so a decode failure here points at the stream and not
  // at the driver's result.
  const Decoded decoded = decode_stream(run.stdout_bytes);
  ASSERT_TRUE(decoded.ok);
  ASSERT_TRUE(decoded.info);
  EXPECT_EQ(decoded.info->channels, c.channels);
  EXPECT_EQ(decoded.info->bits_per_sample, c.bits);
  EXPECT_EQ(decoded.info->total_samples, 5000u);  // the estimate, known in advance
  EXPECT_EQ(decoded.samples, signal);
  // On standard output the default seek points cannot be written back, so there is no table.
  EXPECT_EQ(block_types(decoded), (std::vector{MetadataType::VORBIS_COMMENT, MetadataType::PADDING}));
  // The padding block has the length set in DriverSetup, which shows that the option reaches the
  // stream unchanged.
  EXPECT_EQ(decoded.blocks[1].length, 4096u);
}

// The 8-bit rows are more than small sizes: WAVE stores 8-bit samples unsigned and AIFF stores
// them signed, so each entry point has to convert differently.
INSTANTIATE_TEST_SUITE_P(Inputs, DriverRoundTrip,
                         ::testing::Values(RoundTripCase{"wave_16_stereo", Entry::wave, 2, 16},
                                           RoundTripCase{"wave_8_mono", Entry::wave, 1, 8},
                                           RoundTripCase{"wave_24_six", Entry::wave, 6, 24},
                                           RoundTripCase{"aiff_16_stereo", Entry::aiff, 2, 16},
                                           RoundTripCase{"aiff_8_mono", Entry::aiff, 1, 8},
                                           RoundTripCase{"raw_little_signed", Entry::raw, 2, 16, false, false},
                                           RoundTripCase{"raw_big_unsigned", Entry::raw, 2, 16, true, true},
                                           RoundTripCase{"raw_big_signed_24", Entry::raw, 1, 24, true, false},
                                           RoundTripCase{"raw_little_unsigned_8", Entry::raw, 3, 8, false, true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A placeholder needs no later correction, so it may stay in a table on standard output. The point
// at sample 100 would need its offset filled in afterwards, so it is dropped with a warning.
TEST(DriverMetadata, PlaceholdersOnlyAndNoPadding) {
  ScratchFolder folder;
  DriverSetup setup;
  // A padding of 0 must give no PADDING block at all, not an empty one; the block list below has
  // just two entries.
  setup.options.padding = 0;
  setup.options.seekpoint_specs = "X;100;";
  setup.options.seekpoint_spec_count = 2;
  const DriverRun run =
      run_driver(Entry::wave, folder.write("a.wav", wave_bytes(music(2, 16, 3000), 16)), "-", setup.options);
  ASSERT_EQ(run.result, 0) << run.messages;
  EXPECT_NE(run.messages.find("a.wav: WARNING, cannot write back seekpoints when encoding to stdout"),
            std::string::npos);
  const Decoded decoded = decode_stream(run.stdout_bytes);
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(block_types(decoded), (std::vector{MetadataType::SEEKTABLE, MetadataType::VORBIS_COMMENT}));
  // Exactly one placeholder remains. A second entry would mean that the dropped point had been
  // turned into a placeholder.
  EXPECT_EQ(std::get<SeekTable>(decoded.blocks[0].data).points, std::vector{kPlaceholderSeekPoint});
}

// With no seek points requested there is nothing to drop, so the seek point warning must be
// absent. Standard error is compared as a whole to prove it.
TEST(DriverMetadata, NoSeekTableAndNoWarningWithoutSeekPoints) {
  ScratchFolder folder;
  DriverSetup setup;
  setup.options.seekpoint_spec_count = 0;  // --no-seektable
  const DriverRun run =
      run_driver(Entry::wave, folder.write("a.wav", wave_bytes(music(1, 16, 100), 16)), "-", setup.options);
  ASSERT_EQ(run.result, 0) << run.messages;
  // Only what every stream on standard output lacks.
  EXPECT_EQ(run.messages, no_signature_warning("a.wav"));
  EXPECT_EQ(block_types(decode_stream(run.stdout_bytes)),
            (std::vector{MetadataType::VORBIS_COMMENT, MetadataType::PADDING}));
}

// ---- Skip and until ---------------------------------------------------------------------------

TEST(DriverPositions, SkipAndUntilEncodeTheRangeAndPassTheRest) {
  ScratchFolder folder;
  const Channels signal = music(2, 16, 1000);
  ByteVector input = wave_bytes(signal, 16);
  // A chunk with 3 bytes of content and a pad byte after the sound data. If the driver read past
  // the data chunk, these bytes would turn up as extra samples.
  const ByteVector trailer = Bytes().tag("LIST").le32(3).raw({1, 2, 3, 0}).data;
  input.insert(input.end(), trailer.begin(), trailer.end());
  struct Range {
    const char* skip;
    const char* until;
    std::size_t from, to;
  };
  // 0:00.005 at 44100 Hz is sample 220 (truncated).
  for (const Range r :
       {Range{"100", "+50", 100, 150}, Range{"0:00.005", "-100", 220, 900}, Range{"999", nullptr, 999, 1000}}) {
    DriverSetup setup;
    setup.options.skip_spec = position(r.skip);
    // Without an `until`, the default from DriverSetup stays in place and encoding runs to the end
    // of the data.
    if (r.until != nullptr) setup.options.until_spec = position(r.until);
    const DriverRun run = run_driver(Entry::wave, folder.write("a.wav", input), "-", setup.options);
    ASSERT_EQ(run.result, 0) << r.skip << "\n" << run.messages;
    const Decoded decoded = decode_stream(run.stdout_bytes);
    ASSERT_TRUE(decoded.ok);
    // The total has to be the length of the range and not of the file, since it cannot be
    // corrected later on standard output.
    EXPECT_EQ(decoded.info->total_samples, r.to - r.from);
    EXPECT_EQ(decoded.samples, slice(signal, r.from, r.to)) << r.skip;
  }
}

// Sample 1000 is the first position out of range, as the samples run from 0 to 999. "1:00" is 60 *
// 44100 = 2646000 samples and checks that times are held to the same limit.
TEST(DriverPositions, SkipAtOrBeyondTheEndFailsTheFile) {
  ScratchFolder folder;
  const std::string input = folder.write("a.wav", wave_bytes(music(2, 16, 1000), 16));
  for (const char* skip : {"1000", "5000", "1:00"}) {
    DriverSetup setup;
    setup.options.skip_spec = position(skip);
    const DriverRun run = run_driver(Entry::wave, input, "-", setup.options);
    EXPECT_EQ(run.result, 1) << skip;
    EXPECT_EQ(run.messages, "a.wav: ERROR, --skip value is at or beyond the end of the input (1000 samples)\n");
    // The position is checked before encoding starts, so not even a header may have been written.
    EXPECT_TRUE(run.stdout_bytes.empty());
  }
}

// Three runs over one raw input whose size is passed as -1. A skip can still be done by reading
// ahead, but the total stays unknown and an end position is refused.
TEST(DriverPositions, UnknownLengthSkipsWithoutWrappingTheTotal) {
  ScratchFolder folder;
  const Channels signal = music(2, 16, 3000);
  DriverSetup setup;
  setup.raw_format(2, 16, 44100, false, false);
  setup.options.skip_spec = position("10");
  const DriverRun run = run_driver(Entry::raw, folder.write("a.raw", pack_samples(signal, 16, false, false)), "-",
                                   setup.options, "", std::int64_t{-1});
  ASSERT_EQ(run.result, 0) << run.messages;
  const Decoded decoded = decode_stream(run.stdout_bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.info->total_samples, 0u);  // unknown in advance, and not wrapped
  EXPECT_EQ(decoded.samples, slice(signal, 10, 3000));

  // A skip beyond what an input of unknown length holds fails while skipping.
  setup.options.skip_spec = position("4000");
  // Uses the file written for the first run, which holds 3000 samples. The error can come only
  // from reading, as the driver has no length to check 4000 against.
  const DriverRun beyond = run_driver(Entry::raw, folder.file("a.raw"), "-", setup.options, "", std::int64_t{-1});
  EXPECT_EQ(beyond.result, 1);
  EXPECT_EQ(beyond.messages, "a.raw: ERROR during read while skipping samples\n");

  // Clears the skip first, so that the failure below is due to the end position alone. Even the
  // absolute position 100 is refused when the length is unknown.
  setup.options.skip_spec = {};
  setup.options.until_spec = position("100");
  const DriverRun until = run_driver(Entry::raw, folder.file("a.raw"), "-", setup.options, "", std::int64_t{-1});
  EXPECT_EQ(until.result, 1);
  EXPECT_EQ(until.messages, "a.raw: ERROR, cannot use --until when input length is unknown\n");
}

// ---- Damaged and short inputs -----------------------------------------------------------------

// The total announced up front is what the file holds, even on standard output where it
// cannot be corrected afterwards.
TEST(DriverInput, DataChunkLongerThanTheFileEncodesWhatIsThere) {
  ScratchFolder folder;
  const Channels signal = music(2, 16, 1000);
  ByteVector input = wave_bytes(signal, 16);
  // 600 * 4 = 2400 bytes of sound are left of the 4000 declared, the two figures in the warning
  // below.
  input.resize(input.size() - 400 * 4);  // 600 samples remain of the 1000 declared
  DriverSetup setup;
  const DriverRun run = run_driver(Entry::wave, folder.write("a.wav", input), "-", setup.options);
  EXPECT_EQ(run.result, 0);
  EXPECT_NE(run.messages.find("a.wav: WARNING: 'data' sub-chunk says it holds 4000 bytes but the file has only 2400 "
                              "after it\n"),
            std::string::npos)
      << run.messages;
  // The length is limited to what the file holds before reading begins, so the read loop must not
  // run into the end and complain a second time.
  EXPECT_EQ(run.messages.find("unexpected EOF"), std::string::npos) << run.messages;
  const Decoded decoded = decode_stream(run.stdout_bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, slice(signal, 0, 600));
  ASSERT_TRUE(decoded.info);
  EXPECT_EQ(decoded.info->total_samples, 600u);
}

// 4003 bytes are 1000 stereo 16-bit samples of 4 bytes and 3 bytes over. The incomplete sample
// must fail the file and not be dropped in silence.
TEST(DriverInput, PartialSampleFails) {
  ScratchFolder folder;
  DriverSetup setup;
  setup.raw_format(2, 16, 44100, false, false);
  const DriverRun run =
      run_driver(Entry::raw, folder.write("a.raw", ByteVector(4003, 1)), "-", setup.options, "", std::int64_t{-1});
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.messages.find("a.raw: ERROR: got partial sample\n"), std::string::npos) << run.messages;
}

// On Linux, writes to /dev/full fail as if the disk were full. This checks that the write error
// reaches the return value and that the advice is printed.
TEST(DriverOutput, FailedWriteFailsTheFileWithTheAdvice) {
  ScratchFolder folder;
  DriverSetup setup;
  const std::string input = folder.write("a.wav", wave_bytes(music(2, 16, 20000), 16));
  const DriverRun run = run_driver(Entry::wave, input, "-", setup.options, "/dev/full");
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.messages.find("state = VELK__STREAM_ENCODER_FATAL_ERROR_WHILE_WRITING\n"), std::string::npos)
      << run.messages;
  EXPECT_NE(run.messages.find("the most common cause is that the disk is full."), std::string::npos);
}

// The settings are refused when the encoder is initialized. The message must carry both the state
// and the explanation, so the text is matched across the two.
TEST(DriverOutput, NotStreamableSettingsFailAtInitWithTheAdvice) {
  ScratchFolder folder;
  DriverSetup setup;
  setup.options.encoder.blocksize = 1000;  // outside the subset's block sizes
  const DriverRun run =
      run_driver(Entry::wave, folder.write("a.wav", wave_bytes(music(2, 16, 100), 16)), "-", setup.options);
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(
      run.messages.find("\na.wav: ERROR initializing encoder\n       state = VELK__STREAM_ENCODER_NOT_STREAMABLE\n"
                        "\nThe encoding parameters specified do not conform"),
      std::string::npos)
      << run.messages;
}

// ---- Sector alignment -------------------------------------------------------------------------

struct AlignedFile {
  // The files get different seeds, so samples taken from the wrong file or in the wrong order show
  // up in the comparison.
  std::size_t samples;
  std::uint64_t seed;
};

// Encodes the files in turn with one reservoir; returns what each stream decodes to.
std::vector<Channels> encode_aligned(const std::vector<AlignedFile>& files, std::vector<Channels>& inputs,
                                     std::vector<std::string>& messages) {
  ScratchFolder folder;
  // One setup serves the whole loop, because its reservoir must keep the samples left by one file
  // until the next is encoded.
  DriverSetup setup;
  setup.options.sector_align = true;
  setup.options.seekpoint_spec_count = 0;  // no warning about seek points on standard output
  std::vector<Channels> outputs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    inputs.push_back(music(2, 16, files[i].samples, files[i].seed));
    // The driver pads the last file and carries the remainder of the others, so these flags must
    // follow the position in the list.
    setup.options.first_file = i == 0;
    setup.options.last_file = i + 1 == files.size();
    std::string name = "f0.wav";
    // The index becomes a single digit, so the list may hold at most ten files.
    name[1] = static_cast<char>('0' + i);
    const DriverRun run =
        run_driver(Entry::wave, folder.write(name, wave_bytes(inputs.back(), 16)), "-", setup.options);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_EQ(run.result, 0) << run.messages;
    messages.push_back(run.messages);
    const Decoded decoded = decode_stream(run.stdout_bytes);
    EXPECT_TRUE(decoded.ok);
    // A stream without samples may decode to no channels at all. Two empty channels take its
    // place, so that callers can index them and joined() can read both.
    outputs.push_back(decoded.samples.empty() ? Channels(2) : decoded.samples);
  }
  return outputs;
}

// Appends the parts in time order, channel by channel. Each part must have at least two channels,
// as the loop indexes 0 and 1 unchecked.
Channels joined(std::vector<Channels> parts) {
  Channels all(2);
  for (const Channels& part : parts) {
    for (std::size_t c = 0; c < 2; ++c) all[c].insert(all[c].end(), part[c].begin(), part[c].end());
  }
  return all;
}

TEST(DriverSectorAlign, FilesBecomeWholeSectorsInOrder) {
  std::vector<Channels> inputs;
  std::vector<std::string> messages;
  // The second file is shorter than what the reservoir lacks to a sector: it is carried whole.
  const auto outputs = encode_aligned({{1000, 1}, {100, 2}, {700, 3}}, inputs, messages);
  ASSERT_EQ(outputs.size(), 3u);
  // The first file encodes one sector of 588 and leaves 412. With the 100 of the second file that
  // makes 512, still short of a sector, so the second stream is empty. The third brings the sum to
  // 1212, and 552 zeros fill it up to 1764, three sectors.
  EXPECT_EQ(outputs[0][0].size(), 588u);
  EXPECT_EQ(outputs[1][0].size(), 0u);
  EXPECT_EQ(outputs[2][0].size(), 1764u);  // 412 + 100 + 700 = 1212, padded by 552
  const Channels silence(2, std::vector<std::int32_t>(552, 0));
  // Comparing the joined streams with the joined inputs shows that no sample was lost, repeated or
  // moved at a file boundary.
  EXPECT_EQ(joined(outputs), joined({inputs[0], inputs[1], inputs[2], silence}));
  EXPECT_EQ(messages[0],
            no_signature_warning("f0.wav") + "f0.wav: INFO: sector alignment causing 412 samples to be carried over\n");
  // The 512 includes the 412 already waiting, so the message gives the whole reservoir and not
  // just this file's share.
  EXPECT_EQ(messages[1],
            no_signature_warning("f1.wav") + "f1.wav: INFO: sector alignment causing 512 samples to be carried over\n");
  EXPECT_EQ(messages[2], no_signature_warning("f2.wav") +
                             "f2.wav: INFO: sector alignment causing 552 zero samples to be appended\n");
}

// 1176 is exactly two sectors. The padding must then be 0 and not a further full sector of 588,
// and no alignment message may appear.
TEST(DriverSectorAlign, ExactLastFileGetsNoZeros) {
  std::vector<Channels> inputs;
  std::vector<std::string> messages;
  const auto outputs = encode_aligned({{1176, 4}}, inputs, messages);
  EXPECT_EQ(outputs[0], inputs[0]);
  EXPECT_EQ(messages[0], no_signature_warning("f0.wav"));
}

// The file declares 1000 samples but holds 900. After one sector of 588, 312 remain to be carried,
// not the 412 that the declared length would give; counting 412 would pass on 100 samples that
// were not read.
TEST(DriverSectorAlign, ShortCarryKeepsOnlyWhatWasRead) {
  ScratchFolder folder;
  DriverSetup setup;
  setup.options.sector_align = true;
  setup.options.last_file = false;
  const Channels first = music(2, 16, 1000, 5);
  ByteVector bytes = wave_bytes(first, 16);
  bytes.resize(bytes.size() - 100 * 4);  // 900 of the 1000 declared: 312 to carry
  const DriverRun run = run_driver(Entry::wave, folder.write("a.wav", bytes), "-", setup.options);
  EXPECT_EQ(run.result, 0) << run.messages;
  EXPECT_EQ(setup.reservoir.count, 312u);

  // The same setup goes on to the second file, so its reservoir still holds the 312 samples
  // checked above.
  setup.options.last_file = true;
  const Channels second = music(2, 16, 100, 6);
  const DriverRun last = run_driver(Entry::wave, folder.write("b.wav", wave_bytes(second, 16)), "-", setup.options);
  ASSERT_EQ(last.result, 0) << last.messages;
  const Decoded decoded = decode_stream(last.stdout_bytes);
  ASSERT_TRUE(decoded.ok);
  // 312 carried and 100 new samples make 412, so 176 zeros complete the sector.
  const Channels silence(2, std::vector<std::int32_t>(588 - 412, 0));
  EXPECT_EQ(decoded.samples, joined({slice(first, 588, 900), second, silence}));
}

// The padding must consist of zeros. The file has real samples right after the declared part, so
// reading on to fill the sector would put audio where silence is expected.
TEST(DriverSectorAlign, LastRawFileIsPaddedWithoutReadingPastItsSize) {
  ScratchFolder folder;
  DriverSetup setup;
  setup.options.sector_align = true;
  setup.raw_format(2, 16, 44100, false, false);
  const Channels signal = music(2, 16, 2000, 7);
  // The input holds 2000 samples, but only the first 1000 are declared.
  const DriverRun run = run_driver(Entry::raw, folder.write("a.raw", pack_samples(signal, 16, false, false)), "-",
                                   setup.options, "", std::int64_t{4000});
  ASSERT_EQ(run.result, 0) << run.messages;
  const Decoded decoded = decode_stream(run.stdout_bytes);
  ASSERT_TRUE(decoded.ok);
  const Channels silence(2, std::vector<std::int32_t>(176, 0));
  EXPECT_EQ(decoded.samples, joined({slice(signal, 0, 1000), silence}));
}

}  // namespace
}  // namespace velk::encode::test
