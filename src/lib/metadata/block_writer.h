// The byte-level writer of metadata blocks, and the check that a block can be written as it is.
#pragma once

#include <array>
#include <cstdint>

#include "metadata/block_reader.h"
#include "metadata/stream_io.h"
#include "velk/format.h"

namespace velk::metadata_detail {

// True if the block's contents are of its type, serialise to exactly its length, and every
// field fits its width in the stream (the length its 24 bits among them). Anything else would
// be written as a block that says something else than it holds.
[[nodiscard]] bool block_writable(const StreamMetadata& block);

std::array<std::uint8_t, kBlockHeaderLength> block_header_bytes(bool is_last, MetadataType type, std::uint32_t length);

// Writes the block's header (with its is_last flag) and contents. A block that is not
// writable is ILLEGAL_INPUT, and nothing is written.
IoStatus write_block(const MetadataIoCallbacks::WriteCallback& write, const StreamMetadata& block);

}  // namespace velk::metadata_detail
