// MetadataCarrier: how a file carries the metadata blocks of a stream when it is not a bare
// native stream (a VELK stream in Ogg). A MetadataChain read by name with a carrier asks it
// whether the file is one of its kind; if so, it reads the blocks through it, and every write
// makes a new file through it, which then takes the old one's place by the chain's own safe
// rewrite (lock, unchanged check, temporary file, rename). Nothing is ever written into the
// file itself: a carrier that could not keep the rest of the file as it is says no.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "velk/format.h"
#include "velk/metadata_callbacks.h"
#include "velk/metadata_chain.h"

namespace velk {

class MetadataCarrier {
 public:
  virtual ~MetadataCarrier() = default;

  // Whether a file that begins with these bytes (its first four, fewer in a shorter file) is
  // carried this way.
  virtual bool carries(std::span<const std::uint8_t> first_bytes) const = 0;

  // The stream's blocks, STREAMINFO first, from the source (read and seek) at offset 0. OK, or
  // why not: NOT_A_VELK_FILE, BAD_METADATA, METADATA_TOO_LARGE (beyond kMaxChainBytes or
  // kMaxChainBlocks), READ_ERROR, SEEK_ERROR, MEMORY_ALLOCATION_ERROR.
  [[nodiscard]] virtual MetadataChainStatus read_blocks(const MetadataIoCallbacks& source,
                                                        std::vector<std::unique_ptr<StreamMetadata>>& blocks) const = 0;

  // The whole file anew, to `sink`: the source (read and seek, from offset 0) with `blocks`
  // (STREAMINFO first) in place of the stream's blocks. OK, or why not, as read_blocks, and
  // ILLEGAL_INPUT for blocks the carrier cannot hold, WRITE_ERROR when the sink refuses.
  [[nodiscard]] virtual MetadataChainStatus write_file(std::span<const StreamMetadata* const> blocks,
                                                       const MetadataIoCallbacks& source,
                                                       const MetadataIoCallbacks::WriteCallback& sink) const = 0;
};

}  // namespace velk
