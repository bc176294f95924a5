// A cue sheet text file read into the CUESHEET block a stream carries: for the encoder's
// --cuesheet and for velk-tag's --cue-in, with the same rules and messages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "velk/format.h"

namespace velk::program {

// CD-DA rules apply to audio a disc could hold: 1 or 2 channels of 16 bits at 44100 Hz.
[[nodiscard]] bool is_cd_audio(unsigned channels, unsigned bits_per_sample, unsigned sample_rate);

// Where the samples of the stream come from, which the messages name.
enum class CueSheetTarget : unsigned { ENCODING, STREAM };

// The form of the audio the sheet describes.
struct CueAudio {
  unsigned channels = 0;
  unsigned bits_per_sample = 0;
  std::uint32_t sample_rate = 0;
};

// The tag that keeps a sheet's whole text where the block cannot hold all of it.
inline constexpr const char* kCueSheetTagName = "CUESHEET";

struct ImportedCueSheet {
  std::unique_ptr<StreamMetadata> block;  // null after printing why
  // The whole text, when it says more than the block can hold (titles, performers, remarks)
  // and is UTF-8, so that it can go into a CUESHEET tag.
  std::optional<std::string> whole_text;
};

// Reads the cue sheet `path` for a stream of `total_samples` samples (its lead-out). A sheet
// for CD audio follows the rules of a disc; audio that is not CD audio, or not whole CD
// sectors, gets a sheet without the CD flag, with an INFO line saying so. No block, after
// printing why with the base name, when the total is unknown (0), the file cannot be read, or
// the text breaks a rule (its line and the rule).
[[nodiscard]] ImportedCueSheet import_cue_sheet(const std::string& base_name, const std::string& path,
                                                const CueAudio& audio, std::uint64_t total_samples,
                                                CueSheetTarget target = CueSheetTarget::ENCODING);

}  // namespace velk::program
