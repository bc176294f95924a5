// The prediction arithmetic: FIXED order estimate, autocorrelation, Levinson-Durbin,
// coefficient quantisation, bit estimates, LPC order choice and the width choice.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "encoder/bit_estimates.h"
#include "encoder/fixed.h"
#include "encoder/lpc.h"
#include "encoder/prediction_slots.h"
#include "encoder/subframe_search.h"
#include "format/bit_math.h"

namespace velk {
namespace {

struct FixedCase {
  std::vector<std::int32_t> signal;  // 4 samples of history, then the block
  unsigned order;
};

class FixedBestOrder : public ::testing::TestWithParam<FixedBestOrderFn> {};

TEST_P(FixedBestOrder, PicksTheSmallestSumWithTiesToTheHigherOrder) {
  const std::vector<FixedCase> cases = {
      {{0, 0, 0, 0, -2, -1, 0}, 0},                  // sums 3 4 5 10 17
      {{0, 0, 0, 0, -2, -2, 0}, 1},                  // sums 4 4 6 6 12: 0 and 1 tie
      {{0, 0, 0, 0, -2, -2, -2}, 1},                 // sums 6 2 4 8 14
      {{0, 0, 0, 0, -1, -2, -2}, 2},                 // sums 5 2 2 3 3: 1 and 2 tie
      {{0, 0, 0, 0, 0, 0, 5}, 4},                    // every sum 5
      {{7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 4},           // constant with matching history
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 4},  // ramp with matching history
      {{0, 0, 0, 0, 0, 0, 0, 0}, 4},
  };
  for (const auto& c : cases) {
    std::array<Real, 5> bits{};
    EXPECT_EQ(GetParam()(c.signal, bits), c.order) << "signal of " << c.signal.size() << " samples";
  }
}

TEST_P(FixedBestOrder, EstimatesBitsPerSampleForEveryOrder) {
  // Sums 3 4 5 10 17 over 3 samples: log2(ln2 * sum / 3).
  std::array<Real, 5> bits{};
  GetParam()(std::vector<std::int32_t>{0, 0, 0, 0, -2, -1, 0}, bits);
  EXPECT_EQ(bits[0], -0.528766393661499f);
  EXPECT_EQ(bits[1], -0.11372887343168259f);
  EXPECT_EQ(bits[2], 0.20819921791553497f);
  EXPECT_EQ(bits[3], 1.2081992626190186f);
  EXPECT_EQ(bits[4], 1.9737340211868286f);

  // A constant block: only order 0 has a residual; the others estimate exactly 0.
  GetParam()(std::vector<std::int32_t>(14, 7), bits);
  EXPECT_EQ(bits[0], 2.2785885334014893f);
  for (unsigned k = 1; k <= 4; ++k) EXPECT_EQ(bits[k], 0.0f) << k;

  // A ramp rising by 5 leaves residuals only at orders 0 and 1.
  std::vector<std::int32_t> ramp(20);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 5 * static_cast<std::int32_t>(i);
  GetParam()(ramp, bits);
  EXPECT_NEAR(bits[1], std::log2(5 * kLn2), 1e-6);
  for (unsigned k = 2; k <= 4; ++k) EXPECT_EQ(bits[k], 0.0f) << k;
}

INSTANTIATE_TEST_SUITE_P(BothSums, FixedBestOrder, ::testing::Values(fixed_best_order, fixed_best_order_wide));

TEST(FixedBestOrderWide, KeepsSumsThatWrapInThirtyTwoBits) {
  // Full-scale 25-bit alternation: the order-0 sum alone passes 2^32 over 300 samples.
  std::vector<std::int32_t> signal(304);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = (i & 1) ? -(1 << 24) : (1 << 24) - 1;
  std::array<Real, 5> bits{};
  EXPECT_EQ(fixed_best_order_wide(signal, bits), 0u);
  EXPECT_NEAR(bits[0], std::log2(kLn2 * 16777216.0), 1e-5);
}

TEST(Autocorrelate, SumsProductsOverEveryLag) {
  const std::vector<Real> data = {1, 2, 3, 4};
  std::array<Real, 3> autoc{};
  autocorrelate(data, 3, autoc);
  EXPECT_EQ(autoc, (std::array<Real, 3>{30, 20, 11}));

  // As many lags as samples: the last lags see fewer products.
  std::array<Real, 4> full{};
  autocorrelate(data, 4, full);
  EXPECT_EQ(full, (std::array<Real, 4>{30, 20, 11, 4}));
}

// The sums as defined: by sample, lags inside, each addition done in double precision and
// rounded to a real as it is stored.
std::vector<Real> plain_autocorrelation(const std::vector<Real>& data, unsigned lags) {
  std::vector<Real> sums(lags, 0.0f);
  for (std::size_t sample = 0; sample < data.size(); ++sample)
    for (std::size_t c = 0; c < lags && sample + c < data.size(); ++c)
      sums[c] = static_cast<Real>(sums[c] + static_cast<double>(data[sample]) * data[sample + c]);
  return sums;
}

// The vector forms hold the sums in registers, several lags and two or four signals at a time; every
// lag count, lengths around the register widths and values whose sums round (24 and 25 bits)
// must give the plain loop's bits exactly.
TEST(Autocorrelate, EveryFormGivesThePlainLoopsBits) {
  std::mt19937 rng(5);
  for (const unsigned bits : {8u, 16u, 25u}) {
    for (const std::size_t length : {1u, 2u, 3u, 7u, 33u, 34u, 35u, 100u, 4608u}) {
      std::vector<Real> first(length), second(length);
      for (std::size_t i = 0; i < length; ++i) {
        first[i] = static_cast<Real>(static_cast<std::int32_t>(rng() >> (32 - bits)) - (1 << (bits - 1)));
        second[i] = static_cast<Real>(static_cast<std::int32_t>(rng() >> (32 - bits)) - (1 << (bits - 1)));
      }
      const std::vector<double> first_wide(first.begin(), first.end()), second_wide(second.begin(), second.end());
      for (unsigned lags = 1; lags <= kMaxLpcOrder + 1; ++lags) {
        const auto expected_first = plain_autocorrelation(first, lags);
        const auto expected_second = plain_autocorrelation(second, lags);
        std::vector<Real> got(lags), got_wide(lags), pair_first(lags), pair_second(lags);
        autocorrelate(first, lags, got);
        autocorrelate_widened(first_wide, lags, got_wide);
        autocorrelate_widened_pair(first_wide, second_wide, lags, pair_first, pair_second);
        const auto where = [&] {
          return std::to_string(bits) + " bits, length " + std::to_string(length) + ", lags " + std::to_string(lags);
        };
        ASSERT_EQ(got, expected_first) << where();
        ASSERT_EQ(got_wide, expected_first) << where();
        ASSERT_EQ(pair_first, expected_first) << where();
        ASSERT_EQ(pair_second, expected_second) << where();
        // Four at once, where the processor has the instructions for it.
        std::array<std::vector<Real>, 4> four;
        for (auto& sums : four) sums.assign(lags, -1.0f);
        const std::array<std::span<const double>, 4> signals = {first_wide, second_wide, second_wide, first_wide};
        const std::array<std::span<Real>, 4> outputs = {four[0], four[1], four[2], four[3]};
        if (autocorrelate_widened_four(signals, lags, outputs)) {
          ASSERT_EQ(four[0], expected_first) << where();
          ASSERT_EQ(four[1], expected_second) << where();
          ASSERT_EQ(four[2], expected_second) << where();
          ASSERT_EQ(four[3], expected_first) << where();
        }
      }
    }
  }
}

TEST(Autocorrelate, RoundsEachSumToSinglePrecisionAsItIsStored) {
  // 2^24 + 1 + 1: held in double the sum would be 16777218, but every partial sum is stored
  // as a real and 16777217 rounds back down to 2^24.
  const std::vector<Real> data = {4096, 1, 1};
  std::array<Real, 2> autoc{};
  autocorrelate(data, 2, autoc);
  EXPECT_EQ(autoc[0], 16777216.0f);
  EXPECT_EQ(autoc[1], 4097.0f);
}

TEST(LevinsonDurbin, GivesThePredictorsAndErrorsOfEveryOrder) {
  LpCoefficients lp{};
  std::array<double, 2> error{};

  // A first-order process: the second reflection coefficient is 0.
  levinson_durbin(std::vector<Real>{1.0f, 0.5f, 0.25f}, 2, lp, error);
  EXPECT_EQ(lp[0][0], 0.5f);
  EXPECT_EQ(lp[1][0], 0.5f);
  EXPECT_EQ(lp[1][1], 0.0f);
  EXPECT_DOUBLE_EQ(error[0], 0.75);
  EXPECT_DOUBLE_EQ(error[1], 0.75);

  // R = 2, 1, 0: the normal equations give 2/3 and -1/3 with error 4/3.
  levinson_durbin(std::vector<Real>{2.0f, 1.0f, 0.0f}, 2, lp, error);
  EXPECT_EQ(lp[0][0], 0.5f);
  EXPECT_FLOAT_EQ(lp[1][0], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(lp[1][1], -1.0f / 3.0f);
  EXPECT_DOUBLE_EQ(error[0], 1.5);
  EXPECT_DOUBLE_EQ(error[1], 4.0 / 3.0);
}

struct QuantizeCase {
  std::vector<Real> coefficients;
  unsigned precision;
  QuantizeResult result;
  int shift;                      // checked on OK
  std::vector<std::int32_t> qlp;  // checked on OK
};

TEST(QuantizeLpc, ChoosesTheShiftFromTheLargestCoefficientAndTruncatesDown) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<QuantizeCase> cases = {
      {{0.5f}, 12, QuantizeResult::OK, 11, {1024}},
      {{0.999f}, 5, QuantizeResult::OK, 4, {15}},  // floor(15.984) is qmax exactly
      {{-1.0f}, 5, QuantizeResult::OK, 3, {-8}},
      {{-0.3f}, 5, QuantizeResult::OK, 5, {-10}},            // floor, not truncation towards zero
      {{0.3f}, 15, QuantizeResult::OK, 15, {9830}},          // the largest shift
      {{-9.5f, 3.25f}, 5, QuantizeResult::OK, 0, {-10, 3}},  // the smallest shift
      {{0.0f, 0.25f, 0.0f}, 8, QuantizeResult::OK, 8, {0, 64, 0}},
      {{0.0f, 0.0f}, 12, QuantizeResult::ALL_ZERO, 0, {}},
      {{1e-6f}, 15, QuantizeResult::SHIFT_OUT_OF_RANGE, 0, {}},  // needs a shift of 33
      // Needs a shift of -1, which the residual and restore routines cannot apply.
      {{20.0f}, 5, QuantizeResult::SHIFT_OUT_OF_RANGE, 0, {}},
      {{-40.0f, 1.0f}, 6, QuantizeResult::SHIFT_OUT_OF_RANGE, 0, {}},
      // Coefficients of a broken recursion are dropped, not looped over.
      {{inf, 0.5f}, 12, QuantizeResult::SHIFT_OUT_OF_RANGE, 0, {}},
      {{nan, 0.5f}, 12, QuantizeResult::SHIFT_OUT_OF_RANGE, 0, {}},
  };
  for (const auto& c : cases) {
    std::array<std::int32_t, kMaxLpcOrder> qlp{};
    int shift = -99;
    const auto result = quantize_lpc(c.coefficients, c.precision, qlp, shift);
    ASSERT_EQ(result, c.result) << "first coefficient " << c.coefficients[0] << ", precision " << c.precision;
    if (result != QuantizeResult::OK) continue;
    EXPECT_EQ(shift, c.shift) << c.coefficients[0];
    EXPECT_EQ(std::vector<std::int32_t>(qlp.begin(), qlp.begin() + static_cast<std::ptrdiff_t>(c.qlp.size())), c.qlp);
  }
}

TEST(ExpectedResidualBits, FollowsTheErrorAndClampsAtZero) {
  EXPECT_EQ(expected_residual_bits(0.0, 100), 0.0);
  EXPECT_EQ(expected_residual_bits(-1e-9, 100), 1e32);
  EXPECT_EQ(expected_residual_bits(1e-9, 100), 0.0);  // a negative estimate becomes 0
  // scale * error = 16 gives half of log2(16).
  EXPECT_NEAR(expected_residual_bits(16.0 / kLpcErrorScaleNumerator, 1), 2.0, 1e-12);
  EXPECT_NEAR(expected_residual_bits(4096.0 * 4 / kLpcErrorScaleNumerator, 4), 6.0, 1e-12);
  EXPECT_EQ(expected_residual_bits_scaled(16.0, lpc_error_scale(1)), expected_residual_bits(16.0, 1));
}

TEST(BestLpcOrder, TakesAStrictlyCheaperOrderAndKeepsTheLowerOnTies) {
  const double big = 1e6 / kLpcErrorScaleNumerator;
  // Orders 1 and 2 both estimate 0 bits and warm-up costs nothing: the tie keeps order 1.
  EXPECT_EQ(best_lpc_order(std::vector<double>{0.0, 0.0}, 100, 0), 1u);
  // Order 2 saves residual bits and its warm-up is free.
  EXPECT_EQ(best_lpc_order(std::vector<double>{big, 0.0}, 100, 0), 2u);
  // Order 1 costs about 664 bits, order 2 about 559 plus one warm-up sample, order 3 about 553
  // plus two: with 16-bit warm-up order 2 wins; with warm-up as dear as order 1's residual,
  // order 1 stays.
  EXPECT_EQ(best_lpc_order(std::vector<double>{big, big / 4, big / 4}, 100, 16), 2u);
  const double order1_bits = expected_residual_bits(big, 100) * 100;
  EXPECT_EQ(best_lpc_order(std::vector<double>{big, big / 4}, 100, static_cast<unsigned>(order1_bits)), 1u);
  // A negative error (rounding) is never chosen.
  EXPECT_EQ(best_lpc_order(std::vector<double>{big, -1.0}, 100, 0), 1u);
}

TEST(PredictionSlots, ChooseSixtyFourBitsOnlyWhereThirtyTwoCouldOverflow) {
  EXPECT_EQ(lpc_residual_width(16, 12, 8), LpcResidualWidth::NARROW);  // 16 + 12 + 3 = 31
  EXPECT_EQ(lpc_residual_width(16, 15, 2), LpcResidualWidth::NARROW);  // 32 exactly
  EXPECT_EQ(lpc_residual_width(17, 12, 8), LpcResidualWidth::PLAIN);   // 32: still 32-bit
  EXPECT_EQ(lpc_residual_width(24, 5, 1), LpcResidualWidth::PLAIN);
  EXPECT_EQ(lpc_residual_width(24, 15, 8), LpcResidualWidth::WIDE);   // 42
  EXPECT_EQ(lpc_residual_width(17, 12, 16), LpcResidualWidth::WIDE);  // 33

  CpuInfo cpu{7, true};
  detect_cpu(cpu);
  EXPECT_EQ(cpu.type, 0u);
  EXPECT_FALSE(cpu.use_special_routines);

  EXPECT_FALSE(use_wide_by_block(16, 4096));   // 16 + 12 + 1 = 29
  EXPECT_FALSE(use_wide_by_block(16, 16383));  // 16 + 13 + 1 = 30
  EXPECT_TRUE(use_wide_by_block(16, 16384));   // 31
  EXPECT_TRUE(use_wide_by_block(24, 64));
  const auto narrow = make_encoder_prediction_slots(cpu, false);
  const auto wide = make_encoder_prediction_slots(cpu, true);
  EXPECT_EQ(narrow.fixed_best_order, &fixed_best_order);
  EXPECT_EQ(wide.fixed_best_order, &fixed_best_order_wide);
  EXPECT_EQ(lpc_residual_slot(narrow, LpcResidualWidth::WIDE), &lpc_residual_wide);
  EXPECT_EQ(lpc_residual_slot(narrow, LpcResidualWidth::PLAIN), &lpc_residual);
  EXPECT_EQ(lpc_residual_slot(narrow, LpcResidualWidth::NARROW), &lpc_residual);
}

TEST(LpcPrecisionRange, SearchTriesEveryPrecision) {
  SearchSettings search;
  search.qlp_coeff_precision = 12;
  EXPECT_EQ(lpc_precision_range(search).min, 12u);
  EXPECT_EQ(lpc_precision_range(search).max, 12u);
  search.qlp_coeff_precision_search = true;
  EXPECT_EQ(lpc_precision_range(search).min, 5u);
  EXPECT_EQ(lpc_precision_range(search).max, 15u);
}

TEST(RiceParameterFromEstimate, RoundsAddsOneAndCaps) {
  EXPECT_EQ(rice_parameter_from_estimate(-3.0), 1u);
  EXPECT_EQ(rice_parameter_from_estimate(0.0), 1u);
  EXPECT_EQ(rice_parameter_from_estimate(1.49), 2u);
  EXPECT_EQ(rice_parameter_from_estimate(1.5), 3u);
  EXPECT_EQ(rice_parameter_from_estimate(13.4), 14u);
  EXPECT_EQ(rice_parameter_from_estimate(13.6), 14u);
  EXPECT_EQ(rice_parameter_from_estimate(24.0), 14u);
}

TEST(BitMath, LogarithmsOfTheExtremes) {
  EXPECT_EQ(ilog2(0xFFFFFFFFu), 31u);
  EXPECT_EQ(ilog2_wide(0xFFFFFFFFFFFFFFFFull), 63u);
  EXPECT_EQ(ilog2_wide(std::uint64_t{1} << 40), 40u);
  EXPECT_EQ(silog2(std::numeric_limits<std::int32_t>::min()), 32u);
  EXPECT_EQ(silog2(std::numeric_limits<std::int32_t>::max()), 32u);
  EXPECT_EQ(silog2_wide(std::numeric_limits<std::int64_t>::min()), 64u);
  EXPECT_EQ(silog2_wide(-129), 9u);
}

}  // namespace
}  // namespace velk
