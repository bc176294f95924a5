// Compression presets -0 to -8 and the impractical maximum.
#pragma once

#include "program/options.h"

namespace velk::cli {

inline constexpr unsigned kHighestPreset = 8;

// Sets exactly the nine fields a preset covers (not the block size). level <= kHighestPreset.
void apply_compression_preset(program::ProgramOptions& options, unsigned level);

// Every search on, the largest orders, and outside the streamable subset.
void apply_impractical_compression(program::ProgramOptions& options);

}  // namespace velk::cli
