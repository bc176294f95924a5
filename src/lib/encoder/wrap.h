// Two's-complement helpers for sample arithmetic that must wrap around instead of overflowing.
#pragma once

#include <cstdint>

namespace velk::wrap {

constexpr std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
constexpr std::int32_t s(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// |v| of a two's-complement value held in v, as unsigned (2^31 for the most negative value).
constexpr std::uint32_t magnitude(std::uint32_t v) {
  const std::uint32_t sign = 0u - (v >> 31);
  return (v ^ sign) - sign;
}
constexpr std::uint32_t magnitude(std::int32_t v) { return magnitude(u(v)); }

}  // namespace velk::wrap
