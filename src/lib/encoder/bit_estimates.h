// Estimates of the bits per residual sample from a prediction error, and the LPC order choice
// built on them.
#pragma once

#include <cstdint>
#include <span>

namespace velk {

inline constexpr double kLn2 = 0.6931471805599453;
// ln2 * ln2 / 2
inline constexpr double kLpcErrorScaleNumerator = 0.2402265069591007;

// The error scale for `sample_count` residuals (sample_count > 0).
double lpc_error_scale(std::uint32_t sample_count);

// Estimated bits per residual sample: 0 for no error or an estimate below 0, 1e32 for a
// negative error (which only rounding produces).
double expected_residual_bits_scaled(double error, double error_scale);
double expected_residual_bits(double error, std::uint32_t sample_count);

// The LPC order (1 to error.size()) whose residual and warm-up cost the fewest estimated bits
// over `sample_count` samples, with `warmup_bits` per warm-up sample; ties keep the lower order.
unsigned best_lpc_order(std::span<const double> error, std::uint32_t sample_count, unsigned warmup_bits);

}  // namespace velk
