// --keep-foreign-metadata on encode: the bytes of a WAVE, RF64 or AIFF input other than its
// samples, read from the file before anything is encoded, checked to rebuild the file exactly,
// and made into the blocks the stream keeps them in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "velk/foreign_chunks.h"
#include "velk/format.h"

namespace velk::encode {

struct CapturedForeignChunks {
  std::vector<std::unique_ptr<StreamMetadata>> blocks;  // the "vkfc" APPLICATION blocks
  ContainerLayout layout;                               // where the samples are in the input
};

// Reads `input` (not moved: the bytes are read by offset) through its chunks. False after a
// message naming `base_name` when its chunks cannot be kept: not a file that can be read by
// offset (standard input, a pipe), or chunks whose sizes do not describe the file exactly.
[[nodiscard]] bool capture_foreign_chunks(std::FILE* input, const std::string& base_name, CapturedForeignChunks& out);

// The reader must take the very samples the chunks frame: from `offset` of the file, `samples`
// of them. False after a message when it did not.
[[nodiscard]] bool samples_start_where_chunks_say(const CapturedForeignChunks& chunks, std::uint64_t offset,
                                                  const std::string& base_name);
[[nodiscard]] bool samples_are_what_chunks_say(const CapturedForeignChunks& chunks, std::uint64_t samples,
                                               const std::string& base_name);

}  // namespace velk::encode
