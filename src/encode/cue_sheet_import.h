// --cuesheet: the cue sheet text file read into the CUESHEET block an encoded file carries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velk/format.h"

namespace velk::encode {

// CD-DA rules apply to audio a disc could hold: 1 or 2 channels of 16 bits at 44100 Hz.
[[nodiscard]] bool is_cd_audio(unsigned channels, unsigned bits_per_sample, unsigned sample_rate);

// Reads the cue sheet `path` for a file of `samples_to_encode` samples (its lead-out). Null
// after printing why, with the input's base name: the total is unknown (0), the file cannot
// be opened, or the text breaks a rule (its line and the rule).
[[nodiscard]] std::unique_ptr<StreamMetadata> import_cue_sheet(const std::string& base_name, const std::string& path,
                                                               bool cd_audio, std::uint64_t samples_to_encode);

}  // namespace velk::encode
