/*
 * Counts the bytes passed over and holds on to the first four and the last 160, then names the
 * whole run from those alone. add() must get the bytes in input order, because it fills the head
 * once and slides the tail along. kind() changes nothing and names a tag only when the tag's
 * length accounts for the full count.
 */
#include "format/unread_bytes.h"

#include <algorithm>
#include <cstring>

#include "velk/format.h"

namespace velk {

namespace {

constexpr std::size_t kId3v1Bytes = 128;
constexpr std::size_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeader = 0x80000000u;

std::uint32_t le32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

bool is_id3v1(std::span<const std::uint8_t> bytes) {
  return bytes.size() == kId3v1Bytes && std::memcmp(bytes.data(), "TAG", 3) == 0;
}

// The whole tag's length from its footer: the stated size covers the items and the footer,
// and a header of the footer's size when the flags say there is one.
std::uint64_t ape_tag_length(std::span<const std::uint8_t> footer) {
  if (std::memcmp(footer.data(), "APETAGEX", 8) != 0) return 0;
  const std::uint64_t size = le32(footer.data() + 12);
  return size + ((le32(footer.data() + 20) & kApeHasHeader) != 0 ? kApeFooterBytes : 0);
}

}  // namespace

void UnreadBytes::add(std::span<const std::uint8_t> bytes) {
  count_ += bytes.size();
  const std::size_t to_head = std::min(bytes.size(), head_.size() - head_size_);
  std::copy_n(bytes.begin(), to_head, head_.begin() + static_cast<std::ptrdiff_t>(head_size_));
  head_size_ += to_head;
  // A piece at least as long as the tail replaces it outright, as nothing older can be among the
  // last bytes.
  if (bytes.size() >= tail_.size()) {
    std::copy(bytes.end() - static_cast<std::ptrdiff_t>(tail_.size()), bytes.end(), tail_.begin());
    tail_size_ = tail_.size();
    return;
  }
  // With 150 bytes held and 20 added, keep is 140: the newest 140 move to the front and the 20
  // follow them.
  const std::size_t keep = std::min(tail_size_, tail_.size() - bytes.size());
  std::memmove(tail_.data(), tail_.data() + (tail_size_ - keep), keep);
  std::copy(bytes.begin(), bytes.end(), tail_.begin() + static_cast<std::ptrdiff_t>(keep));
  tail_size_ = keep + bytes.size();
}

UnreadKind UnreadBytes::kind() const {
  if (count_ == 0) return UnreadKind::NONE;
  if (head_size_ == kStreamMarker.size() && std::equal(kStreamMarker.begin(), kStreamMarker.end(), head_.begin()))
    return UnreadKind::STREAM;
  const std::span<const std::uint8_t> tail(tail_.data(), tail_size_);
  // add_unseen() can raise the count above what the tail holds, hence the min.
  if (count_ == kId3v1Bytes && is_id3v1(tail.last(std::min(tail.size(), kId3v1Bytes)))) return UnreadKind::ID3V1_TAG;
  // An APE tag ends the input, or comes just before an ID3v1 tag that does.
  for (const std::size_t after : {std::size_t{0}, kId3v1Bytes}) {
    if (tail.size() < kApeFooterBytes + after) continue;
    if (after != 0 && !is_id3v1(tail.last(after))) continue;
    const std::uint64_t length = ape_tag_length(tail.subspan(tail.size() - after - kApeFooterBytes, kApeFooterBytes));
    // The lower bound also drops the 0 that stands for no footer.
    if (length >= kApeFooterBytes && length + after == count_)
      return after == 0 ? UnreadKind::APE_TAG : UnreadKind::APE_AND_ID3V1_TAGS;
  }
  return UnreadKind::BYTES;
}

}  // namespace velk
