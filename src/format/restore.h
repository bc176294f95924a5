// Signal restoration: rebuilding samples from a FIXED or LPC residual. Shared by the decoder
// and the encoder's tests. Every routine works in two's complement with wrap-around, so a
// damaged stream gives wrong samples, never undefined behaviour.
//
// `signal` holds the predictor's history (order samples) followed by room for the
// residual.size() samples to restore: signal.size() == order + residual.size().
#pragma once

#include <cstdint>
#include <span>

namespace velk {

// order 0 to 4.
void fixed_restore(std::span<const std::int32_t> residual, unsigned order, std::span<std::int32_t> signal);

// qlp_coeff.size() is the order (1 to 32); shift 0 to 15. The sum is 32-bit.
void lpc_restore(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                 std::span<std::int32_t> signal);

// The same with a 64-bit sum, truncated to 32 bits after the shift.
void lpc_restore_wide(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                      std::span<std::int32_t> signal);

}  // namespace velk
