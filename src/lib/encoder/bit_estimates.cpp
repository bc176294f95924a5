/*
 * Estimates residual size as half the base-2 logarithm of the scaled prediction error, then weighs
 * the smaller error of a higher LPC order against its extra warm-up samples.
 */
#include "encoder/bit_estimates.h"

#include <cmath>

#include "encoder/real.h"

namespace velk {

double lpc_error_scale(std::uint32_t sample_count) {
  return kLpcErrorScaleNumerator / static_cast<double>(sample_count);
}

double expected_residual_bits_scaled(double error, double error_scale) {
  if (error > 0.0) {
    // A scaled error of 16 gives 2 bits per sample; 0.25 gives -1, which becomes 0.
    const double bps = 0.5 * std::log(error_scale * error) / kLn2;
    return bps >= 0.0 ? bps : 0.0;
  }
  if (error < 0.0) return 1e32;
  return 0.0;
}

double expected_residual_bits(double error, std::uint32_t sample_count) {
  return expected_residual_bits_scaled(error, lpc_error_scale(sample_count));
}

unsigned best_lpc_order(std::span<const double> error, std::uint32_t sample_count, unsigned warmup_bits) {
  const double scale = lpc_error_scale(sample_count);
  unsigned best = 0;
  double best_bits = expected_residual_bits_scaled(error[0], scale) * static_cast<double>(sample_count);
  for (unsigned k = 1; k < error.size(); ++k) {
    const double bits = expected_residual_bits_scaled(error[k], scale) * static_cast<double>(sample_count - k) +
                        static_cast<double>(k * warmup_bits);
    if (bits < best_bits) {
      best = k;
      best_bits = bits;
    }
  }
  // error[k] belongs to order k + 1, so the index moves up by one.
  return best + 1;
}

}  // namespace velk
