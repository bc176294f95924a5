// The LPC analysis of the extra effort levels: the window shapes, the precise autocorrelation,
// the rounded quantisation, and where variable block sizes may split a block.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "encoder/analysis_windows.h"
#include "encoder/block_splitter.h"
#include "encoder/lpc.h"

namespace velk {
namespace {

std::vector<double> weights_of(const AnalysisWindow& window, std::size_t n) {
  std::vector<double> weights(n, -1.0);
  make_window(window, weights);
  return weights;
}

TEST(AnalysisWindows, ShapesTaperWhereTheySayAndNowhereElse) {
  const std::size_t n = 100;
  for (const double w : weights_of({WindowShape::RECTANGLE, 0, 1, 0}, n)) EXPECT_EQ(w, 1.0);

  // Tukey(0.5): 25 samples of cosine ramp at either end, rising strictly, mirrored, flat between.
  const auto tukey = weights_of({WindowShape::TUKEY, 0.5, 1, 0}, n);
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_GT(tukey[i], 0.0);
    EXPECT_LT(tukey[i], 1.0);
    if (i > 0) {
      EXPECT_GT(tukey[i], tukey[i - 1]);
    }
    EXPECT_EQ(tukey[i], tukey[n - 1 - i]);
  }
  for (std::size_t i = 25; i < 75; ++i) EXPECT_EQ(tukey[i], 1.0);

  // Part 1 of 3 covers samples 33 to 65; the punch-out of it is zero exactly there.
  const auto part = weights_of({WindowShape::PART, 0.5, 3, 1}, n);
  const auto punchout = weights_of({WindowShape::PUNCHOUT, 0.5, 3, 1}, n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool inside = i >= 33 && i < 66;
    EXPECT_EQ(part[i] > 0.0, inside) << i;
    EXPECT_EQ(punchout[i] > 0.0, !inside) << i;
    EXPECT_LE(part[i], 1.0);
    EXPECT_LE(punchout[i], 1.0);
  }
  EXPECT_EQ(part[49], 1.0);
  EXPECT_EQ(punchout[10], 1.0);
  // Too short to taper: a window of one sample is that sample.
  EXPECT_EQ(weights_of({WindowShape::TUKEY, 0.5, 1, 0}, 1), std::vector<double>{1.0});
}

TEST(AnalysisWindows, TheBankKeepsTheWeightsOfEachLengthMet) {
  const AnalysisWindow windows[] = {{WindowShape::TUKEY, 0.5, 1, 0}, {WindowShape::PART, 0.5, 2, 1}};
  WindowBank bank;
  for (const std::uint32_t n : {4608u, 2304u, 1152u, 576u, 999u, 4608u, 2304u}) {
    ASSERT_TRUE(bank.prepare(windows, n));
    for (std::size_t w = 0; w < 2; ++w) {
      const auto weights = bank.weights(w);
      EXPECT_EQ(std::vector<double>(weights.begin(), weights.end()), weights_of(windows[w], n));
    }
  }
}

// The sums as autocorrelate_precise defines them, computed here the plain way: four lanes by
// sample index modulo four, added up as (0 + 1) + (2 + 3).
std::vector<double> lane_sums(const std::vector<double>& x, unsigned lags) {
  std::vector<double> autoc(lags);
  for (unsigned c = 0; c < lags; ++c) {
    double lane[4] = {0, 0, 0, 0};
    for (std::size_t s = 0; s + c < x.size(); ++s) lane[s % 4] += x[s] * x[s + c];
    autoc[c] = (lane[0] + lane[1]) + (lane[2] + lane[3]);
  }
  return autoc;
}

TEST(AutocorrelatePrecise, GivesTheLaneSumsExactlyAtEveryLengthAndLagCount) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> sample(-(1 << 23), (1 << 23) - 1);
  for (const std::size_t n : {1u, 3u, 7u, 16u, 37u, 4608u}) {
    std::vector<double> x(n);
    for (auto& v : x) v = sample(random) * 0.75;
    for (const unsigned lags : {1u, 2u, 5u, 13u, 33u}) {
      std::vector<double> autoc(lags, -1.0);
      autocorrelate_precise(x, lags, autoc);
      EXPECT_EQ(autoc, lane_sums(x, lags)) << n << " samples, " << lags << " lags";
    }
  }
}

// Summing only where a window is not zero must give the very bits of the sums over the whole
// windowed block: parts that start off a multiple of four, punch-outs whose gap is shorter
// than the lags (taken as one range), negative samples whose zero products are -0.
TEST(AutocorrelatePrecise, SumsOverAWindowsSupportAreThoseOverTheWholeBlock) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> sample(-(1 << 23), (1 << 23) - 1);
  const AnalysisWindow windows[] = {{WindowShape::TUKEY, 0.5, 1, 0},    {WindowShape::PART, 0.5, 2, 1},
                                    {WindowShape::PART, 0.5, 3, 0},     {WindowShape::PART, 0.5, 3, 2},
                                    {WindowShape::PUNCHOUT, 0.5, 3, 1}, {WindowShape::PUNCHOUT, 0.5, 3, 2}};
  for (const std::uint32_t n : {16u, 37u, 190u, 4607u}) {
    std::vector<double> signal(n);
    for (auto& v : signal) v = sample(random);
    for (const AnalysisWindow& window : windows) {
      const auto weights = weights_of(window, n);
      std::vector<double> x(n);
      for (std::size_t i = 0; i < n; ++i) x[i] = signal[i] * weights[i];
      for (const unsigned lags : {1u, 6u, 13u, 33u}) {
        std::array<SampleRange, 2> ranges{};
        const std::size_t count = window_support(window, n, lags, ranges);
        // Every sample outside the ranges is zero in the windowed block.
        std::vector<bool> inside(n, false);
        for (std::size_t r = 0; r < count; ++r)
          for (std::uint32_t i = ranges[r].begin; i < ranges[r].end; ++i) inside[i] = true;
        for (std::size_t i = 0; i < n; ++i) {
          if (!inside[i]) {
            ASSERT_EQ(weights[i], 0.0) << i;
          }
        }
        std::vector<double> whole(lags), parts(lags, -1.0);
        autocorrelate_precise(x, lags, whole);
        // The samples outside the ranges are spoiled: they must not be read.
        std::vector<double> spoiled = x;
        for (std::size_t i = 0; i < n; ++i)
          if (!inside[i]) spoiled[i] = 1e300;
        autocorrelate_precise_ranges(spoiled, std::span(ranges).first(count), lags, parts);
        for (unsigned c = 0; c < lags; ++c)
          EXPECT_EQ(std::bit_cast<std::uint64_t>(parts[c]), std::bit_cast<std::uint64_t>(whole[c]))
              << n << " samples, window " << static_cast<unsigned>(window.shape) << "/" << window.part << ", lag " << c
              << " of " << lags;
      }
    }
  }
}

TEST(AutocorrelatePrecise, HoldsWhatSinglePrecisionSumsLose) {
  // 24-bit values: the products need more than a real's 24 bits of mantissa.
  std::vector<double> x(4608);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>((i * 7919) % 16777216) - 8388608.0;
  std::vector<double> precise(3);
  autocorrelate_precise(x, 3, precise);
  std::vector<Real> reals(x.begin(), x.end()), rounded(3);
  autocorrelate(reals, 3, rounded);
  long double energy = 0;
  for (const double v : x) energy += static_cast<long double>(v) * v;
  for (unsigned c = 0; c < 3; ++c) {
    long double exact = 0;
    for (std::size_t s = 0; s + c < x.size(); ++s) exact += static_cast<long double>(x[s]) * x[s + c];
    EXPECT_LT(std::fabs(static_cast<double>((precise[c] - exact) / energy)), 1e-13) << c;
    EXPECT_GT(std::fabs(static_cast<double>((rounded[c] - exact) / energy)), 1e-9) << c;
  }
}

TEST(QuantizeLpcRounded, RoundsCarryingTheErrorAndHoldsThePrecision) {
  std::vector<std::int32_t> q(3);
  int shift = 0;
  // 0.75 has exponent 0: shift 11 at precision 12. 0.75 * 2048 = 1536 exactly; 0.3 * 2048 =
  // 614.4 rounds to 614, and its 0.4 carries into the next: -0.1 * 2048 + 0.4 = -204.4 -> -204.
  const std::vector<Real> coefficients = {0.75f, 0.3f, -0.1f};
  ASSERT_EQ(quantize_lpc_rounded(coefficients, 12, q, shift), QuantizeResult::OK);
  EXPECT_EQ(shift, 11);
  EXPECT_EQ(q, (std::vector<std::int32_t>{1536, 614, -204}));
  // Just below 1 rounds up to 2^p, one past the largest value: held at 2^p - 1.
  const std::vector<Real> near_one = {0.99999f};
  ASSERT_EQ(quantize_lpc_rounded(near_one, 5, q, shift), QuantizeResult::OK);
  EXPECT_EQ(shift, 4);
  EXPECT_EQ(q[0], 15);
  // Tiny coefficients take the largest shift there is rather than failing.
  const std::vector<Real> tiny = {1e-9f};
  ASSERT_EQ(quantize_lpc_rounded(tiny, 15, q, shift), QuantizeResult::OK);
  EXPECT_EQ(shift, kMaxQlpShift);
  EXPECT_EQ(q[0], 0);
  const std::vector<Real> zeros = {0.0f, 0.0f};
  EXPECT_EQ(quantize_lpc_rounded(zeros, 12, q, shift), QuantizeResult::ALL_ZERO);
  const std::vector<Real> huge = {1e9f};
  EXPECT_EQ(quantize_lpc_rounded(huge, 12, q, shift), QuantizeResult::SHIFT_OUT_OF_RANGE);
  const std::vector<Real> not_a_number = {0.5f, std::nanf("")};
  EXPECT_EQ(quantize_lpc_rounded(not_a_number, 12, q, shift), QuantizeResult::SHIFT_OUT_OF_RANGE);
}

TEST(BlockSplitter, HalvesOnlyIntoBlockSizesTheStreamMayHave) {
  struct Case {
    std::uint32_t blocksize;
    unsigned asked;
    bool subset;
    unsigned usable;
  };
  const Case cases[] = {
      {4608, 3, true, 3},    // 2304, 1152, 576
      {4608, 4, true, 3},    // 288 is no subset size
      {4608, 4, false, 4},   // but allowed outside it
      {4096, 4, true, 4},    // down to 256
      {192, 3, true, 0},     // 96 is no subset size: a fixed-blocksize stream
      {192, 3, false, 3},    // 24
      {32, 3, false, 1},     // 16, the smallest block
      {4095, 3, false, 0},   // odd
      {4100, 3, false, 2},   // 2050, 1025
      {65534, 9, false, 1},  // the depth is capped too
      {4096, 9, false, BlockSplitter::kMaxDepth},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlockSplitter::usable_depth(c.blocksize, c.asked, c.subset), c.usable)
        << c.blocksize << " asked " << c.asked << (c.subset ? " subset" : " lax");
}

}  // namespace
}  // namespace velk
