#include "encoder/lpc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELK_AVX2_AUTOCORRELATION 1
#endif

#include "encoder/wrap.h"
#include "format/vector_clones.h"

namespace velk {

using wrap::s;
using wrap::u;

namespace {

// The plain form of the sums, used for the few samples at the end where the lags shorten, and
// wherever no vector form exists. The sums are doubles that hold reals.
template <typename Value>
void autocorrelate_from(const Value* x, std::ptrdiff_t n, std::ptrdiff_t lag_count, std::ptrdiff_t sample,
                        double* sum) {
  for (; sample < n; ++sample) {
    const double d = x[sample];
    const Value* tail = x + sample;
    const std::ptrdiff_t lags_here = std::min(lag_count, n - sample);
    for (std::ptrdiff_t c = 0; c < lags_here; ++c)
      sum[c] = static_cast<Real>(sum[c] + d * static_cast<double>(tail[c]));
  }
}

#if defined(__SSE2__)
inline __m128d load_pair(const float* x) {
  // An 8-byte load that asks no alignment.
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x))));
}
inline __m128d load_pair(const double* x) { return _mm_loadu_pd(x); }

// Each sum is a serial chain over the samples (widen, add, round back to a real), so one
// signal's time goes in that chain's latency; the chains of several signals run side by side.
// The sums are kept in registers, two lags to a register; the lanes do exactly the scalar
// operations, so the results are the same bits. The lane past an odd lag count is discarded.
// Returns the first sample left to the plain form.
template <typename Value, unsigned Pairs, unsigned Signals>
std::ptrdiff_t autocorrelate_pairs(const Value* const* x, std::ptrdiff_t n, std::ptrdiff_t lag_count,
                                   double* const* sum) {
  // The last pair may read one value past the last lag, which must be inside the data.
  const std::ptrdiff_t last = n - static_cast<std::ptrdiff_t>(2 * Pairs);
  __m128d acc[Signals][Pairs];
  for (auto& signal : acc)
    for (auto& pair : signal) pair = _mm_setzero_pd();
  std::ptrdiff_t sample = 0;
  for (; sample <= last; ++sample) {
    for (unsigned k = 0; k < Signals; ++k) {
      const __m128d d = _mm_set1_pd(static_cast<double>(x[k][sample]));
      const Value* tail = x[k] + sample;
      for (unsigned p = 0; p < Pairs; ++p)
        acc[k][p] = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(acc[k][p], _mm_mul_pd(d, load_pair(tail + 2 * p)))));
    }
  }
  for (unsigned k = 0; k < Signals; ++k) {
    alignas(16) double lanes[2 * Pairs];
    for (unsigned p = 0; p < Pairs; ++p) _mm_store_pd(lanes + 2 * p, acc[k][p]);
    std::copy_n(lanes, lag_count, sum[k]);
  }
  return sample;
}

template <typename Value, unsigned Signals>
using PairsRoutine = std::ptrdiff_t (*)(const Value* const*, std::ptrdiff_t, std::ptrdiff_t, double* const*);

template <typename Value, unsigned Signals, std::size_t... I>
constexpr std::array<PairsRoutine<Value, Signals>, sizeof...(I)> pairs_table(std::index_sequence<I...>) {
  return {&autocorrelate_pairs<Value, I + 1, Signals>...};
}
constexpr std::size_t kMaxPairs = (kMaxLpcOrder + 2) / 2;
#endif

#if defined(VELK_AVX2_AUTOCORRELATION)
// Four lags to a register and four signals side by side, for processors with AVX2: the same
// operations lane by lane as the pairs above, so the same bits. One or two lags left over go
// into a register of two, whose conversions cost half those of a register of four.
template <unsigned Quads, bool Pair>
__attribute__((target("avx2"))) std::ptrdiff_t autocorrelate_quads(const double* const* x, std::ptrdiff_t n,
                                                                   std::ptrdiff_t lag_count, double* const* sum) {
  constexpr unsigned kSignals = 4;
  constexpr unsigned kLanes = 4 * Quads + (Pair ? 2 : 0);
  // The last register may read up to three values past the last lag, which must be inside.
  const std::ptrdiff_t last = n - static_cast<std::ptrdiff_t>(kLanes);
  __m256d acc[kSignals][Quads];
  __m128d pair[kSignals];
  for (unsigned k = 0; k < kSignals; ++k) {
    for (auto& quad : acc[k]) quad = _mm256_setzero_pd();
    pair[k] = _mm_setzero_pd();
  }
  std::ptrdiff_t sample = 0;
  for (; sample <= last; ++sample) {
    for (unsigned k = 0; k < kSignals; ++k) {
      const __m256d d = _mm256_broadcast_sd(x[k] + sample);
      const double* tail = x[k] + sample;
      for (unsigned q = 0; q < Quads; ++q)
        acc[k][q] =
            _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(acc[k][q], _mm256_mul_pd(d, _mm256_loadu_pd(tail + 4 * q)))));
      if constexpr (Pair) {
        const __m128d t = _mm_loadu_pd(tail + 4 * Quads);
        pair[k] = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(pair[k], _mm_mul_pd(_mm256_castpd256_pd128(d), t))));
      }
    }
  }
  for (unsigned k = 0; k < kSignals; ++k) {
    alignas(32) double lanes[4 * Quads + 2];
    for (unsigned q = 0; q < Quads; ++q) _mm256_store_pd(lanes + 4 * q, acc[k][q]);
    _mm_store_pd(lanes + 4 * Quads, pair[k]);
    std::copy_n(lanes, lag_count, sum[k]);
  }
  return sample;
}

using QuadsRoutine = std::ptrdiff_t (*)(const double* const*, std::ptrdiff_t, std::ptrdiff_t, double* const*);

// The routine for `lags` lags: whole registers of four, and a pair for one or two more.
template <unsigned Lags>
constexpr QuadsRoutine quads_routine() {
  if constexpr (Lags <= 4)
    return &autocorrelate_quads<1, false>;
  else if constexpr (Lags % 4 == 0)
    return &autocorrelate_quads<Lags / 4, false>;
  else if constexpr (Lags % 4 == 3)
    return &autocorrelate_quads<Lags / 4 + 1, false>;
  else
    return &autocorrelate_quads<Lags / 4, true>;
}
template <std::size_t... I>
constexpr std::array<QuadsRoutine, sizeof...(I)> quads_table(std::index_sequence<I...>) {
  return {quads_routine<I + 1>()...};
}
constexpr auto kQuadsRoutines = quads_table(std::make_index_sequence<kMaxLpcOrder + 1>{});

// The lanes the routine for `lags` lags reads past each sample.
constexpr std::ptrdiff_t quads_lanes(unsigned lags) {
  if (lags <= 4) return 4;
  if (lags % 4 == 0) return lags;
  if (lags % 4 == 3) return lags + 1;
  return lags / 4 * 4 + 2;
}
#endif

// The sums of `Signals` signals of one length, each as autocorrelate defines them.
template <typename Value, unsigned Signals>
void autocorrelate_signals(const std::array<std::span<const Value>, Signals>& data, unsigned lags,
                           const std::array<std::span<Real>, Signals>& autoc) {
  std::array<std::array<double, kMaxLpcOrder + 1>, Signals> sums{};
  if (lags == 0 || lags > sums[0].size()) return;
  const auto n = static_cast<std::ptrdiff_t>(data[0].size());
  const auto lag_count = static_cast<std::ptrdiff_t>(lags);
  std::array<const Value*, Signals> x;
  std::array<double*, Signals> sum;
  for (unsigned k = 0; k < Signals; ++k) x[k] = data[k].data(), sum[k] = sums[k].data();
  std::ptrdiff_t sample = 0;
#if defined(__SSE2__)
  static constexpr auto kRoutines = pairs_table<Value, Signals>(std::make_index_sequence<kMaxPairs>{});
  const unsigned pairs = (lags + 1) / 2;
  if (n >= static_cast<std::ptrdiff_t>(2 * pairs)) sample = kRoutines[pairs - 1](x.data(), n, lag_count, sum.data());
#endif
  for (unsigned k = 0; k < Signals; ++k) {
    autocorrelate_from(x[k], n, lag_count, sample, sum[k]);
    for (unsigned c = 0; c < lags; ++c) autoc[k][c] = static_cast<Real>(sum[k][c]);
  }
}

}  // namespace

void autocorrelate(std::span<const Real> data, unsigned lags, std::span<Real> autoc) {
  autocorrelate_signals<Real, 1>({data}, lags, {autoc});
}

void autocorrelate_widened(std::span<const double> data, unsigned lags, std::span<Real> autoc) {
  autocorrelate_signals<double, 1>({data}, lags, {autoc});
}

bool autocorrelate_widened_four(std::span<const std::span<const double>, 4> signals, unsigned lags,
                                std::span<const std::span<Real>, 4> autoc) {
#if defined(VELK_AVX2_AUTOCORRELATION)
  if (!__builtin_cpu_supports("avx2")) return false;
  const std::size_t length = signals[0].size();
  for (const auto& signal : signals)
    if (signal.size() != length) return false;
  std::array<std::array<double, kMaxLpcOrder + 1>, 4> sums{};
  if (lags == 0 || lags > sums[0].size()) return true;
  const auto n = static_cast<std::ptrdiff_t>(length);
  const auto lag_count = static_cast<std::ptrdiff_t>(lags);
  std::array<const double*, 4> x;
  std::array<double*, 4> sum;
  for (unsigned k = 0; k < 4; ++k) x[k] = signals[k].data(), sum[k] = sums[k].data();
  std::ptrdiff_t sample = 0;
  if (n >= quads_lanes(lags)) sample = kQuadsRoutines[lags - 1](x.data(), n, lag_count, sum.data());
  for (unsigned k = 0; k < 4; ++k) {
    autocorrelate_from(x[k], n, lag_count, sample, sum[k]);
    for (unsigned c = 0; c < lags; ++c) autoc[k][c] = static_cast<Real>(sum[k][c]);
  }
  return true;
#else
  (void)signals, (void)lags, (void)autoc;
  return false;
#endif
}

void autocorrelate_widened_pair(std::span<const double> first, std::span<const double> second, unsigned lags,
                                std::span<Real> first_autoc, std::span<Real> second_autoc) {
  if (first.size() != second.size()) {
    autocorrelate_widened(first, lags, first_autoc);
    autocorrelate_widened(second, lags, second_autoc);
    return;
  }
  autocorrelate_signals<double, 2>({first, second}, lags, {first_autoc, second_autoc});
}

namespace {

// The precise sums keep four partial sums per lag, lane k taking the samples s = k (mod 4) in
// increasing order; the lanes are added up as (0 + 1) + (2 + 3). The vector form and the
// plain form below compute exactly these, so the result does not depend on the processor.
constexpr std::size_t kPreciseLanes = 4;
using PreciseLanes = std::array<std::array<double, kPreciseLanes>, kMaxLpcOrder + 1>;

// The samples from `sample` up to `stop`, each with the lags that stay below `end`.
void precise_from(const double* x, std::size_t end, unsigned lags, std::size_t sample, std::size_t stop,
                  PreciseLanes& lanes) {
  for (; sample < stop; ++sample)
    for (unsigned c = 0; c < lags && sample + c < end; ++c)
      lanes[c][sample % kPreciseLanes] += x[sample] * x[sample + c];
}

#if defined(VELK_AVX2_AUTOCORRELATION)
// Four samples to a register, one register of sums per lag, from `sample` (a multiple of four)
// on while every lag stays below `end`. Returns the first sample left.
template <unsigned Lags>
__attribute__((target("avx2"))) std::size_t precise_quads(const double* x, std::size_t sample, std::size_t end,
                                                          PreciseLanes& lanes) {
  __m256d acc[Lags];
  for (unsigned c = 0; c < Lags; ++c) acc[c] = _mm256_loadu_pd(lanes[c].data());
  for (; sample + kPreciseLanes + Lags - 1 <= end; sample += kPreciseLanes) {
    const __m256d d = _mm256_loadu_pd(x + sample);
    for (unsigned c = 0; c < Lags; ++c)
      acc[c] = _mm256_add_pd(acc[c], _mm256_mul_pd(d, _mm256_loadu_pd(x + sample + c)));
  }
  for (unsigned c = 0; c < Lags; ++c) _mm256_storeu_pd(lanes[c].data(), acc[c]);
  return sample;
}

using PreciseRoutine = std::size_t (*)(const double*, std::size_t, std::size_t, PreciseLanes&);
template <std::size_t... I>
constexpr std::array<PreciseRoutine, sizeof...(I)> precise_table(std::index_sequence<I...>) {
  return {&precise_quads<I + 1>...};
}
constexpr auto kPreciseRoutines = precise_table(std::make_index_sequence<kMaxLpcOrder + 1>{});
#endif

}  // namespace

void autocorrelate_precise(std::span<const double> data, unsigned lags, std::span<double> autoc) {
  const SampleRange whole{0, static_cast<std::uint32_t>(data.size())};
  autocorrelate_precise_ranges(data, std::span(&whole, 1), lags, autoc);
}

// Each lane takes its samples in increasing order whatever the ranges, and the products left
// out are zeros, which leave every sum as it was: hence the same bits as over the whole.
void autocorrelate_precise_ranges(std::span<const double> data, std::span<const SampleRange> ranges, unsigned lags,
                                  std::span<double> autoc) {
  if (lags == 0 || lags > kMaxLpcOrder + 1) return;
  PreciseLanes lanes{};
  for (const SampleRange& range : ranges) {
    const std::size_t end = std::min<std::size_t>(range.end, data.size());
    std::size_t sample = std::min<std::size_t>(range.begin, end);
#if defined(VELK_AVX2_AUTOCORRELATION)
    if (__builtin_cpu_supports("avx2")) {
      const std::size_t aligned = std::min(end, (sample + kPreciseLanes - 1) / kPreciseLanes * kPreciseLanes);
      precise_from(data.data(), end, lags, sample, aligned, lanes);
      sample = kPreciseRoutines[lags - 1](data.data(), aligned, end, lanes);
    }
#endif
    precise_from(data.data(), end, lags, sample, end, lanes);
  }
  for (unsigned c = 0; c < lags; ++c) autoc[c] = (lanes[c][0] + lanes[c][1]) + (lanes[c][2] + lanes[c][3]);
}

namespace {

template <typename Value>
void levinson_durbin_of(std::span<const Value> autoc, unsigned max_order, LpCoefficients& lp_coeff,
                        std::span<double> error) {
  std::array<double, kMaxLpcOrder> lpc{};
  double err = static_cast<double>(autoc[0]);
  for (unsigned i = 0; i < max_order; ++i) {
    double r = -static_cast<double>(autoc[i + 1]);
    for (unsigned j = 0; j < i; ++j) r -= lpc[j] * static_cast<double>(autoc[i - j]);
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

}  // namespace

void levinson_durbin(std::span<const Real> autoc, unsigned max_order, LpCoefficients& lp_coeff,
                     std::span<double> error) {
  levinson_durbin_of(autoc, max_order, lp_coeff, error);
}

void levinson_durbin(std::span<const double> autoc, unsigned max_order, LpCoefficients& lp_coeff,
                     std::span<double> error) {
  levinson_durbin_of(autoc, max_order, lp_coeff, error);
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

QuantizeResult quantize_lpc_rounded(std::span<const Real> lp_coeff, unsigned precision,
                                    std::span<std::int32_t> qlp_coeff, int& shift) {
  const int p = static_cast<int>(precision) - 1;
  const double qmax = static_cast<double>((1 << p) - 1);
  const double qmin = -static_cast<double>(1 << p);

  double cmax = 0.0;
  for (const Real c : lp_coeff) cmax = std::max(cmax, std::fabs(static_cast<double>(c)));
  if (cmax <= 0.0) return QuantizeResult::ALL_ZERO;
  if (!std::isfinite(cmax)) return QuantizeResult::SHIFT_OUT_OF_RANGE;
  int exponent = 0;
  (void)std::frexp(cmax, &exponent);
  shift = std::min(p - exponent, kMaxQlpShift);
  if (shift < 0) return QuantizeResult::SHIFT_OUT_OF_RANGE;

  const double scale = static_cast<double>(1 << shift);
  double carried = 0.0;
  for (std::size_t i = 0; i < lp_coeff.size(); ++i) {
    const double wanted = static_cast<double>(lp_coeff[i]) * scale + carried;
    const double q = std::clamp(std::floor(wanted + 0.5), qmin, qmax);
    if (!(q == q)) return QuantizeResult::SHIFT_OUT_OF_RANGE;  // NaN
    carried = wanted - q;
    qlp_coeff[i] = static_cast<std::int32_t>(q);
  }
  return QuantizeResult::OK;
}

namespace {

// One routine per order: with the order fixed the coefficient loop unrolls and the sample
// loop vectorises. The wrap-around sums do not depend on the order of the additions.
template <unsigned Order>
VELK_VECTOR_CLONES void residual_of_order(const std::int32_t* data, std::ptrdiff_t n, const std::int32_t* qlp_coeff,
                                          int shift, std::int32_t* residual) {
  std::array<std::uint32_t, Order> c;
  for (unsigned j = 0; j < Order; ++j) c[j] = u(qlp_coeff[j]);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint32_t sum = 0;
    for (unsigned j = 0; j < Order; ++j) sum += c[j] * u(data[i - static_cast<std::ptrdiff_t>(j) - 1]);
    residual[i] = s(u(data[i]) - u(s(sum) >> shift));
  }
}

template <unsigned Order>
VELK_VECTOR_CLONES void wide_residual_of_order(const std::int32_t* data, std::ptrdiff_t n,
                                               const std::int32_t* qlp_coeff, int shift, std::int32_t* residual) {
  // 32-bit factors widened in the multiplication, which vectorises as such; the low 32 bits of
  // the shifted sum are the same for a logical shift as for an arithmetic one (shift <= 32).
  std::array<std::int32_t, Order> c;
  for (unsigned j = 0; j < Order; ++j) c[j] = qlp_coeff[j];
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint64_t sum = 0;
    for (unsigned j = 0; j < Order; ++j)
      sum += static_cast<std::uint64_t>(std::int64_t{c[j]} * data[i - static_cast<std::ptrdiff_t>(j) - 1]);
    residual[i] = s(u(data[i]) - static_cast<std::uint32_t>(sum >> shift));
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
  table[order - 1](signal.data() + order, static_cast<std::ptrdiff_t>(residual.size()), qlp_coeff.data(), shift,
                   residual.data());
}

}  // namespace

void lpc_residual(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                  std::span<std::int32_t> residual) {
  run(kResidualOfOrder, signal, qlp_coeff, shift, residual);
}

void lpc_residual_wide(std::span<const std::int32_t> signal, std::span<const std::int32_t> qlp_coeff, int shift,
                       std::span<std::int32_t> residual) {
  run(kWideResidualOfOrder, signal, qlp_coeff, shift, residual);
}

}  // namespace velk
