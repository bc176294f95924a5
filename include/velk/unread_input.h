// What an input holds beyond the stream a file decoder read from it, as the decoder finds it
// once the stream has ended: a reader that stops at the stream's end would otherwise pass
// over whatever follows (another stream written after it, a tag another program appended, a
// second logical stream in an Ogg file) without a word.
#pragma once

#include <array>
#include <cstdint>

namespace velk {

// What the bytes after a stream are, as far as their first and last bytes tell.
enum class UnreadKind : unsigned {
  NONE = 0,                // there are none
  BYTES = 1,               // bytes of no known form
  STREAM = 2,              // they begin with the stream marker: another stream follows
  ID3V1_TAG = 3,           // exactly one 128-byte ID3v1 tag
  APE_TAG = 4,             // exactly one APE tag
  APE_AND_ID3V1_TAGS = 5,  // an APE tag and an ID3v1 tag after it
};
inline constexpr std::array<const char*, 6> UnreadKindString = {
    "VELK__UNREAD_NONE",      "VELK__UNREAD_BYTES",   "VELK__UNREAD_STREAM",
    "VELK__UNREAD_ID3V1_TAG", "VELK__UNREAD_APE_TAG", "VELK__UNREAD_APE_AND_ID3V1_TAGS",
};

struct UnreadInput {
  // Bytes after the stream's last frame: in a native file, to the end of the input; in Ogg,
  // those the logical stream carries after its last frame and those outside any page.
  std::uint64_t bytes = 0;
  UnreadKind kind = UnreadKind::NONE;
  // Ogg: the logical streams beside the one read, and those that begin once every stream of
  // its link has ended (the later links of a chained file).
  std::uint32_t other_streams = 0;
  std::uint32_t later_streams = 0;

  bool all_read() const { return bytes == 0 && other_streams == 0 && later_streams == 0; }
};

}  // namespace velk
