/*
 * Estimates how well five polynomial predictors would do on a block and computes the residual of a
 * chosen one. A single loop, magnitude_sums, adds up the residual magnitudes of all orders in one
 * pass. The order choice reads its totals directly, while fixed_magnitude_sums hands them out so
 * that a caller can add neighbouring runs before fixed_bits_from_sums turns them into bits.
 * Samples are handled as unsigned values throughout, so overflow wraps instead of being undefined.
 * All orders are summed over the same samples, which need four samples of history before them.
 */
#include "encoder/fixed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "encoder/bit_estimates.h"
#include "encoder/wrap.h"

#include "format/vector_clones.h"

namespace velk {

using wrap::magnitude;
using wrap::s;
using wrap::u;

namespace {

// The magnitudes of the order 0 to 4 residuals at data[0] from data[-4 .. 0]. They are computed
// afresh at each sample from the five samples rather than carried from the sample before; in
// wrap-around arithmetic both give the same values, and this form vectorises.
struct Magnitudes {
  std::uint32_t m0, m1, m2, m3, m4;
};
// The four samples before data must be readable. For 1, 4, 9, 16, 25 with data at 25, the first
// differences are 9, 7, 5, 3, the second 2, 2, 2 and the third 0, 0, giving magnitudes 25, 9, 2,
// 0, 0.
inline Magnitudes magnitudes_at(const std::int32_t* data) {
  const std::uint32_t x0 = u(data[0]);
  const std::uint32_t x1 = u(data[-1]);
  const std::uint32_t x2 = u(data[-2]);
  const std::uint32_t x3 = u(data[-3]);
  const std::uint32_t x4 = u(data[-4]);
  // Each order's residual as the difference of two of the order below: ten subtractions.
  const std::uint32_t d1 = x0 - x1, d1b = x1 - x2, d1c = x2 - x3, d1d = x3 - x4;
  const std::uint32_t d2 = d1 - d1b, d2b = d1b - d1c, d2c = d1c - d1d;
  const std::uint32_t d3 = d2 - d2b, d3b = d2b - d2c;
  return {magnitude(x0), magnitude(d1), magnitude(d2), magnitude(d3), magnitude(d3 - d3b)};
}

// Bits per sample are taken as log2(ln 2 * mean magnitude). A total of 1600 over 100 samples has
// mean 16 and gives log2(11.09), about 3.47. A mean of 1 gives about -0.53, and callers must
// expect such negative values. The test for a zero total avoids log(0), and also the division when
// n is 0.
template <typename Sum>
void bits_of(const Sum (&totals)[5], std::ptrdiff_t n, std::span<Real, 5> bits) {
  for (unsigned k = 0; k < 5; ++k) {
    const double total = static_cast<double>(totals[k]);
    bits[k] = totals[k] > 0 ? static_cast<Real>(std::log(kLn2 * total / static_cast<double>(n)) / kLn2) : Real{0};
  }
}

// The sums of each order's magnitudes at data[0 .. n - 1], inlined into each caller's clones.
template <typename Sum>
[[gnu::always_inline]] inline std::array<Sum, 5> magnitude_sums(const std::int32_t* data, std::ptrdiff_t n) {
  Sum t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const Magnitudes m = magnitudes_at(data + i);
    t0 += m.m0;
    t1 += m.m1;
    t2 += m.m2;
    t3 += m.m3;
    t4 += m.m4;
  }
  return {t0, t1, t2, t3, t4};
}

// The signal must hold at least the four history samples, as the unsigned subtraction for n would
// wrap otherwise. With exactly four, all sums are 0 and the result is order 4 with 0 bits
// everywhere.
template <typename Sum>
VELK_VECTOR_CLONES unsigned best_order(std::span<const std::int32_t> signal, std::span<Real, 5> bits) {
  const std::int32_t* data = signal.data() + kFixedEstimateHistory;
  const auto n = static_cast<std::ptrdiff_t>(signal.size() - kFixedEstimateHistory);
  const auto [t0, t1, t2, t3, t4] = magnitude_sums<Sum>(data, n);

  unsigned order;
  // The strict comparisons send ties upwards: for sums 5, 3, 3, 7, 9 neither order 0 nor order 1
  // is below the rest, so order 2 wins.
  if (t0 < std::min({t1, t2, t3, t4}))
    order = 0;
  else if (t1 < std::min({t2, t3, t4}))
    order = 1;
  else if (t2 < std::min(t3, t4))
    order = 2;
  else if (t3 < t4)
    order = 3;
  else
    order = 4;

  const Sum totals[5] = {t0, t1, t2, t3, t4};
  bits_of(totals, n, bits);
  return order;
}

}  // namespace

unsigned fixed_best_order(std::span<const std::int32_t> signal, std::span<Real, 5> bits) {
  // Sums are compared modulo 2^32, so the choice is meaningful only while the true sums stay below
  // that. Magnitudes of 2^20 over 4096 samples already wrap to 0.
  return best_order<std::uint32_t>(signal, bits);
}

unsigned fixed_best_order_wide(std::span<const std::int32_t> signal, std::span<Real, 5> bits) {
  return best_order<std::uint64_t>(signal, bits);
}

VELK_VECTOR_CLONES void fixed_magnitude_sums(std::span<const std::int32_t> signal, std::size_t from, std::size_t to,
                                             std::span<std::uint64_t, 5> sums) {
  // The first four samples of the signal have no full history, so a run starting there is moved up
  // to sample 4. A run left empty by either limit gives five zero sums.
  from = std::max<std::size_t>(from, kFixedEstimateHistory);
  to = std::min(to, signal.size());
  const std::int32_t* data = signal.data() + from;
  const auto n = static_cast<std::ptrdiff_t>(to > from ? to - from : 0);
  const std::array<std::uint64_t, 5> totals = magnitude_sums<std::uint64_t>(data, n);
  std::copy(totals.begin(), totals.end(), sums.begin());
}

// Here n is the number of samples that were summed, not the length of the part: a part of 512
// whose first four samples serve as history passes 508.
void fixed_bits_from_sums(std::span<const std::uint64_t, 5> sums, std::size_t n, bool wide, std::span<Real, 5> bits) {
  if (wide) {
    const std::uint64_t totals[5] = {sums[0], sums[1], sums[2], sums[3], sums[4]};
    bits_of(totals, static_cast<std::ptrdiff_t>(n), bits);
  } else {
    // The 32-bit sums wrap: the 64-bit ones reduced give the same.
    const std::uint32_t totals[5] = {static_cast<std::uint32_t>(sums[0]), static_cast<std::uint32_t>(sums[1]),
                                     static_cast<std::uint32_t>(sums[2]), static_cast<std::uint32_t>(sums[3]),
                                     static_cast<std::uint32_t>(sums[4])};
    bits_of(totals, static_cast<std::ptrdiff_t>(n), bits);
  }
}

// data starts past the history, so data[i - order] stays within signal for each i. An order above
// 4 leaves the residual untouched.
VELK_VECTOR_CLONES void fixed_residual(std::span<const std::int32_t> signal, unsigned order,
                                       std::span<std::int32_t> residual) {
  const auto n = static_cast<std::ptrdiff_t>(residual.size());
  const std::int32_t* data = signal.data() + order;
  std::int32_t* r = residual.data();
  switch (order) {
    case 0:
      for (std::ptrdiff_t i = 0; i < n; ++i) r[i] = data[i];
      break;
    case 1:
      for (std::ptrdiff_t i = 0; i < n; ++i) r[i] = s(u(data[i]) - u(data[i - 1]));
      break;
    case 2:
      for (std::ptrdiff_t i = 0; i < n; ++i) r[i] = s(u(data[i]) - 2 * u(data[i - 1]) + u(data[i - 2]));
      break;
    // The binomial weights 1, -3, 3, -1 with the middle pair grouped: for 4, 9, 16, 25 the
    // residual is 25 - 3 * (16 - 9) - 4 = 0.
    case 3:
      for (std::ptrdiff_t i = 0; i < n; ++i)
        r[i] = s(u(data[i]) - 3 * (u(data[i - 1]) - u(data[i - 2])) - u(data[i - 3]));
      break;
    // Weights 1, -4, 6, -4, 1: for 1, 4, 9, 16, 25 this gives 25 - 4 * (16 + 4) + 6 * 9 + 1 = 0.
    case 4:
      for (std::ptrdiff_t i = 0; i < n; ++i)
        r[i] = s(u(data[i]) - 4 * (u(data[i - 1]) + u(data[i - 3])) + 6 * u(data[i - 2]) + u(data[i - 4]));
      break;
    default:
      break;
  }
}

}  // namespace velk
