/*
 * Linear prediction for the encoder, as steps whose results the caller carries from one to the
 * next. Autocorrelation sums become one set of real coefficients per order, a set is rounded to
 * integers with a common right shift, and the prediction these give is subtracted from the signal
 * to leave the residual. Both residual functions go through run() and a table with one routine per
 * order; they differ in whether the prediction is summed in 32 or 64 bits. Nothing is kept between
 * calls.
 */
#include "encoder/lpc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "encoder/wrap.h"

namespace velk {

using wrap::s;
using wrap::u;

// Each sum is a serial chain over the samples (widen, add, round back to a real), so the time
// goes in that chain's latency; the lags inside run side by side.
void autocorrelate(std::span<const Real> data, unsigned lags, std::span<Real> autoc) {
  std::array<Real, kMaxLpcOrder + 1> sums{};
  if (lags == 0 || lags > sums.size()) return;
  const auto n = static_cast<std::ptrdiff_t>(data.size());
  const auto lag_count = static_cast<std::ptrdiff_t>(lags);
  const Real* x = data.data();
  Real* sum = sums.data();

  // The last sample that still has a partner at every lag. With 10 samples and 4 lags it is 6,
  // whose furthest partner is x[9]; samples 7 to 9 go through the second loop with 3, 2 and 1
  // lags. With fewer samples than lags it is negative and only the second loop runs.
  const std::ptrdiff_t limit = n - lag_count;
  std::ptrdiff_t sample = 0;
  for (; sample <= limit; ++sample) {
    const double d = x[sample];
    const Real* tail = x + sample;
    for (std::ptrdiff_t c = 0; c < lag_count; ++c) sum[c] = static_cast<Real>(sum[c] + d * tail[c]);
  }
  for (; sample < n; ++sample) {
    const double d = x[sample];
    const Real* tail = x + sample;
    for (std::ptrdiff_t c = 0; c < n - sample; ++c) sum[c] = static_cast<Real>(sum[c] + d * tail[c]);
  }
  std::copy_n(sums.begin(), lags, autoc.begin());
}

// Each pass extends the predictor by one coefficient, so row i holds the i + 1 coefficients of
// order i + 1 and error[i] what that order leaves unpredicted. autoc must hold max_order + 1
// values. For autoc 1, 0.5 and order 1, r is -0.5, the coefficient 0.5 and the error 0.75.
void levinson_durbin(std::span<const Real> autoc, unsigned max_order, LpCoefficients& lp_coeff,
                     std::span<double> error) {
  std::array<double, kMaxLpcOrder> lpc{};
  double err = autoc[0];
  for (unsigned i = 0; i < max_order; ++i) {
    double r = -static_cast<double>(autoc[i + 1]);
    for (unsigned j = 0; j < i; ++j) r -= lpc[j] * autoc[i - j];
    r /= err;

    lpc[i] = r;
    unsigned j = 0;
    // Entries are updated in place in pairs from both ends, as each new value needs the other's
    // old one. For i = 3 the pair is 0 and 2, and the middle entry 1, its own partner, is handled
    // after the loop.
    for (; j < (i >> 1); ++j) {
      const double tmp = lpc[j];
      lpc[j] += r * lpc[i - 1 - j];
      lpc[i - 1 - j] += r * tmp;
    }
    if (i & 1) lpc[j] += lpc[j] * r;

    err *= (1.0 - r * r);

    // The recursion works with the signs of the error filter; negated, the coefficients predict a
    // sample from those before it.
    for (j = 0; j <= i; ++j) lp_coeff[i][j] = static_cast<Real>(-lpc[j]);
    error[i] = err;
  }
}

QuantizeResult quantize_lpc(std::span<const Real> lp_coeff, unsigned precision, std::span<std::int32_t> qlp_coeff,
                            int& shift) {
  const int p = static_cast<int>(precision) - 1;  // one bit for the sign
  // A precision of 5 gives p = 4 and a range of -16 to 15.
  const double qmax = static_cast<double>((1 << p) - 1);
  const double qmin = -static_cast<double>(1 << p);

  double cmax = -1e32;
  for (const Real c : lp_coeff) {
    if (c == 0.0f) continue;
    cmax = std::max(cmax, std::fabs(static_cast<double>(c)));
  }

  for (;;) {
    if (cmax <= 0.0) return QuantizeResult::ALL_ZERO;
    // frexp gives no meaningful exponent for an infinite value.
    if (!std::isfinite(cmax)) return QuantizeResult::SHIFT_OUT_OF_RANGE;
    int exponent = 0;
    (void)std::frexp(cmax, &exponent);
    // The largest shift that keeps the biggest coefficient within p bits. With p = 4, 0.9 has
    // exponent 0 and shift 4, giving 14; 1.5 has exponent 1 and shift 3, giving 12.
    shift = p - (exponent - 1) - 1;
    // The residual and restore routines can only shift right.
    if (shift < 0 || shift > kMaxQlpShift) return QuantizeResult::SHIFT_OUT_OF_RANGE;

    const double scale = static_cast<double>(1 << shift);
    bool fits = true;
    for (std::size_t i = 0; i < lp_coeff.size() && fits; ++i) {
      const double q = std::floor(static_cast<double>(lp_coeff[i]) * scale);
      // Written so that a NaN counts as out of range too.
      fits = q <= qmax && q >= qmin;
      if (fits) qlp_coeff[i] = static_cast<std::int32_t>(q);
    }
    if (fits) return QuantizeResult::OK;
    // Doubling lowers the next shift by one. Finite coefficients fit on the first pass; a NaN
    // never does, so the shift falls below 0 and the loop ends there.
    cmax *= 2.0;
  }
}

namespace {

// One routine per order: with the order fixed the coefficient loop unrolls and the sample
// loop vectorises. The wrap-around sums do not depend on the order of the additions.
template <unsigned Order>
void residual_of_order(const std::int32_t* data, std::ptrdiff_t n, const std::int32_t* qlp_coeff, int shift,
                       std::int32_t* residual) {
  std::array<std::uint32_t, Order> c;
  for (unsigned j = 0; j < Order; ++j) c[j] = u(qlp_coeff[j]);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint32_t sum = 0;
    for (unsigned j = 0; j < Order; ++j) sum += c[j] * u(data[i - static_cast<std::ptrdiff_t>(j) - 1]);
    // The sum is formed unsigned, where overflow wraps, and made signed again so that the shift
    // keeps its sign. Coefficient 14, shift 4 and previous sample 100 predict 1400 >> 4 = 87, so a
    // sample of 90 leaves 3.
    residual[i] = s(u(data[i]) - u(s(sum) >> shift));
  }
}

// Keeps the sum in 64 bits until after the shift; only the final difference is cut to 32 bits.
template <unsigned Order>
void wide_residual_of_order(const std::int32_t* data, std::ptrdiff_t n, const std::int32_t* qlp_coeff, int shift,
                            std::int32_t* residual) {
  std::array<std::int64_t, Order> c;
  for (unsigned j = 0; j < Order; ++j) c[j] = qlp_coeff[j];
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint64_t sum = 0;
    for (unsigned j = 0; j < Order; ++j)
      sum += static_cast<std::uint64_t>(c[j] * data[i - static_cast<std::ptrdiff_t>(j) - 1]);
    residual[i] = s(u(data[i]) - static_cast<std::uint32_t>(static_cast<std::int64_t>(sum) >> shift));
  }
}

using ResidualOfOrder = void (*)(const std::int32_t*, std::ptrdiff_t, const std::int32_t*, int, std::int32_t*);

template <std::size_t... I>
constexpr std::array<ResidualOfOrder, kMaxLpcOrder> residual_table(std::index_sequence<I...>) {
  return {&residual_of_order<I + 1>...};
}
template <std::size_t... I>
constexpr std::array<ResidualOfOrder, kMaxLpcOrder> wide_residual_table(std::index_sequence<I...>) {
  return {&wide_residual_of_order<I + 1>...};
}

constexpr auto kResidualOfOrder = residual_table(std::make_index_sequence<kMaxLpcOrder>{});
constexpr auto kWideResidualOfOrder = wide_residual_table(std::make_index_sequence<kMaxLpcOrder>{});

void run(const std::array<ResidualOfOrder, kMaxLpcOrder>& table, std::span<const std::int32_t> signal,
         std::span<const std::int32_t> qlp_coeff, int shift, std::span<std::int32_t> residual) {
  const std::size_t order = qlp_coeff.size();
  if (order == 0 || order > kMaxLpcOrder) return;
  // The first `order` samples are only history, so signal must hold order + residual.size()
  // samples. An order outside the table has returned above with the residual untouched.
  table[order - 1](signal.data() + order, static_cast<std::ptrdiff_t>(residual.size()), qlp_coeff.data(), shift,
                   residual.data());
}

}  // namespace

// Exact only while the prediction sum fits 32 signed bits; beyond that it wraps, and
// lpc_residual_wide() is the one to call.
void lpc_residual(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                  std::span<std::int32_t> residual) {
  run(kResidualOfOrder, signal, qlp_coeff, shift, residual);
}

void lpc_residual_wide(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                       std::span<std::int32_t> residual) {
  run(kWideResidualOfOrder, signal, qlp_coeff, shift, residual);
}

}  // namespace velk
