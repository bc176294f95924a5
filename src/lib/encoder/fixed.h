// FIXED polynomial predictors of orders 0 to 4: order estimate and residual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "encoder/real.h"

namespace velk {

// Samples of history the order estimate reads before the block.
inline constexpr unsigned kFixedEstimateHistory = 4;

// `signal` holds 4 samples of history followed by the n samples to estimate. Returns the order
// whose residual has the smallest sum of magnitudes (ties go to the higher order) and stores
// the estimated bits per residual sample of every order in `bits`. The sums are 32-bit and
// wrap around; the wide variant sums in 64 bits.
unsigned fixed_best_order(std::span<const std::int32_t> signal, std::span<Real, 5> bits);
unsigned fixed_best_order_wide(std::span<const std::int32_t> signal, std::span<Real, 5> bits);

// The sums fixed_best_order takes, in 64 bits, of the samples from .. to - 1 of `signal` (the
// four before `from` their history), and the bits it gives from sums of n samples: summed in
// 32 bits that wrap unless `wide`. Sums of neighbouring runs add up to the sums of both.
void fixed_magnitude_sums(std::span<const std::int32_t> signal, std::size_t from, std::size_t to,
                          std::span<std::uint64_t, 5> sums);
void fixed_bits_from_sums(std::span<const std::uint64_t, 5> sums, std::size_t n, bool wide, std::span<Real, 5> bits);

// `signal` holds `order` samples of history followed by residual.size() samples:
// signal.size() == order + residual.size(). 32-bit arithmetic with wrap-around.
void fixed_residual(std::span<const std::int32_t> signal, unsigned order, std::span<std::int32_t> residual);

}  // namespace velk
