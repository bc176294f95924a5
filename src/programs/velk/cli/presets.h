// Compression presets -0 to -8 (the library's, velk/encoder_presets.h) and the impractical
// maximum.
#pragma once

#include "common/options.h"
#include "velk/encoder_presets.h"

namespace velk::cli {

// The largest partition order -r takes, as the help documents it, and the one the impractical
// level sets; the encoder holds the orders to its own limit (kMaxRicePartitionOrder).
inline constexpr unsigned kMaxPartitionOrderOption = 16;

// Sets exactly the nine fields a preset covers, its partition orders as given ones, and not
// the block size (options given before the level, as -b or -V, stay).
// level <= kHighestEncoderPreset.
void apply_compression_preset(program::ProgramOptions& options, unsigned level);

// Every search on, the largest orders, and outside the streamable subset.
void apply_impractical_compression(program::ProgramOptions& options);

}  // namespace velk::cli
