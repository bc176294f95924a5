// The blocks of a file as they were read, kept to tell whether the edits changed anything. A
// copy of the chain would double what the metadata takes in memory, and comments are where it
// takes the most (each one a vector of its own): here every VORBIS_COMMENT block's comments are
// kept as one run of bytes with their lengths, about the size they take in the file, and the
// other blocks as copies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tag/chain_blocks.h"
#include "velk/format.h"

namespace velk::tag {

class MetadataSnapshot {
 public:
  // Keeps the blocks as they are now; false when memory ran out.
  [[nodiscard]] bool take(const BlockList& blocks);
  // Whether the blocks are exactly those kept, field by field.
  [[nodiscard]] bool matches(const BlockList& blocks) const;

 private:
  struct Kept {
    // The block, but for a VORBIS_COMMENT block without its comments, which follow.
    std::unique_ptr<StreamMetadata> block;
    std::vector<std::uint8_t> comment_bytes;
    std::vector<std::uint32_t> comment_ends;  // where each comment ends in comment_bytes
  };
  [[nodiscard]] static bool keep(const StreamMetadata& block, Kept& kept);
  [[nodiscard]] static bool same(const Kept& kept, const StreamMetadata& block);

  std::vector<Kept> blocks_;
};

}  // namespace velk::tag
