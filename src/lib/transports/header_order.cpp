// The order of the metadata blocks in Ogg and the header-packet count.
#include "transports/header_order.h"

#include <algorithm>

#include "format/allocation.h"

namespace velk {

namespace {
// Copies the block pointers into a list led by the comment block and counts the header packets
// they make. A null pointer is not taken for a comment block, yet it stays in the list and is
// counted.
bool is_comment(const StreamMetadata* block) { return block != nullptr && block->type == MetadataType::VORBIS_COMMENT; }
}  // namespace

bool order_comment_first(std::span<StreamMetadata* const> blocks, std::vector<StreamMetadata*>& ordered) {
  if (!allocating([&] { ordered.assign(blocks.begin(), blocks.end()); })) return false;
  const auto comment = std::find_if(ordered.begin(), ordered.end(), is_comment);
  // With blocks A, B, C, D and C the comment, this gives C, A, B, D.
  if (comment != ordered.end()) std::rotate(ordered.begin(), comment, comment + 1);
  return true;
}

std::uint64_t ogg_header_packet_count(std::span<StreamMetadata* const> blocks) {
  const bool has_comment = std::any_of(blocks.begin(), blocks.end(), is_comment);
  return blocks.size() + (has_comment ? 0 : 1);
}

}  // namespace velk
