#include "velk/crc.h"

namespace velk {

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = kCrc8Table[crc ^ byte];
  return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (const std::uint8_t byte : bytes) crc = crc16_update(byte, crc);
  return crc;
}

}  // namespace velk
