// The extra effort levels (-x1 to -x6): what each adds to the encoder's search on top of the
// settings it is given. Every level writes an ordinary stream; level 0 adds nothing.
#pragma once

#include <cstdint>

#include "encoder/block_splitter.h"
#include "encoder/frame_coder.h"
#include "velk/stream_encoder.h"

namespace velk {

struct ExtraEffort {
  SearchSettings lpc;             // only its extra effort fields are used
  bool exact_partitions = false;  // exact sizes, escape partitions, the parameter search
  unsigned rice_search_distance = 0;
  bool stereo_every_frame = false;
  bool light_parts = false;
  unsigned split_depth = 0;  // variable block sizes: halvings of the configured block size
  SplitSearch split_search = SplitSearch::CODED;
};

// Level 0 (or anything above the highest level, taken as the highest) to its tools.
ExtraEffort extra_effort(unsigned level);

// The coder's settings with the level's tools added.
void add_extra_effort(const ExtraEffort& effort, FrameCoderSettings& settings);

}  // namespace velk
