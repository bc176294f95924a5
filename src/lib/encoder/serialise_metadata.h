// Writer of one metadata block: header and contents.
#pragma once

#include "format/bitbuffer.h"
#include "velk/format.h"

namespace velk {

// Appends the block. A VORBIS_COMMENT block is written with this library's vendor string in
// place of its own, and its length corrected by the difference. False when a write fails, when
// the contents do not match the type, or when a value does not fit its field (the length
// included); the writer never reads past the data the block holds.
[[nodiscard]] bool write_metadata_block(const StreamMetadata& block, BitBuffer& bb);

}  // namespace velk
