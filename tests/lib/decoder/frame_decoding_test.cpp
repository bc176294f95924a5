// Frames built by hand from the byte layouts, decoded and compared with the samples they were
// built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decoder/decode_harness.h"
#include "support/stream_builder.h"

namespace velk {
namespace {

using test::Bytes;
using test::decode;
using test::DecodeOptions;
using test::FrameSpec;
using test::Signal;
using test::StreamBuilder;
using test::SubframeSpec;

// One table entry describes a whole stream: the test builds three frames from it. The subframes
// vector needs one spec per channel, because signals_for and the test index it by channel without
// a size check.
struct RoundTripCase {
  std::string name;
  unsigned bits;
  ChannelAssignment assignment;
  unsigned channels;
  std::uint32_t blocksize;
  std::vector<SubframeSpec> subframes;  // one per channel
  // Has to cover the wasted bits asked for in the subframe specs, as bits that are dropped from
  // the coded samples can only come back as zeros. The case with verbatim_subframe(3) therefore
  // also gives 3 here.
  unsigned zero_low_bits = 0;           // low bits cleared in every sample, for wasted bits
  bool sine = false;                    // full-scale signal instead of a random walk
};

// Makes the samples of one frame, one signal per channel. The seed is the frame number plus one,
// so the frames of a case get different random walks and a frame delivered twice or out of order
// shows up.
std::vector<Signal> signals_for(const RoundTripCase& c, std::uint32_t seed) {
  std::vector<Signal> channels;
  for (unsigned ch = 0; ch < c.channels; ++ch) {
    if (c.subframes[ch].type == SubframeType::CONSTANT) {
      // A CONSTANT subframe stores a single value, so one sample is drawn and repeated over the
      // block. The mask clears the low bits for wasted bits: with zero_low_bits 4 it is ~15, which
      // turns -1 into -16; with 0 it changes nothing.
      const std::int32_t value = test::test_signal(1, c.bits, seed + ch)[0] - 3 * std::int32_t(ch) - 1;
      channels.emplace_back(c.blocksize, value & ~((1 << c.zero_low_bits) - 1));
    } else if (c.sine) {
      // The seed plays no part here, so all three frames of a sine case ask for the same signal.
      channels.push_back(test::sine_signal(c.blocksize, c.bits, 97.0 + ch));
    } else {
      // With at most 8 channels, seed * 8 + ch gives each channel of each frame its own seed: 8 to
      // 15 for the first frame, 16 to 23 for the second.
      channels.push_back(test::test_signal(c.blocksize, c.bits, seed * 8 + ch, c.zero_low_bits));
    }
  }
  return channels;
}

class FrameRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Builds the stream, decodes it in one run, then checks the header, the subframe parameters and
// the samples of each frame. Checking the parameters as well shows that the intended coding path
// was taken, which equal samples alone would not prove.
TEST_P(FrameRoundTrip, DecodesToTheSamplesItWasBuiltFrom) {
  const RoundTripCase& c = GetParam();
  constexpr unsigned kFrames = 3;
  StreamBuilder stream;
  // The closing true marks STREAMINFO as the last metadata block, so the first frame follows
  // directly. The declared total covers all three frames, for example 3 * 4096 = 12288 samples.
  stream.marker().stream_info(test::stream_info_for(c.blocksize, c.channels, c.bits, 44100, kFrames * c.blocksize),
                              true);
  std::vector<std::vector<Signal>> expected;
  for (unsigned f = 0; f < kFrames; ++f) {
    FrameSpec frame;
    frame.bits_per_sample = c.bits;
    frame.assignment = c.assignment;
    frame.number = f;
    frame.samples = signals_for(c, f + 1);
    frame.subframes = c.subframes;
    stream.frame(frame);
    expected.push_back(frame.samples);
  }

  const auto run = decode(stream.bytes());
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM);
  EXPECT_TRUE(run.errors.empty());
  // Has to be an ASSERT: the loop below indexes run.frames up to kFrames and would read past the
  // end if a frame were lost.
  ASSERT_EQ(run.frames.size(), kFrames);
  for (unsigned f = 0; f < kFrames; ++f) {
    const auto& decoded = run.frames[f];
    EXPECT_EQ(decoded.frame.header.blocksize, c.blocksize);
    EXPECT_EQ(decoded.frame.header.channels, c.channels);
    EXPECT_EQ(decoded.frame.header.channel_assignment, c.assignment);
    EXPECT_EQ(decoded.frame.header.bits_per_sample, c.bits);
    // The builder wrote frame numbers, but the decoder reports the number of the first sample. For
    // a blocksize of 4096 the frames 0, 1 and 2 come out as 0, 4096 and 8192.
    EXPECT_EQ(decoded.frame.header.number_type, FrameNumberType::SAMPLE_NUMBER);
    EXPECT_EQ(decoded.frame.header.number, std::uint64_t{f} * c.blocksize);
    for (unsigned ch = 0; ch < c.channels; ++ch) {
      const Subframe& subframe = decoded.frame.subframes[ch];
      EXPECT_EQ(subframe.type, c.subframes[ch].type) << "channel " << ch;
      EXPECT_EQ(subframe.wasted_bits, c.subframes[ch].wasted_bits) << "channel " << ch;
      // The order is compared only when the decoded type is FIXED, and the LPC fields only for
      // LPC. A wrong type is already reported by the check above.
      if (subframe.type == SubframeType::FIXED) {
        EXPECT_EQ(subframe.fixed.order, c.subframes[ch].order);
      }
      if (subframe.type == SubframeType::LPC) {
        EXPECT_EQ(subframe.lpc.order, c.subframes[ch].order);
        EXPECT_EQ(subframe.lpc.qlp_coeff_precision, c.subframes[ch].precision);
        EXPECT_EQ(subframe.lpc.quantization_level, c.subframes[ch].shift);
        EXPECT_EQ(subframe.lpc.entropy_coding_method.partition_order, c.subframes[ch].partition_order);
      }
    }
    // The expected samples are the plain channels from before any stereo coding, so for LEFT_SIDE,
    // RIGHT_SIDE and MID_SIDE this also proves that the decoder undid it. ASSERT ends the test at
    // the first bad frame.
    ASSERT_EQ(decoded.channels, expected[f]) << "frame " << f;
  }
}

// Switches the residual to the escape form, where values are stored raw at a fixed width. The
// width must hold the largest residual: the order 1 case on 16-bit input uses 17, since 32767 -
// (-32768) = 65535 needs 17 signed bits.
SubframeSpec escaped(SubframeSpec spec, unsigned escape_bits) {
  spec.rice_parameter = int(kRiceEscapeParameter);
  spec.escape_bits = escape_bits;
  return spec;
}

// Forces one Rice parameter. The cases use 0, where a residual's code is purely unary, and 14,
// where each code carries 14 binary low bits.
SubframeSpec with_parameter(SubframeSpec spec, int parameter) {
  spec.rice_parameter = parameter;
  return spec;
}

// Coefficient sets whose sums stay well inside 32 bits for 16-bit input.
std::vector<std::int32_t> smooth_coefficients(unsigned order, unsigned shift) {
  // The order must be at least 1, because the first coefficient is written unconditionally.
  std::vector<std::int32_t> coefficients(order, 0);
  // This is 1.0 in fixed point. With shift 12 it is 4096, and the first two coefficients become
  // 7680 and -3584, or a lone 3840 for order 1. The largest, 7680, still fits the 14 signed bits
  // of precision used by the lpc_order cases, whose limit is 8191.
  const std::int32_t one = 1 << shift;
  coefficients[0] = order == 1 ? one - one / 16 : 2 * one - one / 8;
  if (order > 1) coefficients[1] = -(one - one / 8);
  // The tail alternates in sign and halves each time: for shift 12 it runs -256, 128, -64 and
  // reaches zero from index 11 on. The min keeps the shift count below 32, since j = 30 and 31
  // would otherwise shift a 32-bit value by 32 and 33, which is undefined.
  for (unsigned j = 2; j < order; ++j) coefficients[j] = ((j % 2) ? 1 : -1) * (one >> std::min(j + 2, 31u));
  return coefficients;
}

std::vector<RoundTripCase> round_trip_cases() {
  using CA = ChannelAssignment;
  // Entries with an empty subframe list are completed by name in the last loop. In
  // partition_order_15 each of the 32768 partitions spans one sample, so the first holds no
  // residual at all: its sample is the warm-up of order 1. In wasted_side_channel both inputs are
  // multiples of 32, so their difference is too, and the side channel can drop the same 5 bits.
  std::vector<RoundTripCase> cases = {
      {"constant_mono_16", 16, CA::INDEPENDENT, 1, 4096, {test::constant_subframe()}},
      {"verbatim_mono_8", 8, CA::INDEPENDENT, 1, 1152, {test::verbatim_subframe()}},
      {"verbatim_stereo_24", 24, CA::INDEPENDENT, 2, 192, {test::verbatim_subframe(), test::verbatim_subframe()}},
      {"verbatim_12_odd_block", 12, CA::INDEPENDENT, 1, 100, {test::verbatim_subframe()}},
      {"lpc_32_8_channels", 16, CA::INDEPENDENT, 8, 256, {}},
      {"left_side", 16, CA::LEFT_SIDE, 2, 4096, {test::fixed_subframe(2, 3), test::fixed_subframe(1, 3)}},
      {"right_side", 16, CA::RIGHT_SIDE, 2, 4096, {test::fixed_subframe(1, 2), test::fixed_subframe(2, 2)}},
      {"mid_side", 16, CA::MID_SIDE, 2, 4096, {test::fixed_subframe(2, 4), test::fixed_subframe(3, 4)}},
      {"mid_side_verbatim_24", 24, CA::MID_SIDE, 2, 576, {test::verbatim_subframe(), test::verbatim_subframe()}},
      {"wasted_verbatim", 16, CA::INDEPENDENT, 1, 1024, {test::verbatim_subframe(3)}, 3},
      {"wasted_constant", 16, CA::INDEPENDENT, 1, 1024, {test::constant_subframe(4)}, 4},
      {"wasted_fixed", 20, CA::INDEPENDENT, 1, 2048, {test::fixed_subframe(2, 4, 2)}, 2},
      {"wasted_side_channel",
       16,
       CA::LEFT_SIDE,
       2,
       1024,
       {test::fixed_subframe(1, 0, 5), test::fixed_subframe(1, 0, 5)},
       5},
      {"wasted_lpc", 16, CA::INDEPENDENT, 1, 4096, {test::lpc_subframe(smooth_coefficients(4, 11), 13, 11, 2, 1)}, 1},
      {"escape_partitions", 16, CA::INDEPENDENT, 1, 1024, {escaped(test::fixed_subframe(1, 2), 17)}},
      {"rice_parameter_0", 8, CA::INDEPENDENT, 1, 512, {with_parameter(test::fixed_subframe(1, 5), 0)}},
      {"rice_parameter_14", 16, CA::INDEPENDENT, 1, 512, {with_parameter(test::fixed_subframe(0, 1), 14)}},
      {"partition_order_15", 16, CA::INDEPENDENT, 1, 32768, {test::fixed_subframe(1, 15)}},
      {"lpc_wide_sums", 24, CA::INDEPENDENT, 1, 4096, {}, 0, true},
  };
  // Partition order 0 gives one partition for the block, and 3 gives eight of 4096 >> 3 = 512
  // samples. The first of them holds only 512 - order residuals, since the warm-up samples are
  // stored separately.
  for (unsigned order = 0; order <= kMaxFixedOrder; ++order)
    for (unsigned partition_order : {0u, 3u})
      cases.push_back({"fixed_order_" + std::to_string(order) + "_partitions_" + std::to_string(partition_order),
                       16,
                       CA::INDEPENDENT,
                       1,
                       4096,
                       {test::fixed_subframe(order, partition_order)}});
  // Covers the orders 1 to 8 without a gap and then samples the range up to 32. The order is part
  // of the name, which keeps the generated names distinct.
  for (unsigned order : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 12u, 16u, 20u, 32u})
    cases.push_back({"lpc_order_" + std::to_string(order),
                     16,
                     CA::INDEPENDENT,
                     1,
                     4608,
                     {test::lpc_subframe(smooth_coefficients(order, 12), 14, 12, 2)}});
  // The reference matters: the subframes must be written into the vector that is returned. The
  // names tested here have to match the table, or those entries keep an empty list that
  // signals_for would index.
  for (auto& c : cases) {
    if (c.name == "lpc_32_8_channels")
      for (unsigned ch = 0; ch < 8; ++ch)
        c.subframes.push_back(test::lpc_subframe(smooth_coefficients(32, 12), 15, 12));
    if (c.name == "lpc_wide_sums") {
      // 24 + 15 + log2(32) bits: the sums need 64 bits, and these values do exceed 32.
      std::vector<std::int32_t> coefficients(32, 0);
      // The largest 15-bit signed coefficient, just under 1.0 at shift 14. Times a full-scale
      // 24-bit sample it gives about 2^23 * 2^14 = 2^37, which is why this case uses the sine
      // signal.
      coefficients[0] = 16383;
      // A nonzero last coefficient makes the prediction reach back the full 32 samples, although
      // those in between are zero.
      coefficients[31] = -3;
      c.subframes = {test::lpc_subframe(coefficients, 15, 14, 0)};
    }
  }
  return cases;
}

// The case name becomes the test's suffix. GoogleTest requires these to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, FrameRoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// ---- header forms ----

FrameSpec verbatim_frame(std::vector<Signal> samples, unsigned bits = 16) {
  FrameSpec frame;
  frame.bits_per_sample = bits;
  frame.samples = std::move(samples);
  // The count is read from frame.samples because the parameter has just been moved from.
  frame.subframes.assign(frame.samples.size(), test::verbatim_subframe());
  return frame;
}

TEST(FrameHeader, MidSideRestoresTheBitDroppedByHalving) {
  // left 2, right 5: mid (2 + 5) >> 1 = 3, side -3.
  FrameSpec frame = verbatim_frame({{2}, {5}});
  frame.assignment = ChannelAssignment::MID_SIDE;
  // Checks the builder's own stereo coding first, so that a failure further down points at the
  // decoder. Sum and difference have the same parity, so the odd side -3 says that the halved sum
  // was 2 * 3 + 1 = 7, and (7 - 3) / 2 = 2 and (7 + 3) / 2 = 5 return.
  ASSERT_EQ(test::coded_channels(frame)[0][0], 3);
  ASSERT_EQ(test::coded_channels(frame)[1][0], -3);
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(1, 2, 16, 44100, 1), true).frame(frame);
  const auto run = decode(stream.bytes());
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.frames[0].channels, (std::vector<Signal>{{2}, {5}}));
}

TEST(FrameHeader, BlockSizeTailsGiveOneTo65536) {
  // A variable-blocksize stream numbers frames by sample and carries every size in a tail.
  StreamInfo info = test::stream_info_for(1, 1, 16, 44100, 0);
  // A maximum that differs from the minimum of 1 declares variable block sizes. The field has 16
  // bits, so 65535 is the most it can state, one less than the second frame really holds.
  info.max_blocksize = 65535;
  StreamBuilder stream;
  stream.marker().stream_info(info, true);
  FrameSpec one = verbatim_frame({{-7}});
  // The tail stores the size minus one, so that 1 to 65536 fit: 8 bits for code 6, 16 bits for
  // code 7.
  one.blocksize_code = 6;  // tail value 0
  one.sample_number = true;
  FrameSpec big;
  big.samples = {Signal(65536, 12345)};
  big.subframes = {test::constant_subframe()};
  big.blocksize_code = 7;  // tail value 0xFFFF
  big.sample_number = true;
  // With sample numbering this is the first sample of the frame, which is 1 because the frame
  // before it holds a single sample.
  big.number = 1;
  stream.frame(one).frame(big);
  const auto run = decode(stream.bytes());
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[0].frame.header.blocksize, 1u);
  EXPECT_EQ(run.frames[0].channels[0], Signal{-7});
  EXPECT_EQ(run.frames[1].frame.header.blocksize, 65536u);
  EXPECT_EQ(run.frames[1].frame.header.number, 1u);
  EXPECT_EQ(run.frames[1].channels[0], Signal(65536, 12345));
  EXPECT_EQ(run.samples_decoded, 65537u);
}

TEST(FrameHeader, SampleRatesFromCodesAndTails) {
  // STREAMINFO says 44100, which is not in this list, so a rate taken from there would fail. 88200
  // and 655350 do not fit 16 bits in Hz; in tens of Hz they are 8820 and 65535, the latter being
  // the largest 16-bit value.
  const std::uint32_t rates[] = {8000, 96000, 192000, 11025, 88200, 655350};
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(16, 1, 16, 44100, 0), true);
  for (std::uint32_t f = 0; f < std::size(rates); ++f) {
    FrameSpec frame = verbatim_frame({test::test_signal(16, 16, f)});
    frame.sample_rate = rates[f];
    frame.number = f;
    stream.frame(frame);
  }
  const auto run = decode(stream.bytes());
  ASSERT_EQ(run.frames.size(), std::size(rates));
  for (std::size_t f = 0; f < std::size(rates); ++f) EXPECT_EQ(run.frames[f].frame.header.sample_rate, rates[f]);
}

TEST(FrameHeader, CodesZeroTakeSizeRateAndWidthFromStreamInfo) {
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(300, 1, 10, 12345, 300), true);
  // The samples are still packed 10 bits wide. Only the header code is zeroed below, so the reader
  // must learn the width from STREAMINFO to find the frame's end.
  FrameSpec frame = verbatim_frame({test::test_signal(300, 10, 5)}, 10);
  frame.blocksize_code = 0;
  frame.sample_rate_code = 0;
  frame.sample_size_code = 0;
  stream.frame(frame);
  const auto run = decode(stream.bytes());
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.frames[0].frame.header.blocksize, 300u);
  EXPECT_EQ(run.frames[0].frame.header.sample_rate, 12345u);
  EXPECT_EQ(run.frames[0].frame.header.bits_per_sample, 10u);
  EXPECT_EQ(run.frames[0].channels, frame.samples);
}

TEST(FrameHeader, CodeZeroWithStreamInfoBlockSizeZeroIsUnparseable) {
  // Such a STREAMINFO gives no size to take: the frame would hold no samples at all.
  StreamInfo info = test::stream_info_for(16, 1, 16, 44100, 0);
  info.min_blocksize = info.max_blocksize = 0;
  StreamBuilder stream;
  stream.marker().stream_info(info, true);
  FrameSpec frame = verbatim_frame({test::test_signal(16, 16, 5)});
  frame.blocksize_code = 0;
  stream.frame(frame);
  const auto run = decode(stream.bytes());
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::UNPARSEABLE_STREAM);
  EXPECT_TRUE(run.frames.empty());
}

// No marker and no STREAMINFO are written, so the stream starts with a frame header, and size,
// rate and width must all come from the headers.
TEST(FrameHeader, StreamWithoutMetadataDecodesFromExplicitHeaders) {
  StreamBuilder stream;
  std::vector<Signal> expected(2);
  for (unsigned f = 0; f < 3; ++f) {
    FrameSpec frame = verbatim_frame({test::test_signal(192, 16, f), test::test_signal(192, 16, f + 9)});
    frame.number = f;
    stream.frame(frame);
    for (unsigned c = 0; c < 2; ++c)
      expected[c].insert(expected[c].end(), frame.samples[c].begin(), frame.samples[c].end());
  }
  const auto run = decode(stream.bytes());
  EXPECT_TRUE(run.result);
  EXPECT_TRUE(run.errors.empty());
  EXPECT_TRUE(run.metadata.empty());
  EXPECT_EQ(run.joined(), expected);
  ASSERT_EQ(run.frames.size(), 3u);
  // The frame number is turned into a sample number with the size from the frame headers: 2 * 192
  // = 384.
  EXPECT_EQ(run.frames[2].frame.header.number, 2u * 192);
}

TEST(FrameHeader, WithoutStreamInfoATailSizeUsesTheLastDirectSize) {
  StreamBuilder stream;
  FrameSpec first = verbatim_frame({test::test_signal(256, 16, 1)});
  FrameSpec second = verbatim_frame({test::test_signal(100, 16, 2)});
  second.number = 1;  // first sample 1 * 256, the size remembered from the first frame
  stream.frame(first).frame(second);
  const auto run = decode(stream.bytes());
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[1].frame.header.number, 256u);
  EXPECT_EQ(run.frames[1].channels, second.samples);

  // Alone, the same frame has number 1 and only a tail size of 100, with no earlier direct size to
  // multiply by, so its first sample cannot be worked out.
  StreamBuilder lone;
  lone.frame(second);
  const auto unparseable = decode(lone.bytes());
  EXPECT_FALSE(unparseable.result);
  EXPECT_EQ(unparseable.state, StreamDecoderState::UNPARSEABLE_STREAM);
}

TEST(FrameHeader, DependingOnStreamInfoWithoutOneIsUnparseable) {
  for (const char* field : {"blocksize", "rate", "size"}) {
    FrameSpec frame = verbatim_frame({test::test_signal(256, 16, 1)});
    // Compares through std::string because == on two char pointers would compare addresses. Each
    // pass zeroes one code, so each missing value is shown to be fatal on its own.
    if (field == std::string("blocksize")) frame.blocksize_code = 0;
    if (field == std::string("rate")) frame.sample_rate_code = 0;
    if (field == std::string("size")) frame.sample_size_code = 0;
    const auto run = decode(StreamBuilder().frame(frame).bytes());
    EXPECT_FALSE(run.result) << field;
    EXPECT_EQ(run.state, StreamDecoderState::UNPARSEABLE_STREAM) << field;
    EXPECT_TRUE(run.frames.empty()) << field;
  }
}

// ---- frames the reader rejects or repairs ----

StreamBuilder one_frame_stream(const FrameSpec& frame, std::uint64_t total = 0) {
  // Derives STREAMINFO from the frame, which needs at least one channel in samples. The builder is
  // returned rather than the bytes, so that callers can append further frames. A total of 0 means
  // an unknown length.
  StreamBuilder stream;
  const auto blocksize = static_cast<std::uint32_t>(frame.samples[0].size());
  stream.marker().stream_info(
      test::stream_info_for(blocksize, unsigned(frame.samples.size()), frame.bits_per_sample, 44100, total), true);
  stream.frame(frame);
  return stream;
}

TEST(FrameChecks, FooterMismatchDeliversSilenceThatStillCounts) {
  FrameSpec broken = verbatim_frame({test::test_signal(1024, 16, 1), test::test_signal(1024, 16, 2)});
  broken.break_footer_crc = true;
  FrameSpec good = verbatim_frame({test::test_signal(1024, 16, 3), test::test_signal(1024, 16, 4)});
  good.number = 1;
  StreamBuilder stream = one_frame_stream(broken, 2048);
  stream.frame(good);
  const auto run = decode(stream.bytes());
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::FRAME_CRC_MISMATCH});
  ASSERT_EQ(run.frames.size(), 2u);
  // The silence has the length of the damaged block, 1024 samples in both channels, so the good
  // frame keeps its place in the output.
  EXPECT_EQ(run.frames[0].channels, (std::vector<Signal>{Signal(1024, 0), Signal(1024, 0)}));
  EXPECT_EQ(run.frames[1].channels, good.samples);
  EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM);
}

TEST(FrameChecks, ReservedCodesAreFatalOnlyUnderAGoodHeaderCrc) {
  struct Reserved {
    const char* name;
    std::function<void(FrameSpec&)> apply;
  };
  const std::vector<Reserved> reserved = {
      {"reserved bits", [](FrameSpec& f) { f.reserved_bits = 1; }},
      {"rate code 1", [](FrameSpec& f) { f.sample_rate_code = 1; }},
      {"size code 3", [](FrameSpec& f) { f.sample_size_code = 3; }},
      {"size code 7", [](FrameSpec& f) { f.sample_size_code = 7; }},
  };
  for (const auto& r : reserved) {
    FrameSpec frame = verbatim_frame({test::ramp(256, 1000)});
    r.apply(frame);
    const auto fatal = decode(one_frame_stream(frame).bytes());
    EXPECT_FALSE(fatal.result) << r.name;
    EXPECT_EQ(fatal.state, StreamDecoderState::UNPARSEABLE_STREAM) << r.name;
    EXPECT_TRUE(fatal.errors.empty()) << r.name;

    // The same reserved code under a failing header CRC counts as damage or a chance sync pattern:
    // the reader reports it, searches on and must find the good frame.
    frame.break_header_crc = true;
    FrameSpec good = verbatim_frame({test::ramp(256, 3000)});
    good.number = 1;
    const auto skipped = decode(one_frame_stream(frame).frame(good).bytes());
    EXPECT_TRUE(skipped.result) << r.name;
    // The exact count relies on the skipped payload holding nothing that reads as a second bad
    // header, which matters when changing the samples.
    EXPECT_EQ(skipped.count(StreamDecoderErrorStatus::BAD_HEADER), 1u) << r.name;
    ASSERT_EQ(skipped.frames.size(), 1u) << r.name;
    EXPECT_EQ(skipped.frames[0].channels, good.samples) << r.name;
  }
}

TEST(FrameChecks, ReservedChannelAssignmentIsUnparseable) {
  FrameSpec frame = verbatim_frame({test::test_signal(256, 16, 1), test::test_signal(256, 16, 2)});
  // In FLAC the channel codes 8 to 10 are the three stereo modes, which makes 11 the first
  // reserved one.
  frame.assignment = static_cast<ChannelAssignment>(4);  // channel code 11
  const auto run = decode(one_frame_stream(frame).bytes());
  EXPECT_EQ(run.state, StreamDecoderState::UNPARSEABLE_STREAM);
}

TEST(FrameChecks, VariableBlocksizeStreamNeedsATailSize) {
  StreamInfo info = test::stream_info_for(192, 1, 16, 44100, 0);
  // Minimum 192 and maximum 4096 declare variable sizes. The frame's own size of 192 is within
  // that range; it is refused because it comes from a direct code and not from a tail.
  info.max_blocksize = 4096;
  FrameSpec frame = verbatim_frame({test::test_signal(192, 16, 1)});  // code 1
  frame.sample_number = true;
  const auto run = decode(StreamBuilder().marker().stream_info(info, true).frame(frame).bytes());
  EXPECT_EQ(run.state, StreamDecoderState::UNPARSEABLE_STREAM);
  EXPECT_TRUE(run.frames.empty());
}

TEST(FrameChecks, NonzeroPaddingIsReportedButTheFrameIsDelivered) {
  FrameSpec frame;
  frame.samples = {test::test_signal(100, 16, 3)};
  // A verbatim subframe of 16-bit samples would end on a byte boundary and leave no padding to
  // spoil. The Rice-coded residual ends at a bit position that depends on the signal, so other
  // samples could also leave no padding bits.
  frame.subframes = {test::fixed_subframe(2)};
  frame.padding_value = 0x5;
  const auto stream = one_frame_stream(frame);
  const auto run = decode(stream.bytes());
  EXPECT_EQ(run.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::LOST_SYNC});
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.frames[0].channels, frame.samples);
}

TEST(FrameChecks, RateCodeFifteenAndThePaddingBitAreBadHeaders) {
  for (const int variant : {0, 1}) {
    FrameSpec frame = verbatim_frame({test::ramp(256, 1000)});
    if (variant == 0) frame.sample_rate_code = 15;
    Bytes bytes = one_frame_stream(frame).bytes();
    // The offset 42 is 4 bytes of marker, 4 of block header and 34 of STREAMINFO. The bit is set
    // after the frame was built, so the header CRC in the stream no longer matches the header
    // either.
    if (variant == 1) bytes[42 + 3] |= 0x01;  // after marker and STREAMINFO: raw header byte 3
    const auto run = decode(bytes);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.errors.front(), StreamDecoderErrorStatus::BAD_HEADER);
    EXPECT_TRUE(run.frames.empty());
  }
}

TEST(FrameChecks, WriteAbortStopsInReadFrame) {
  FrameSpec frame = verbatim_frame({test::test_signal(256, 16, 1)});
  DecodeOptions options;
  options.write_status = StreamDecoderWriteStatus::ABORT;
  const auto run = decode(one_frame_stream(frame).bytes(), options);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::READ_FRAME);
  // The frame did reach the write callback once; its ABORT answer is what ends decoding, and the
  // state stays where the reader was.
  EXPECT_EQ(run.frames.size(), 1u);
}

TEST(FrameChecks, SkipParsesAndChecksWithoutDelivering) {
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(1024, 1, 16, 44100, 0), true);
  for (unsigned f = 0; f < 4; ++f) {
    FrameSpec frame;
    frame.samples = {test::test_signal(1024, 16, f)};
    frame.subframes = {test::fixed_subframe(2, 2)};
    frame.number = f;
    // Only the third frame gets a wrong footer, which shows that skipping still checks the CRC and
    // carries on with the fourth.
    frame.break_footer_crc = f == 2;
    stream.frame(frame);
  }
  DecodeOptions options;
  options.drive = DecodeOptions::Drive::SKIP_FRAMES;
  const auto run = decode(stream.bytes(), options);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM);
  EXPECT_TRUE(run.frames.empty());
  EXPECT_EQ(run.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::FRAME_CRC_MISMATCH});
  // All four frames count, 4 * 1024, including the one with the bad footer, although none was
  // delivered.
  EXPECT_EQ(run.samples_decoded, 4096u);
}

}  // namespace
}  // namespace velk
