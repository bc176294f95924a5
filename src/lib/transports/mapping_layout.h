// The layout of the Ogg mapping's first packet: packet type 0x7F, "VELK", the mapping version,
// the number of header packets that follow (big-endian), the native stream marker and the
// STREAMINFO block as the native stream has it. Every later packet holds one metadata block
// or one frame as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

// No packet of a valid stream is longer than a metadata block with its header. The first packet
// is 51 bytes; the largest frame, 65536 samples of 8 channels of 32 bits stored raw (a side
// channel with one bit more), takes about 2.1 MB. A packet that pages continue beyond this is
// damage: gathered without end, it would hold the rest of the file in memory.
inline constexpr std::size_t kOggLongestPacket = 4 + std::size_t{kMaxMetadataLength};

// The header-packet count is a 16-bit field.
inline constexpr std::uint32_t kOggMaxHeaderCount = 65535;

}  // namespace velk

namespace velk {

// Ogg page headers: 27 bytes, then one lacing value per segment.
inline constexpr std::size_t kOggPageHeaderBytes = 27;
inline constexpr std::size_t kOggMaxSegments = 255;
inline constexpr std::size_t kOggPageGranuleAt = 6;
inline constexpr std::size_t kOggPageSegmentCountAt = 26;
inline constexpr std::uint8_t kOggContinuedPacket = 0x01;
// A packet flushed onto pages of its own fits in one page when its lacing values do: 254 of
// 255 and a last one below 255.
inline constexpr std::size_t kOggLargestOnePagePacket = (kOggMaxSegments - 1) * 255 + 254;

// The granule position of a page from its header bytes; none for bytes that are not a page
// header.
inline std::optional<std::int64_t> ogg_page_granule_position(std::span<const std::uint8_t> header) {
  if (header.size() < kOggPageHeaderBytes || header[0] != 'O' || header[1] != 'g' || header[2] != 'g' ||
      header[3] != 'S')
    return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = value << 8 | header[kOggPageGranuleAt + i];
  return static_cast<std::int64_t>(value);
}

}  // namespace velk
