// A cue sheet text file read into the CUESHEET block a stream carries: for the encoder's
// --cuesheet and for velk-tag's --cue-in, with the same rules and messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velk/format.h"

namespace velk::program {

// CD-DA rules apply to audio a disc could hold: 1 or 2 channels of 16 bits at 44100 Hz.
[[nodiscard]] bool is_cd_audio(unsigned channels, unsigned bits_per_sample, unsigned sample_rate);

// Where the samples of the stream come from, which the messages name.
enum class CueSheetTarget : unsigned { ENCODING, STREAM };

// Reads the cue sheet `path` for a stream of `total_samples` samples (its lead-out). Null
// after printing why, with the base name: the total is unknown (0), the file cannot be
// opened, or the text breaks a rule (its line and the rule).
[[nodiscard]] std::unique_ptr<StreamMetadata> import_cue_sheet(const std::string& base_name, const std::string& path,
                                                               bool cd_audio, std::uint64_t total_samples,
                                                               CueSheetTarget target = CueSheetTarget::ENCODING);

}  // namespace velk::program
