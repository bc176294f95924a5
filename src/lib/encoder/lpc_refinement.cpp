// Iteratively reweighted least squares for the chosen LPC predictor.
#include "encoder/lpc_refinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "format/allocation.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELK_AVX2_REFINEMENT 1
#endif

namespace velk {

namespace {

// Sum over i of w[i] * a[i] * b[i] in four lanes, lane k taking i = k (mod 4) in increasing
// order, added up as (0 + 1) + (2 + 3); the vector form and the plain one compute exactly
// this, so the result does not depend on the processor.
double weighted_dot_from(const double* w, const double* a, const double* b, std::size_t n, std::size_t i,
                         std::array<double, 4> lanes) {
  for (; i < n; ++i) lanes[i % 4] += (w[i] * a[i]) * b[i];
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

#if defined(VELK_AVX2_REFINEMENT)
__attribute__((target("avx2"))) double weighted_dot_avx2(const double* w, const double* a, const double* b,
                                                         std::size_t n) {
  __m256d acc = _mm256_setzero_pd();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    acc = _mm256_add_pd(
        acc, _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(w + i), _mm256_loadu_pd(a + i)), _mm256_loadu_pd(b + i)));
  std::array<double, 4> lanes;
  _mm256_storeu_pd(lanes.data(), acc);
  return weighted_dot_from(w, a, b, n, i, lanes);
}
#endif

double weighted_dot(const double* w, const double* a, const double* b, std::size_t n) {
#if defined(VELK_AVX2_REFINEMENT)
  if (__builtin_cpu_supports("avx2")) return weighted_dot_avx2(w, a, b, n);
#endif
  return weighted_dot_from(w, a, b, n, 0, {});
}

// Residuals below this weigh as much as it, so that a few exact predictions do not take over.
constexpr double kSmallestWeighedResidual = 2.0;

// Solves the symmetric positive system a * x = b of size n in place (x into b) by Cholesky,
// reading the lower triangle of a only; false when it is not positive definite.
bool solve_symmetric(std::array<std::array<double, kMaxLpcOrder>, kMaxLpcOrder>& a, std::span<double> b) {
  const std::size_t n = b.size();
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j][j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j][k] * a[j][k];
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    a[j][j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double v = a[i][j];
      for (std::size_t k = 0; k < j; ++k) v -= a[i][k] * a[j][k];
      a[i][j] = v / d;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    double v = b[i];
    for (std::size_t k = 0; k < i; ++k) v -= a[i][k] * b[k];
    b[i] = v / a[i][i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double v = b[i];
    for (std::size_t k = i + 1; k < n; ++k) v -= a[k][i] * b[k];
    b[i] = v / a[i][i];
  }
  return true;
}

}  // namespace

bool refine_lpc(const SearchSettings& settings, const EncoderPredictionSlots& slots,
                const PartitionSettings& partitions, std::span<const std::int32_t> signal, ChannelWorkspace& ws,
                SearchScratch& scratch) {
  for (unsigned round = 0; round < settings.lpc_refinements; ++round) {
    const Subframe& best = ws.best_subframe();
    if (best.type != SubframeType::LPC) return true;
    const unsigned order = best.lpc.order;
    const std::size_t n = signal.size();
    const bool grown = allocating([&] {
      if (scratch.refine_signal.size() < n) {
        scratch.refine_signal.resize(n);
        scratch.refine_weights.resize(n);
      }
    });
    if (!grown) return false;
    std::array<double, kMaxLpcOrder> a{};
    const double scale = std::ldexp(1.0, -best.lpc.quantization_level);
    for (unsigned j = 0; j < order; ++j) a[j] = best.lpc.qlp_coeff[j] * scale;

    // The weighted normal equations of the predictor over samples order .. n - 1: with x the
    // signal from sample `order` on and x_j the signal j + 1 samples earlier, m[j][k] is the
    // weighted sum of x_j x_k and v[j] that of x_j x.
    const std::size_t count = n - order;
    double* x = scratch.refine_signal.data();
    double* w = scratch.refine_weights.data();
    for (std::size_t i = 0; i < n; ++i) x[i] = signal[i];
    for (std::size_t i = 0; i < count; ++i) {
      double prediction = 0.0;
      for (unsigned j = 0; j < order; ++j) prediction += a[j] * x[order + i - j - 1];
      w[i] = 1.0 / std::max(std::fabs(x[order + i] - prediction), kSmallestWeighedResidual);
    }
    std::array<std::array<double, kMaxLpcOrder>, kMaxLpcOrder> m{};
    std::array<double, kMaxLpcOrder> v{};
    for (unsigned j = 0; j < order; ++j) {
      const double* xj = x + order - j - 1;
      v[j] = weighted_dot(w, xj, x + order, count);
      for (unsigned k = 0; k <= j; ++k) m[j][k] = weighted_dot(w, xj, x + order - k - 1, count);
    }
    // A touch of regularisation keeps a near-singular system solvable.
    for (unsigned j = 0; j < order; ++j) m[j][j] *= 1.0 + 1e-9;
    if (!solve_symmetric(m, std::span(v).first(order))) return true;
    std::array<Real, kMaxLpcOrder> coefficients{};
    for (unsigned j = 0; j < order; ++j) coefficients[j] = static_cast<Real>(v[j]);

    // The parameter for a single partition: the one the best candidate's first partition has.
    const unsigned parameter = std::min(best.lpc.entropy_coding_method.contents->parameters[0], kMaxRiceParameter);
    const unsigned trial = 1 - ws.best;
    const std::uint64_t before = ws.best_bits;
    const auto bits =
        evaluate_lpc(signal, ws.residual[trial], std::span<const Real>(coefficients.data(), order), ws.sbps,
                     best.lpc.qlp_coeff_precision, parameter, partitions, slots, ws.subframe[trial], ws.rice[trial],
                     scratch.partition, settings.rounded_quantization);
    if (!bits) return false;
    if (*bits == 0 || *bits >= before) return true;
    ws.best = trial;
    ws.best_bits = *bits;
  }
  return true;
}

}  // namespace velk
