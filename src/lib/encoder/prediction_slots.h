// Per-encoder function slots for the prediction routines, and the choice between the 32-bit
// and 64-bit variants by the widths involved.
#pragma once

#include <cstdint>
#include <span>

#include "encoder/real.h"
#include "format/bit_math.h"

namespace velk {

// What is known of the processor. No alternative routines exist, so nothing is detected.
struct CpuInfo {
  unsigned type = 0;
  bool use_special_routines = false;
};
void detect_cpu(CpuInfo& cpu);

using AutocorrelateFn = void (*)(std::span<const Real>, unsigned, std::span<Real>);
using FixedBestOrderFn = unsigned (*)(std::span<const std::int32_t>, std::span<Real, 5>);
using LpcResidualFn = void (*)(std::span<const std::int32_t>, std::span<const std::int32_t>, int,
                               std::span<std::int32_t>);

struct EncoderPredictionSlots {
  AutocorrelateFn autocorrelate = nullptr;
  FixedBestOrderFn fixed_best_order = nullptr;
  LpcResidualFn lpc_residual = nullptr;
  LpcResidualFn lpc_residual_wide = nullptr;
  LpcResidualFn lpc_residual_narrow = nullptr;  // samples and coefficients of at most 16 bits
};

// True when the FIXED order estimate needs 64-bit sums for this width and block size.
[[nodiscard]] constexpr bool use_wide_by_block(unsigned bits_per_sample, std::uint32_t blocksize) {
  return bits_per_sample + ilog2(blocksize) + 1 > 30;
}

EncoderPredictionSlots make_encoder_prediction_slots(const CpuInfo& cpu, bool wide_by_block);

enum class LpcResidualWidth { NARROW, PLAIN, WIDE };

// Which residual slot an LPC candidate of this order and precision on a subframe of `sbps`
// bits needs: the 64-bit one once the products could need more than 32 bits.
LpcResidualWidth lpc_residual_width(unsigned sbps, unsigned precision, unsigned order);
LpcResidualFn lpc_residual_slot(const EncoderPredictionSlots& slots, LpcResidualWidth width);

}  // namespace velk
