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

class Md5Backlog;

// With a backlog, each routine hashes a block of it every few samples (see Md5Backlog).

// order 0 to 4.
void fixed_restore(std::span<const std::int32_t> residual, unsigned order, std::span<std::int32_t> signal,
                   Md5Backlog* backlog = nullptr);

// qlp_coeff.size() is the order (1 to 32); shift 0 to 15. The sum is 32-bit.
void lpc_restore(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                 std::span<std::int32_t> signal, Md5Backlog* backlog = nullptr);

// The same with a 64-bit sum, truncated to 32 bits after the shift.
void lpc_restore_wide(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                      std::span<std::int32_t> signal, Md5Backlog* backlog = nullptr);

// One channel's LPC restore, as lpc_restore and lpc_restore_wide take it.
struct LpcChannel {
  std::span<const std::int32_t> residual;
  std::span<const std::int32_t> qlp_coeff;
  int shift = 0;
  std::span<std::int32_t> signal;
};

// Restores two channels of one block together, side by side in the lanes of one vector
// register, so that each one's wait for its newest sample is spent on the other: each gets
// exactly what lpc_restore (or with `wide` lpc_restore_wide) would give it. False, with
// nothing done, where that does not pay or cannot be done: a processor without AVX2, an order
// above 16 (12 with `wide`), signals of different lengths; the caller then restores them one
// at a time.
[[nodiscard]] bool lpc_restore_two(const LpcChannel& first, const LpcChannel& second, bool wide,
                                   Md5Backlog* backlog = nullptr);

}  // namespace velk
