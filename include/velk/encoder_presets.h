// The compression presets 0 to 8: the coding settings `velk -0` to `velk -8` encode with, for
// every client that wants the same bytes as the program at the same level.
#pragma once

#include "velk/encoder_settings.h"

namespace velk {

inline constexpr unsigned kHighestEncoderPreset = 8;

// Sets exactly the nine fields a preset covers (the searches, stereo decorrelation, LPC order
// and precision, partition orders); every other field stays. Nothing changes for a level
// above kHighestEncoderPreset.
void apply_encoder_preset(EncoderSettings& settings, unsigned level);

// The block size used when none is given: 1152 for fixed predictors alone, 4608 with LPC.
unsigned default_blocksize(const EncoderSettings& settings);

// The whole record of a level, as the program codes with it before it adds the input's format:
// the defaults, the preset's fields and its block size. The defaults for a level above
// kHighestEncoderPreset.
EncoderSettings encoder_preset(unsigned level);

}  // namespace velk
