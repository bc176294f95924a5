// The metadata blocks as the Ogg encoders hand them on: the first VORBIS_COMMENT block moved to
// the front, so that in Ogg the comment packet always follows the first packet, and the count
// of header packets the first packet announces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velk/format.h"

namespace velk {

// `ordered` receives the blocks with the first VORBIS_COMMENT block moved to the front and the
// blocks before it shifted up by one, the rest in their order. False when memory runs out.
[[nodiscard]] bool order_comment_first(std::span<StreamMetadata* const> blocks, std::vector<StreamMetadata*>& ordered);

// The header packets after the first packet: one per block, and one more for the VORBIS_COMMENT
// block the stream encoder writes of its own when none is among them.
std::uint64_t ogg_header_packet_count(std::span<StreamMetadata* const> blocks);

}  // namespace velk
