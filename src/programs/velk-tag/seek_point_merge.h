// Seek points for a file already encoded: targets resolved to the frames that hold them and
// merged into the file's seek table (a new one when it has none).
#pragma once

#include "tag/file_edit.h"
#include "velk/format.h"

namespace velk::tag {

// Resolves the targets of the template (sample numbers and placeholders) against the file's
// frames, decoding it if need be, and merges them into its SEEKTABLE, sorted and without
// duplicates. False after printing why.
[[nodiscard]] bool add_seek_points(FileEdit& edit, const SeekTable& targets);

}  // namespace velk::tag
