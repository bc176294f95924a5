// The metadata blocks a VELK stream given as input passes on to its re-encoding: its tags,
// its cue sheet, and every other block unchanged (APPLICATION, PICTURE, and the types this
// program does not know, which it cannot judge). The seek table, padding and STREAMINFO
// are made anew for the new stream.
#pragma once

#include <memory>
#include <vector>

#include "velk/format.h"

namespace velk::encode {

struct KeptBlocks {
  std::unique_ptr<StreamMetadata> tags;  // VORBIS_COMMENT
  std::unique_ptr<StreamMetadata> cue_sheet;
  std::vector<std::unique_ptr<StreamMetadata>> carried;  // the others, in stream order
};

}  // namespace velk::encode
