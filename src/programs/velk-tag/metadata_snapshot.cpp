/*
 * Decides whether edited metadata still equals what was read. take() keeps every block in order
 * and matches() later compares a block list against them position by position, so a moved, added
 * or dropped block counts as a change. Both treat VORBIS_COMMENT blocks apart, packing their
 * comments into one byte run, and leave other blocks to block_clone and block_equal.
 */
#include "tag/metadata_snapshot.h"

#include <algorithm>

#include "format/allocation.h"
#include "velk/metadata.h"

namespace velk::tag {

bool MetadataSnapshot::keep(const StreamMetadata& block, Kept& kept) {
  const auto* comments = std::get_if<VorbisComment>(&block.data);
  if (block.type != MetadataType::VORBIS_COMMENT || comments == nullptr) {
    kept.block = block_clone(block);
    return kept.block != nullptr;
  }
  return allocating([&] {
    // Summing the sizes first lets the byte run be reserved once instead of growing comment by
    // comment.
    std::size_t total = 0;
    for (const VorbisCommentEntry& entry : comments->comments) total += entry.entry.size();
    kept.comment_bytes.reserve(total);
    kept.comment_ends.reserve(comments->comments.size());
    for (const VorbisCommentEntry& entry : comments->comments) {
      kept.comment_bytes.insert(kept.comment_bytes.end(), entry.entry.begin(), entry.entry.end());
      // A block's length is 24 bits, so no end passes 32.
      kept.comment_ends.push_back(static_cast<std::uint32_t>(kept.comment_bytes.size()));
    }
    kept.block = std::make_unique<StreamMetadata>();
    kept.block->type = block.type;
    kept.block->is_last = block.is_last;
    kept.block->length = block.length;
    // The comment list stays empty here; same() compares the vendor string from this block and the
    // comments from the packed bytes.
    kept.block->data = VorbisComment{comments->vendor_string, {}};
  });
}

bool MetadataSnapshot::same(const Kept& kept, const StreamMetadata& block) {
  const StreamMetadata& was = *kept.block;
  const auto* comments = std::get_if<VorbisComment>(&block.data);
  if (was.type != MetadataType::VORBIS_COMMENT || comments == nullptr) return block_equal(was, block);
  if (block.type != was.type || block.is_last != was.is_last || block.length != was.length) return false;
  if (comments->vendor_string != std::get<VorbisComment>(was.data).vendor_string) return false;
  if (comments->comments.size() != kept.comment_ends.size()) return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < kept.comment_ends.size(); ++i) {
    const std::vector<std::uint8_t>& now = comments->comments[i].entry;
    // Each comment spans from the previous end to its own: ends 5 and 8 mean bytes 0 to 4 and 5 to
    // 7, so the second must be 3 bytes long.
    const std::size_t end = kept.comment_ends[i];
    if (now.size() != end - start ||
        !std::equal(now.begin(), now.end(), kept.comment_bytes.begin() + static_cast<std::ptrdiff_t>(start))) {
      return false;
    }
    start = end;
  }
  return true;
}

bool MetadataSnapshot::take(const BlockList& blocks) {
  blocks_.clear();
  if (!allocating([&] { blocks_.resize(blocks.size()); })) return false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!keep(*blocks[i], blocks_[i])) return false;
  }
  return true;
}

bool MetadataSnapshot::matches(const BlockList& blocks) const {
  // Equal counts make the shared index below valid for both lists.
  if (blocks.size() != blocks_.size()) return false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!same(blocks_[i], *blocks[i])) return false;
  }
  return true;
}

}  // namespace velk::tag
