#include "velk/crc.h"

namespace velk {

namespace {

// Slicing tables: kCrc16Slices[k][x] is the CRC-16 of byte x followed by k zero bytes, so eight
// bytes fold with eight independent lookups instead of a chain of eight.
constexpr std::array<std::array<std::uint16_t, 256>, 8> make_crc16_slices() {
  std::array<std::array<std::uint16_t, 256>, 8> slices{};
  slices[0] = kCrc16Table;
  for (std::size_t k = 1; k < 8; ++k) {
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
  for (; n >= 8; p += 8, n -= 8) {
    const unsigned b0 = p[0] ^ (crc >> 8u), b1 = p[1] ^ (crc & 0xFFu);
    crc = static_cast<std::uint16_t>(t[7][b0] ^ t[6][b1] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
                                     t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; n > 0; ++p, --n) crc = crc16_update(*p, crc);
  return crc;
}

}  // namespace velk
