// Integer logarithms shared by the encoder and the decoder.
#pragma once

#include <bit>
#include <cstdint>

namespace velk {

// floor(log2 v); 0 for v <= 1.
constexpr unsigned ilog2(std::uint32_t v) { return v <= 1 ? 0u : 31u - static_cast<unsigned>(std::countl_zero(v)); }
constexpr unsigned ilog2_wide(std::uint64_t v) {
  return v <= 1 ? 0u : 63u - static_cast<unsigned>(std::countl_zero(v));
}

// Bits needed to hold v in two's complement (0 for 0).
constexpr unsigned silog2_wide(std::int64_t v) {
  if (v == 0) return 0;
  // A negative v needs as many bits as -v - 1, computed without overflow.
  const std::uint64_t magnitude = v > 0 ? static_cast<std::uint64_t>(v) : ~static_cast<std::uint64_t>(v);
  return magnitude == 0 ? 2u : 64u - static_cast<unsigned>(std::countl_zero(magnitude)) + 1u;
}
constexpr unsigned silog2(std::int32_t v) { return silog2_wide(v); }

static_assert(silog2(0) == 0 && silog2(1) == 2 && silog2(-1) == 2 && silog2(127) == 8);
static_assert(silog2(-128) == 8 && silog2(-129) == 9 && silog2(-2) == 2 && silog2(-5) == 4);
static_assert(ilog2(0) == 0 && ilog2(1) == 0 && ilog2(2) == 1 && ilog2(4095) == 11 && ilog2(4096) == 12);

}  // namespace velk
