// The padding rules of a chain write.
#include "metadata/padding_plan.h"

#include "metadata/block_reader.h"

namespace velk::metadata_detail {

PaddingPlan plan_padding(std::uint64_t current, std::uint64_t initial, const StreamMetadata& last) {
  const bool last_is_padding = last.type == MetadataType::PADDING;
  const std::uint64_t last_bytes = std::uint64_t{kBlockHeaderLength} + last.length;
  // The new size covers the old block and the gap: with current 100, initial 120 and a last length
  // of 10, the plan is 14 + 20 = 34 bytes.
  if (current < initial && last_is_padding) return {true, last_bytes + (initial - current)};
  // A separate block needs room for its header, so a gap of exactly 4 adds an empty one, while a
  // gap of 1 to 3 gets no plan.
  if (initial >= current + kBlockHeaderLength) return {false, initial - current};
  if (current > initial && last_is_padding) {
    const std::uint64_t excess = current - initial;
    if (last_bytes == excess) return {true, 0};
    // At least a header must remain. With a last length of 10, an excess of 10 leaves 4 bytes and
    // 14 removes the block, but 11 to 13 get no plan.
    if (last.length >= excess) return {true, last_bytes - excess};
  }
  return {};
}

std::uint64_t length_after(const PaddingPlan& plan, std::uint64_t current, const StreamMetadata& last) {
  const std::uint64_t removed = plan.replace_last ? std::uint64_t{kBlockHeaderLength} + last.length : 0;
  return current - removed + plan.bytes;
}

std::vector<std::uint32_t> padding_pieces(std::uint64_t bytes) {
  constexpr std::uint64_t kLargestPiece = std::uint64_t{kMaxMetadataLength} + kBlockHeaderLength;
  std::vector<std::uint32_t> lengths;
  while (bytes > kLargestPiece) {
    // A rest of 1 to 3 bytes could not be a block: this piece leaves a whole header.
    std::uint64_t piece = kLargestPiece;
    // Two bytes over the largest piece, for instance, makes this piece two shorter and leaves 4.
    if (bytes - piece < kBlockHeaderLength) piece = bytes - kBlockHeaderLength;
    lengths.push_back(static_cast<std::uint32_t>(piece - kBlockHeaderLength));
    bytes -= piece;
  }
  lengths.push_back(static_cast<std::uint32_t>(bytes - kBlockHeaderLength));
  return lengths;
}

}  // namespace velk::metadata_detail
