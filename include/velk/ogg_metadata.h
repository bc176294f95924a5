// The metadata of a VELK stream in an Ogg file: its header packets read into a MetadataChain,
// and written back by a new file (see velk/metadata_carrier.h).
//
// The stream edited is the first logical stream whose first packet is this mapping's, as the
// decoder chooses by default; its header packets are the blocks, up to the one marked last.
// The new file keeps every other byte as it was: the pages of other logical streams and of
// later links, and any bytes that are no page, unchanged and in their order. The stream's
// first packet goes on a page of its own where its first page was, with the count of header
// packets made right; the other header packets follow, each beginning a page, where the second
// header page was (the VORBIS_COMMENT block first, as the encoder writes them); every later
// page of the stream keeps its bytes and granule position, with its sequence number moved by
// the change in the number of header pages and its checksum made right. Audio that began on
// the last header page begins a page of its own.
//
// There is no writing in place in Ogg: PADDING is kept as it is, but never used as slack, and
// every edit makes a new file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "velk/metadata_carrier.h"

namespace velk {

// The carrier for Ogg files: those that begin with a page ("OggS").
const MetadataCarrier& ogg_metadata_carrier();

// Where the frames of the VELK stream of an Ogg file begin, counted as seek points count them:
// for each frame packet in stream order, the offset of the page it begins on from the first
// page after the stream's header pages, as a rewrite of the header pages leaves them. OK, or
// why not, as MetadataCarrier::read_blocks (ERROR_OPENING_FILE when the file cannot be opened).
[[nodiscard]] MetadataChainStatus ogg_frame_offsets(std::string_view filename, std::vector<std::uint64_t>& offsets);

}  // namespace velk
