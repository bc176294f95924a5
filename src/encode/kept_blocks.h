// The metadata blocks a VELK stream given as input passes on to its re-encoding: its tags,
// its cue sheet, its APPLICATION blocks and the blocks of types this program does not know,
// which it cannot judge and so carries over unchanged. The seek table, padding and STREAMINFO
// are made anew for the new stream.
#pragma once

#include <memory>
#include <vector>

#include "velk/format.h"

namespace velk::encode {

struct KeptBlocks {
  std::unique_ptr<StreamMetadata> tags;  // VORBIS_COMMENT
  std::unique_ptr<StreamMetadata> cue_sheet;
  std::vector<std::unique_ptr<StreamMetadata>> carried;  // APPLICATION and unknown, in stream order
};

}  // namespace velk::encode
