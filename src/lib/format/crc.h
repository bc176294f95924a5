// CRC-8 (polynomial 0x07) and CRC-16 (polynomial 0x8005) of the stream format: MSB first,
// initial value 0, no reflection, no final inversion. Both are driven by 256-entry tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velk {

namespace detail {
constexpr std::array<std::uint8_t, 256> make_crc8_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) : (crc << 1);
    table[i] = static_cast<std::uint8_t>(crc);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) : (crc << 1);
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> kCrc8Table = detail::make_crc8_table();
inline constexpr std::array<std::uint16_t, 256> kCrc16Table = detail::make_crc16_table();

constexpr std::uint8_t crc8_update(std::uint8_t byte, std::uint8_t crc) { return kCrc8Table[crc ^ byte]; }

constexpr std::uint16_t crc16_update(std::uint8_t byte, std::uint16_t crc) {
  return static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[(crc >> 8) ^ byte]);
}

// CRC-8 of the bytes, initial value 0.
std::uint8_t crc8(std::span<const std::uint8_t> bytes);
// CRC-16 of the bytes, from a running value (0 to start).
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

}  // namespace velk
