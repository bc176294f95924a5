// The byte-level reader of metadata blocks: the start of a stream (an ID3v2 tag and the
// marker), block headers, and block contents checked against the block's own length.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "metadata/stream_io.h"
#include "velk/format.h"

namespace velk::metadata_detail {

inline constexpr std::uint32_t kBlockHeaderLength = 4;

struct BlockHeader {
  bool is_last = false;
  MetadataType type = MetadataType::STREAMINFO;
  std::uint32_t length = 0;
};

// From the stream's position, skips one leading ID3v2 tag and reads the marker; on OK the
// position is the first block header.
IoStatus find_first_block(const MetadataIoCallbacks& io);

// Reads a header; the type must be a code a block may have (not 127), and a header cut short
// by the end of the data is BAD_METADATA.
IoStatus read_block_header(const MetadataIoCallbacks& io, BlockHeader& header);

// Reads the contents of the block whose header was just read into a new block. Contents cut
// short by the end of the data, or whose inner lengths and counts do not add up to exactly the
// block's length, are BAD_METADATA.
IoStatus read_block_contents(const MetadataIoCallbacks& io, const BlockHeader& header,
                             std::unique_ptr<StreamMetadata>& block);

// The contents of a block of the block's type and length from exactly these bytes.
IoStatus parse_block_contents(std::span<const std::uint8_t> bytes, StreamMetadata& block);

}  // namespace velk::metadata_detail
