// PageWalk: an Ogg file from its start as a sequence of units: whole pages whose checksum is
// right, and the runs of bytes between them that are no such page. An edit copies every unit
// it does not own as it is, so what it cannot read it still keeps.
//
// Page fields are read from the page's own bytes; nothing beyond the 27-byte header, its
// segment table and the body they declare is ever read or held (65307 bytes at most).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "transports/mapping_layout.h"
#include "velk/metadata_callbacks.h"

namespace velk {

inline constexpr std::size_t kOggPageSequenceAt = 18;
inline constexpr std::size_t kOggPageSerialAt = 14;
inline constexpr std::size_t kOggPageFlagsAt = 5;
inline constexpr std::uint8_t kOggFirstPage = 0x02;
inline constexpr std::uint8_t kOggLastPage = 0x04;
inline constexpr std::size_t kOggLongestPage = kOggPageHeaderBytes + kOggMaxSegments + kOggMaxSegments * 255;

// A whole page's bytes, header first.
struct OggPageView {
  std::span<const std::uint8_t> bytes;

  std::uint8_t flags() const { return bytes[kOggPageFlagsAt]; }
  bool continued() const { return (flags() & kOggContinuedPacket) != 0; }
  bool first() const { return (flags() & kOggFirstPage) != 0; }
  bool last() const { return (flags() & kOggLastPage) != 0; }
  std::uint32_t serial_number() const { return little_endian(kOggPageSerialAt); }
  std::uint32_t sequence() const { return little_endian(kOggPageSequenceAt); }
  std::span<const std::uint8_t> lacing() const {
    return bytes.subspan(kOggPageHeaderBytes, bytes[kOggPageSegmentCountAt]);
  }
  std::span<const std::uint8_t> body() const { return bytes.subspan(kOggPageHeaderBytes + lacing().size()); }

 private:
  std::uint32_t little_endian(std::size_t at) const {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
  }
};

// The page with another sequence number and its checksum made right for it.
void renumber_ogg_page(std::span<std::uint8_t> page, std::uint32_t sequence);

class PageWalk {
 public:
  enum class Step { UNIT, END, READ_ERROR, NO_MEMORY };
  struct Unit {
    bool is_page = false;
    std::uint64_t offset = 0;             // in the file
    std::span<const std::uint8_t> bytes;  // valid until the next call
  };

  // Reads from the source's position on, which counts as offset 0.
  explicit PageWalk(const MetadataIoCallbacks::ReadCallback& read) : read_(read) {}

  [[nodiscard]] Step next(Unit& unit);

 private:
  // Until `count` bytes are held from begin_ on, or the source has ended; false on an error.
  [[nodiscard]] bool fill(std::size_t count);
  // The length of the page at begin_ when a whole one with a right checksum is there, else 0.
  std::size_t page_length();

  const MetadataIoCallbacks::ReadCallback& read_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;  // of begin_
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace velk
