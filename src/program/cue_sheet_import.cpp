#include "program/cue_sheet_import.h"

#include <cinttypes>
#include <cstdio>

#include "program/console.h"
#include "program/owned_file.h"
#include "velk/cuesheet.h"

namespace velk::program {

using program::file_message;
using program::MessageKind;

bool is_cd_audio(unsigned channels, unsigned bits_per_sample, unsigned sample_rate) {
  return (channels == 1 || channels == 2) && bits_per_sample == 16 && sample_rate == kCdSampleRate;
}

std::unique_ptr<StreamMetadata> import_cue_sheet(const std::string& base_name, const std::string& path,
                                                 bool cd_audio, std::uint64_t total_samples, CueSheetTarget target) {
  const char* name = base_name.c_str();
  const bool encoding = target == CueSheetTarget::ENCODING;
  // The lead-out sits at the end of the stream, which must be known before the first frame.
  if (total_samples == 0) {
    file_message(MessageKind::ERROR, name, " cannot import cuesheet when the number of %s is unknown\n",
                 encoding ? "input samples to encode" : "samples in the stream");
    return nullptr;
  }
  const program::OwnedFile file(std::fopen(path.c_str(), "r"));
  if (!file) {
    file_message(MessageKind::ERROR, name, " opening cuesheet \"%s\" for reading\n", path.c_str());
    return nullptr;
  }
  CueSheetParseResult result = parse_cue_sheet(file.get(), cd_audio, total_samples);
  if (!result) {
    file_message(MessageKind::ERROR, name, " parsing cuesheet \"%s\" on line %" PRIu64 ": %s\n", path.c_str(),
                 result.line, result.error);
    return nullptr;
  }
  // The rules of the block as a whole are the encoder's to check; said here, the reason is
  // not lost in a state name. A disc's length is whole sectors, the lead-out's offset too.
  const CueSheet& cue_sheet = std::get<CueSheet>(result.block->data);
  if (cue_sheet.is_cd && total_samples % kCdFrameSamples != 0) {
    file_message(MessageKind::ERROR, name,
                 ", cuesheet \"%s\" is for CD audio, whose length must be whole sectors of %" PRIu64
                 " samples; the %s has %" PRIu64 " samples%s\n",
                 path.c_str(), kCdFrameSamples, encoding ? "input" : "stream", total_samples,
                 encoding ? " (--sector-align pads it)" : "");
    return nullptr;
  }
  const char* violation = nullptr;
  if (!legal_cue_sheet(cue_sheet, cue_sheet.is_cd, &violation)) {
    file_message(MessageKind::ERROR, name, ", cuesheet \"%s\" cannot be stored: %s\n", path.c_str(), violation);
    return nullptr;
  }
  return std::move(result.block);
}

}  // namespace velk::program
