// The subframe search on the blocks that pin its behaviour: constant, zero, short and
// identical-stereo blocks, the disable flags, wasted bits and the adaptive stereo period.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encoder/frame_coding_support.h"
#include "encoder/signals.h"
#include "encoder/subframe_search.h"

namespace velk {
namespace {

using test::Channels;
using test::code_frame;
using test::decode;
using test::settings_for;

// The block is shifted in place and the shift is returned. In 4, 8, -12 the lowest set bits are
// bits 2, 3 and 2, so the shift is 2 and the signs survive it. A zero sample sets no limit, as in
// -8, 0, 16, which shifts by 3. A block of zeros has no set bit to stop at and must give 0.
TEST(RemoveWastedBits, ShiftsOutTheSharedLowZeros) {
  std::vector<std::int32_t> signal = {4, 8, -12};
  EXPECT_EQ(remove_wasted_bits(signal), 2u);
  EXPECT_EQ(signal, (std::vector<std::int32_t>{1, 2, -3}));

  std::vector<std::int32_t> zeros(5, 0);
  EXPECT_EQ(remove_wasted_bits(zeros), 0u);
  std::vector<std::int32_t> odd = {3, 6};
  EXPECT_EQ(remove_wasted_bits(odd), 0u);
  EXPECT_EQ(odd, (std::vector<std::int32_t>{3, 6}));
  std::vector<std::int32_t> negative = {-8, 0, 16};
  EXPECT_EQ(remove_wasted_bits(negative), 3u);
  EXPECT_EQ(negative, (std::vector<std::int32_t>{-1, 0, 2}));
}

// Codes one block of a single channel and returns the subframe chosen.
struct Coded {
  Subframe subframe;
  std::uint64_t bits = 0;
  test::DecodedFrame decoded;
};

// Each call starts a new FrameCoder, so no earlier block affects the choice. The frame is decoded
// and compared with the block here, which makes every call a round-trip test even where the caller
// drops the result. EXPECT is used because gtest's fatal ASSERT macros only work in functions that
// return void.
Coded code_mono(const std::vector<std::int32_t>& block, FrameCoderSettings settings, bool is_last = false) {
  FrameCoder coder;
  EXPECT_TRUE(coder.init(settings));
  const auto bytes = code_frame(coder, {block}, 0, static_cast<std::uint32_t>(block.size()), 0, is_last);
  Coded coded{coder.frame().subframes[0], coder.subframe_bits()[0], decode(bytes, settings.bits_per_sample)};
  EXPECT_EQ(coded.decoded.channels[0], block);
  return coded;
}

TEST(ChooseSubframe, ConstantBlockCodesAsConstantWithItsWastedBits) {
  const Coded coded = code_mono(std::vector<std::int32_t>(4096, 12), settings_for(1, 16, 4096));
  EXPECT_EQ(coded.subframe.type, SubframeType::CONSTANT);
  EXPECT_EQ(coded.subframe.wasted_bits, 2u);
  EXPECT_EQ(coded.subframe.constant.value, 3);
  // 12 is binary 1100: two bits are shifted out, 3 is stored, and it takes 16 - 2 = 14 bits after
  // 8 bits of header. The count adds nothing for the wasted bits themselves.
  EXPECT_EQ(coded.bits, 8u + 14);
}

TEST(ChooseSubframe, ZeroBlockCodesAsConstantWithoutWastedBits) {
  const Coded coded = code_mono(std::vector<std::int32_t>(4096, 0), settings_for(1, 16, 4096));
  EXPECT_EQ(coded.subframe.type, SubframeType::CONSTANT);
  EXPECT_EQ(coded.subframe.wasted_bits, 0u);
  // Zeros report no wasted bits, so the constant keeps its full 16 bits and costs two more than
  // the block of 12s.
  EXPECT_EQ(coded.bits, 8u + 16);
}

TEST(ChooseSubframe, ConstantDisabledFallsToAPredictor) {
  auto settings = settings_for(1, 16, 4096);
  settings.search.disable_constant_subframes = true;
  const Coded coded = code_mono(std::vector<std::int32_t>(4096, 13), settings);
  // Either predictor type is accepted; which of them wins is not pinned.
  EXPECT_NE(coded.subframe.type, SubframeType::CONSTANT);
  EXPECT_NE(coded.subframe.type, SubframeType::VERBATIM);
}

TEST(ChooseSubframe, BlocksOfFewerThanFourSamplesAreVerbatim) {
  auto settings = settings_for(1, 16, 1152);
  settings.search.disable_verbatim_subframes = true;  // a short block still has its baseline
  // As a constant these samples would cost 8 + 16 = 24 bits, yet they go out verbatim at 56: the
  // length decides before cost does. Being shorter than the block size of 1152, the block is coded
  // as the last frame.
  const Coded coded = code_mono({5, 5, 5}, settings, true);
  EXPECT_EQ(coded.subframe.type, SubframeType::VERBATIM);
  EXPECT_EQ(coded.bits, 8u + 3 * 16);
}

TEST(ChooseSubframe, FallsBackToVerbatimWhenEveryCandidateIsOff) {
  auto settings = settings_for(1, 16, 1152);
  settings.search.disable_verbatim_subframes = true;
  settings.search.disable_constant_subframes = true;
  settings.search.disable_fixed_subframes = true;
  // All zeros: no constant, no FIXED, and LPC stops on a zero autocorrelation.
  const Coded coded = code_mono(std::vector<std::int32_t>(1152, 0), settings);
  EXPECT_EQ(coded.subframe.type, SubframeType::VERBATIM);
  // That is 18440 bits: zeros have no wasted bits that could shorten the samples.
  EXPECT_EQ(coded.bits, 8u + 1152 * 16);
}

// The 0 passed to settings_for turns LPC off. With verbatim off too, the flag against FIXED is
// overridden, so a block that is not constant can still be coded. In the test above LPC is on, and
// there the same flag holds.
TEST(ChooseSubframe, FixedStaysAvailableWithoutLpcOrVerbatim) {
  auto settings = settings_for(1, 16, 1152, 0);
  settings.search.disable_verbatim_subframes = true;
  settings.search.disable_fixed_subframes = true;
  const Coded coded = code_mono(test::music(1152, 16, 4), settings);
  EXPECT_EQ(coded.subframe.type, SubframeType::FIXED);
}

TEST(ChooseSubframe, ResonanceCodesAsLpcAndDecodesExactly) {
  // A 16-bit channel always takes the 32-bit residual routine, a 24-bit one here the 64-bit
  // routine; either frame must decode to its input (checked by code_mono).
  for (unsigned bits : {16u, 20u, 24u}) {
    const Coded coded = code_mono(test::resonance(4096, bits, 5), settings_for(1, bits, 4096, 12));
    EXPECT_EQ(coded.subframe.type, SubframeType::LPC) << bits;
  }
}

TEST(ChooseSubframe, ExhaustiveSearchIsNeverWorseThanTheEstimate) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const auto block = test::music(2048, 16, seed);
    auto settings = settings_for(1, 16, 2048, 12);
    const Coded estimated = code_mono(block, settings);
    settings.search.exhaustive_model_search = true;
    const Coded exhaustive = code_mono(block, settings);
    // Equality is allowed, since the estimate may already have picked the cheapest model.
    EXPECT_LE(exhaustive.bits, estimated.bits) << seed;
    // The precision search tries other precisions than the configured one, so it need not
    // win; code_mono still checks that it decodes exactly.
    settings.search.qlp_coeff_precision_search = true;
    code_mono(block, settings);
  }
}

TEST(ChooseSubframe, TheLastFrameUsesPartitionOrderZero) {
  auto settings = settings_for(1, 16, 4096, 0);
  settings.min_partition_order = 2;
  const Coded full = code_mono(test::music(4096, 16, 2), settings);
  EXPECT_GE(full.decoded.partition_orders.at(0), 2u);
  const Coded last = code_mono(test::music(1000, 16, 2), settings, true);
  // 1000 samples would divide into the 4 partitions of order 2, 250 each, so the 0 comes from the
  // last-frame flag, which overrides min_partition_order, and not from the length.
  EXPECT_EQ(last.decoded.partition_orders.at(0), 0u);
}

TEST(StereoChoice, IdenticalChannelsTieToLeftSide) {
  auto settings = settings_for(2, 16, 4096);
  settings.mid_side = true;
  FrameCoder coder;
  ASSERT_TRUE(coder.init(settings));
  const Channels input = test::make_signal(test::SignalKind::IDENTICAL, 2, 4096, 16);
  const auto bytes = code_frame(coder, input, 0, 4096, 0, false);
  // Left, right and mid are the same signal here, so the three joint assignments cost the same and
  // the first of them wins.
  EXPECT_EQ(coder.frame().header.channel_assignment, ChannelAssignment::LEFT_SIDE);
  EXPECT_EQ(coder.frame().subframes[1].type, SubframeType::CONSTANT);  // the side of zeros
  // The difference of two 16-bit samples needs 17 bits, so the side's constant is one bit wider.
  EXPECT_EQ(coder.subframe_bits()[1], 8u + 17);
  EXPECT_EQ(decode(bytes, 16).channels, input);
}

TEST(StereoChoice, CheapestAssignmentTiesToTheEarlierOne) {
  EXPECT_EQ(cheapest_channel_assignment(10, 10, 10, 10), ChannelAssignment::INDEPENDENT);  // 20 20 20 20
  EXPECT_EQ(cheapest_channel_assignment(10, 10, 10, 9), ChannelAssignment::LEFT_SIDE);
  // The arguments are the costs of left, right, mid and side. The sums here are 21, 20, 19 and 19,
  // so right-side wins its tie with mid-side.
  EXPECT_EQ(cheapest_channel_assignment(11, 10, 10, 9), ChannelAssignment::RIGHT_SIDE);
  EXPECT_EQ(cheapest_channel_assignment(11, 11, 9, 9), ChannelAssignment::MID_SIDE);
  EXPECT_EQ(adaptive_mid_side_period(44100, 4608), 4u);  // 3.83 rounds up
  // The period is the number of blocks in 0.4 seconds, rounded: 8000 * 0.4 / 1152 is 2.78, giving
  // 3. With 65535 it is 0.05, which rounds to 0 and is raised to 1.
  EXPECT_EQ(adaptive_mid_side_period(8000, 1152), 3u);
  EXPECT_EQ(adaptive_mid_side_period(8000, 65535), 1u);  // at least 1
}

TEST(StereoChoice, AdaptiveModeComparesOnlyEveryPeriod) {
  // 8000 Hz and blocks of 1152: a period of 3 frames. Identical channels favour LEFT_SIDE;
  // a tone against silence favours INDEPENDENT.
  auto settings = settings_for(2, 16, 1152);
  settings.sample_rate = 8000;
  settings.mid_side = true;
  settings.adaptive_mid_side = true;
  FrameCoder coder;
  ASSERT_TRUE(coder.init(settings));
  const Channels identical = test::make_signal(test::SignalKind::IDENTICAL, 2, 1152, 16);
  // Against silence the side equals the left channel, so coding it saves nothing over INDEPENDENT,
  // which also wins a tie.
  const Channels apart = {test::music(1152, 16, 9), std::vector<std::int32_t>(1152, 0)};
  struct Step {
    const Channels* input;
    ChannelAssignment expected;
  };
  // Frames 0, 3 and 6 compare all the assignments. The two frames after each comparison only
  // repeat its kind: a joint winner is carried on as MID_SIDE, even for the input that would
  // favour INDEPENDENT, and an independent winner stays independent even for identical channels.
  // The order of the steps matters, as one coder keeps this state throughout.
  const Step steps[] = {
      {&identical, ChannelAssignment::LEFT_SIDE},   {&apart, ChannelAssignment::MID_SIDE},
      {&apart, ChannelAssignment::MID_SIDE},        {&apart, ChannelAssignment::INDEPENDENT},
      {&identical, ChannelAssignment::INDEPENDENT}, {&identical, ChannelAssignment::INDEPENDENT},
      {&identical, ChannelAssignment::LEFT_SIDE},
  };
  std::uint32_t number = 0;
  for (const Step& step : steps) {
    const auto bytes = code_frame(coder, *step.input, 0, 1152, number, false);
    EXPECT_EQ(coder.frame().header.channel_assignment, step.expected) << "frame " << number;
    const auto decoded = decode(bytes, 16);
    EXPECT_EQ(decoded.channels, *step.input) << "frame " << number;
    EXPECT_EQ(decoded.number, number);
    ++number;
  }
}

}  // namespace
}  // namespace velk
