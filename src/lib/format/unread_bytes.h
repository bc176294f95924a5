// The bytes a reader passes over after the end of a stream: counted, with the first and last
// few kept, so that what they are can be named (another stream, a tag appended to the file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "velk/unread_input.h"

namespace velk {

class UnreadBytes {
 public:
  // Bytes in the order they lie in the input.
  void add(std::span<const std::uint8_t> bytes);
  // Bytes counted but not looked at, between those added before and after (the middle of a
  // file that can be sought in).
  void add_unseen(std::uint64_t count) { count_ += count; }

  std::uint64_t count() const { return count_; }
  UnreadKind kind() const;

 private:
  // The longest form named by its last bytes: an APE tag's footer, then an ID3v1 tag.
  static constexpr std::size_t kTailBytes = 32 + 128;

  std::uint64_t count_ = 0;
  std::array<std::uint8_t, 4> head_{};
  std::size_t head_size_ = 0;
  std::array<std::uint8_t, kTailBytes> tail_{};
  std::size_t tail_size_ = 0;
};

}  // namespace velk
