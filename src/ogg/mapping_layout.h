// The layout of the Ogg mapping's first packet: packet type 0x7F, "VELK", the mapping version,
// the number of header packets that follow (big-endian), the native stream marker and the
// STREAMINFO block as the native stream has it. Every later packet holds one metadata block
// or one frame as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "velk/format.h"

namespace velk {

inline constexpr std::uint8_t kOggPacketType = 0x7F;
inline constexpr std::array<std::uint8_t, 4> kOggMappingTag = {'V', 'E', 'L', 'K'};
inline constexpr std::uint8_t kOggMappingMajorVersion = 1;
inline constexpr std::uint8_t kOggMappingMinorVersion = 0;

// Offsets in the first packet.
inline constexpr std::size_t kOggTagAt = 1;
inline constexpr std::size_t kOggMajorVersionAt = 5;
inline constexpr std::size_t kOggMinorVersionAt = 6;
inline constexpr std::size_t kOggHeaderCountAt = 7;
// What the reader strips, so that the native stream begins with its marker.
inline constexpr std::size_t kOggMappingPrefixBytes = 9;

inline constexpr std::size_t kOggStreamInfoBlockBytes = 4 + kStreamInfoLength;
inline constexpr std::size_t kOggFirstPacketBytes =
    kOggMappingPrefixBytes + kStreamMarker.size() + kOggStreamInfoBlockBytes;
static_assert(kOggFirstPacketBytes == 51);

// The header-packet count is a 16-bit field.
inline constexpr std::uint32_t kOggMaxHeaderCount = 65535;

}  // namespace velk
