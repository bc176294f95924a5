// Linear prediction: autocorrelation, the Levinson-Durbin recursion, coefficient quantisation
// and the residual. Reals are stored in single precision; every operation on them is done in
// double precision, in the orders written here, so that the results are the same on every
// build.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "encoder/real.h"
#include "velk/format.h"

namespace velk {

// autoc[c] = sum over s of data[s] * data[s + c], for c = 0 to lags - 1 (1 <= lags <= 33 and
// lags <= data.size()). The sums run by sample with the lags inside, each addition rounded to
// a real as it is stored; no window is applied.
void autocorrelate(std::span<const Real> data, unsigned lags, std::span<Real> autoc);
// The same sums from reals widened to double (every value a Real), for one signal or for two
// of the same length at once: the two chains of sums interleave, which hides their latency.
void autocorrelate_widened(std::span<const double> data, unsigned lags, std::span<Real> autoc);
void autocorrelate_widened_pair(std::span<const double> first, std::span<const double> second, unsigned lags,
                                std::span<Real> first_autoc, std::span<Real> second_autoc);
// Four signals of one length at once where the processor has AVX2; false, computing nothing,
// where it has not (or the lengths differ).
[[nodiscard]] bool autocorrelate_widened_four(std::span<const std::span<const double>, 4> signals, unsigned lags,
                                              std::span<const std::span<Real>, 4> autoc);

// The same sums in double precision throughout, without rounding to reals: four partial sums
// per lag over the samples in turn, added up in a fixed order, so the result is the same on
// every build. For the extra effort levels, whose windowed analysis wants the precision.
void autocorrelate_precise(std::span<const double> data, unsigned lags, std::span<double> autoc);

// Samples begin to end - 1 of a block.
struct SampleRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};
// autocorrelate_precise of data that is zero outside `ranges` (ascending, not overlapping, and
// apart by at least `lags` samples), reading the samples in them only; the same bits as over
// the whole of data.
void autocorrelate_precise_ranges(std::span<const double> data, std::span<const SampleRange> ranges, unsigned lags,
                                  std::span<double> autoc);

// Row i holds the predictor coefficients of order i + 1.
using LpCoefficients = std::array<std::array<Real, kMaxLpcOrder>, kMaxLpcOrder>;

// Predictors of orders 1 to max_order from autoc[0 .. max_order] (autoc[0] != 0), with the
// prediction error of each order in error[0 .. max_order - 1].
void levinson_durbin(std::span<const Real> autoc, unsigned max_order, LpCoefficients& lp_coeff,
                     std::span<double> error);
void levinson_durbin(std::span<const double> autoc, unsigned max_order, LpCoefficients& lp_coeff,
                     std::span<double> error);

enum class QuantizeResult : int { OK = 0, SHIFT_OUT_OF_RANGE = 1, ALL_ZERO = 2 };

// Quantises the coefficients to `precision` bits (sign included, 5 to 15) with a common shift
// of 0 to 15, truncating towards minus infinity. A shift outside that range, or a coefficient
// that is not finite, gives SHIFT_OUT_OF_RANGE; no nonzero coefficient gives ALL_ZERO.
QuantizeResult quantize_lpc(std::span<const Real> lp_coeff, unsigned precision, std::span<std::int32_t> qlp_coeff,
                            int& shift);
// The same shift, but each coefficient rounded to the nearest step after adding the rounding
// error of the ones before it, and held within the precision: a closer predictor than
// truncation gives, for the extra effort levels.
QuantizeResult quantize_lpc_rounded(std::span<const Real> lp_coeff, unsigned precision,
                                    std::span<std::int32_t> qlp_coeff, int& shift);

// residual[i] = signal[order + i] - (sum of qlp_coeff[j] * signal[order + i - j - 1] >> shift),
// where signal holds qlp_coeff.size() samples of history before the residual.size() samples
// to predict. The 32-bit routine sums with wrap-around; the wide one in 64 bits, truncating the
// shifted sum to 32 bits. Either gives back the exact residual that the matching restore
// routine inverts.
void lpc_residual(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                  std::span<std::int32_t> residual);
void lpc_residual_wide(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                       std::span<std::int32_t> residual);

}  // namespace velk
