// The metadata of a file as text: its tags as NAME=VALUE lines, and every block with its
// fields in readable form. Both take the blocks as a chain read them, whatever they hold, and
// write as they go, so that a listing takes no memory beyond the blocks. The texts of the file
// (tags, vendor string, catalog number, ISRC) appear with their control characters shown
// (tag/shown_text.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "tag/chain_blocks.h"

namespace velk::tag {

// Why the blocks cannot be a stream's metadata (none, the first not STREAMINFO, a second
// STREAMINFO), or null when they can.
const char* metadata_shape_problem(const BlockList& blocks);

// The comments of the first VORBIS_COMMENT block, one a line, each after `prefix`.
void list_tags(std::FILE* out, const BlockList& blocks, std::string_view prefix);

// Every block: its number, type and length, then its fields (STREAMINFO values with the MD5
// signature in hex, seek points, the vendor string and comments, cue sheet tracks and index
// points, the APPLICATION id and data length).
void list_blocks(std::FILE* out, const BlockList& blocks);

// The name of a block's type ("UNKNOWN" for the codes the format leaves open).
const char* type_name(const StreamMetadata& block);

// Bytes as lower-case hex digits.
[[nodiscard]] std::string hex_of(std::span<const std::uint8_t> bytes);

}  // namespace velk::tag
