// Residual followed by restore gives back the signal exactly: every FIXED order and every LPC
// order and precision, at every sample width the encoder codes (4 to 24 bits, 25 for side
// channels), through the 32-bit and the 64-bit routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoder/fixed.h"
#include "encoder/lpc.h"
#include "encoder/prediction_slots.h"
#include "format/restore.h"

namespace velk {
namespace {

// The number of samples predicted in each check; the blocks below are this long plus one warm-up
// sample per predictor order.
constexpr std::size_t kResiduals = 40;

struct Signal {
  std::string name;
  std::vector<std::int32_t> samples;  // kMaxLpcOrder samples of history, then kResiduals
};

// Builds four signals spanning the signed range of the width: 4 bits give -8 to 7, 25 bits give
// -16777216 to 16777215. The noise and the random signs draw from the caller's generator, so the
// order of calls decides their values.
std::vector<Signal> signals_of_width(unsigned width, std::mt19937& rng) {
  const std::int32_t max = static_cast<std::int32_t>((std::int64_t{1} << (width - 1)) - 1);
  const std::int32_t min = -max - 1;
  const std::size_t n = kMaxLpcOrder + kResiduals;
  std::uniform_int_distribution<std::int32_t> any(min, max);
  std::vector<Signal> result(4);
  result[0].name = "noise";
  result[1].name = "full-scale alternation";
  result[2].name = "full-scale random signs";
  result[3].name = "loud sine";
  for (std::size_t i = 0; i < n; ++i) {
    result[0].samples.push_back(any(rng));
    result[1].samples.push_back((i & 1) ? min : max);
    result[2].samples.push_back((rng() & 1) ? min : max);
    result[3].samples.push_back(static_cast<std::int32_t>(std::lround(max * std::sin(0.3 * static_cast<double>(i)))));
  }
  return result;
}

TEST(FixedResidualRestore, EveryOrderAtEveryWidth) {
  std::mt19937 rng(1);
  for (unsigned width = 4; width <= 25; ++width) {
    for (const Signal& signal : signals_of_width(width, rng)) {
      for (unsigned order = 0; order <= kMaxFixedOrder; ++order) {
        // Starts the block just early enough to hold the warm-up, so every order predicts the same
        // last kResiduals samples.
        const std::span<const std::int32_t> block(signal.samples.data() + kMaxLpcOrder - order, order + kResiduals);
        std::vector<std::int32_t> residual(kResiduals);
        fixed_residual(block, order, residual);
        // Restoring needs the first samples verbatim, since each later one is predicted from those
        // before it. The resize fills the rest with zeros for fixed_restore to overwrite.
        std::vector<std::int32_t> restored(block.begin(), block.begin() + order);
        restored.resize(block.size());
        fixed_restore(residual, order, restored);
        ASSERT_EQ(restored, std::vector<std::int32_t>(block.begin(), block.end()))
            << signal.name << ", width " << width << ", order " << order;
      }
    }
  }
}

// Coefficient sets for one order and precision: the ones the encoder would derive from the
// signal (when they quantise), random ones, and the largest magnitudes with alternating signs.
struct Coefficients {
  std::vector<std::int32_t> qlp;
  int shift;
};

// Returns three sets, or four when quantisation succeeds. Each set copies qlp, so the one buffer
// can be refilled between them.
std::vector<Coefficients> coefficient_sets(const LpCoefficients& lp, unsigned order, unsigned precision,
                                           std::mt19937& rng) {
  std::vector<Coefficients> sets;
  std::vector<std::int32_t> qlp(order);
  int shift = 0;
  if (quantize_lpc(std::span<const Real>(lp[order - 1].data(), order), precision, qlp, shift) == QuantizeResult::OK)
    sets.push_back({qlp, shift});

  // The signed range of the precision: 5 bits give -16 to 15.
  const std::int32_t qmax = (1 << (precision - 1)) - 1;
  std::uniform_int_distribution<std::int32_t> coefficient(-qmax - 1, qmax);
  std::uniform_int_distribution<int> any_shift(0, kMaxQlpShift);
  for (auto& q : qlp) q = coefficient(rng);
  sets.push_back({qlp, any_shift(rng)});
  // Against the alternating signal these signs make the products agree in sign, so the prediction
  // sum grows as large as it can. At 25 bits and precision 15 a single product already reaches
  // about 2^38.
  for (unsigned j = 0; j < order; ++j) qlp[j] = (j & 1) ? -qmax - 1 : qmax;
  sets.push_back({qlp, 0});
  sets.push_back({qlp, kMaxQlpShift});
  return sets;
}

TEST(LpcResidualRestore, EveryOrderAndPrecisionAtEveryWidthThroughBothRoutines) {
  // One seeded generator feeds both the signals and the coefficient sets, so a failure repeats,
  // but an added draw changes all the cases after it.
  std::mt19937 rng(2);
  for (unsigned width = 4; width <= 25; ++width) {
    for (const Signal& signal : signals_of_width(width, rng)) {
      std::vector<Real> reals(signal.samples.begin(), signal.samples.end());
      std::array<Real, kMaxLpcOrder + 1> autoc{};
      // A predictor of order n needs lags 0 to n, hence one more lag than the highest order. One
      // recursion then yields the predictors of all orders, so this stays outside the order loop.
      autocorrelate(reals, kMaxLpcOrder + 1, autoc);
      LpCoefficients lp{};
      std::array<double, kMaxLpcOrder> error{};
      levinson_durbin(autoc, kMaxLpcOrder, lp, error);

      for (unsigned order = 1; order <= kMaxLpcOrder; ++order) {
        const std::span<const std::int32_t> block(signal.samples.data() + kMaxLpcOrder - order, order + kResiduals);
        const std::vector<std::int32_t> expected(block.begin(), block.end());
        for (unsigned precision = kMinQlpCoeffPrecision; precision <= kMaxQlpCoeffPrecision; ++precision) {
          for (const Coefficients& c : coefficient_sets(lp, order, precision, rng)) {
            const auto where = [&] {
              return signal.name + ", width " + std::to_string(width) + ", order " + std::to_string(order) +
                     ", precision " + std::to_string(precision) + ", shift " + std::to_string(c.shift);
            };
            std::vector<std::int32_t> narrow(kResiduals), wide(kResiduals);
            lpc_residual(block, c.qlp, c.shift, narrow);
            lpc_residual_wide(block, c.qlp, c.shift, wide);

            std::vector<std::int32_t> restored(block.begin(), block.begin() + order);
            restored.resize(block.size());
            // Each restore gets the residual of its own routine, because the two residuals may
            // differ where the sum outgrows 32 bits.
            lpc_restore(narrow, c.qlp, c.shift, restored);
            ASSERT_EQ(restored, expected) << "32-bit: " << where();
            // Clears what the 32-bit restore wrote, keeping the warm-up, so that the next check
            // cannot pass on leftover samples.
            std::fill(restored.begin() + order, restored.end(), 0);
            lpc_restore_wide(wide, c.qlp, c.shift, restored);
            ASSERT_EQ(restored, expected) << "64-bit: " << where();

            // Where the encoder takes the 32-bit routine, it must give the exact residual.
            if (lpc_residual_width(width, precision, order) != LpcResidualWidth::WIDE) {
              // For example, width 17 with precision 12 is compared at order 8 (17 + 12 + 3 = 32)
              // but not at order 16, which needs 33 bits.
              ASSERT_EQ(narrow, wide) << where();
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velk
