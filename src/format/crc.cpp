#include "format/crc.h"

namespace velk {

namespace {

// Slicing tables: kCrc16Slices[k][x] is the CRC-16 of byte x followed by k zero bytes, so
// sixteen bytes fold with sixteen independent lookups instead of a chain of sixteen (8 KiB of
// tables, which stay in the first-level cache).
constexpr std::size_t kSlices = 16;
constexpr std::array<std::array<std::uint16_t, 256>, kSlices> make_crc16_slices() {
  std::array<std::array<std::uint16_t, 256>, kSlices> slices{};
  slices[0] = kCrc16Table;
  for (std::size_t k = 1; k < kSlices; ++k) {
    for (unsigned x = 0; x < 256; ++x) slices[k][x] = crc16_update(0, slices[k - 1][x]);
  }
  return slices;
}
constexpr auto kCrc16Slices = make_crc16_slices();

}  // namespace

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = kCrc8Table[crc ^ byte];
  return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  const auto& t = kCrc16Slices;
  for (; n >= kSlices; p += kSlices, n -= kSlices) {
    const unsigned b0 = p[0] ^ (crc >> 8u), b1 = p[1] ^ (crc & 0xFFu);
    crc = static_cast<std::uint16_t>(t[15][b0] ^ t[14][b1] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^ t[10][p[5]] ^
                                     t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
                                     t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
  }
  for (; n > 0; ++p, --n) crc = crc16_update(*p, crc);
  return crc;
}

}  // namespace velk
