#include "encoder/lpc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "encoder/wrap.h"

namespace velk {

using wrap::s;
using wrap::u;

void autocorrelate(std::span<const Real> data, unsigned lags, std::span<Real> autoc) {
  const auto n = static_cast<std::ptrdiff_t>(data.size());
  const auto lag_count = static_cast<std::ptrdiff_t>(lags);
  const Real* x = data.data();
  std::array<Real, kMaxLpcOrder + 1> sums{};
  Real* sum = sums.data();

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
    for (; j < (i >> 1); ++j) {
      const double tmp = lpc[j];
      lpc[j] += r * lpc[i - 1 - j];
      lpc[i - 1 - j] += r * tmp;
    }
    if (i & 1) lpc[j] += lpc[j] * r;

    err *= (1.0 - r * r);

    for (j = 0; j <= i; ++j) lp_coeff[i][j] = static_cast<Real>(-lpc[j]);
    error[i] = err;
  }
}

QuantizeResult quantize_lpc(std::span<const Real> lp_coeff, unsigned precision, std::span<std::int32_t> qlp_coeff,
                            int& shift) {
  const int p = static_cast<int>(precision) - 1;  // one bit for the sign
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
    cmax *= 2.0;
  }
}

namespace {
// Residuals are built a chunk at a time, coefficient by coefficient, so the inner loop runs
// over consecutive samples and vectorises; the wrap-around sums do not depend on the order.
constexpr std::ptrdiff_t kResidualChunk = 256;
}  // namespace

void lpc_residual(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                  std::span<std::int32_t> residual) {
  const auto order = static_cast<std::ptrdiff_t>(qlp_coeff.size());
  const auto n = static_cast<std::ptrdiff_t>(residual.size());
  const std::int32_t* data = signal.data() + order;
  std::int32_t* out = residual.data();
  for (std::ptrdiff_t base = 0; base < n; base += kResidualChunk) {
    const std::ptrdiff_t len = std::min(kResidualChunk, n - base);
    std::array<std::uint32_t, kResidualChunk> sums{};
    std::uint32_t* sum = sums.data();
    for (std::ptrdiff_t j = 0; j < order; ++j) {
      const std::uint32_t c = u(qlp_coeff[static_cast<std::size_t>(j)]);
      const std::int32_t* x = data + base - j - 1;
      for (std::ptrdiff_t i = 0; i < len; ++i) sum[i] += c * u(x[i]);
    }
    const std::int32_t* x = data + base;
    std::int32_t* r = out + base;
    for (std::ptrdiff_t i = 0; i < len; ++i) r[i] = s(u(x[i]) - u(s(sum[i]) >> shift));
  }
}

void lpc_residual_wide(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                       std::span<std::int32_t> residual) {
  const auto order = static_cast<std::ptrdiff_t>(qlp_coeff.size());
  const auto n = static_cast<std::ptrdiff_t>(residual.size());
  const std::int32_t* data = signal.data() + order;
  std::int32_t* out = residual.data();
  for (std::ptrdiff_t base = 0; base < n; base += kResidualChunk) {
    const std::ptrdiff_t len = std::min(kResidualChunk, n - base);
    std::array<std::uint64_t, kResidualChunk> sums{};
    std::uint64_t* sum = sums.data();
    for (std::ptrdiff_t j = 0; j < order; ++j) {
      const std::int64_t c = qlp_coeff[static_cast<std::size_t>(j)];
      const std::int32_t* x = data + base - j - 1;
      for (std::ptrdiff_t i = 0; i < len; ++i) sum[i] += static_cast<std::uint64_t>(c * x[i]);
    }
    const std::int32_t* x = data + base;
    std::int32_t* r = out + base;
    for (std::ptrdiff_t i = 0; i < len; ++i)
      r[i] = s(u(x[i]) - static_cast<std::uint32_t>(static_cast<std::int64_t>(sum[i]) >> shift));
  }
}

}  // namespace velk
