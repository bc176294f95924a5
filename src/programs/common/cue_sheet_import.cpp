/*
 * Turns a cue sheet file into a metadata block for a stream of known length. import_cue_sheet
 * reads the text, decides whether the rules of a disc apply, parses, checks the parsed sheet as a
 * whole, and only then asks whether the text says more than the block holds. The first of these
 * steps to fail prints its message and returns a result without a block. The disc decision travels
 * in not_cd: null selects the disc rules, anything else is the reason quoted in the INFO line.
 */
#include "common/cue_sheet_import.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "format/allocation.h"
#include "common/console.h"
#include "common/owned_file.h"
#include "velk/cuesheet.h"

namespace velk::program {

using program::file_message;
using program::MessageKind;

namespace {

// Far beyond any sheet of 99 tracks, and well within what a tag may hold.
constexpr std::size_t kMaxCueSheetText = 1 << 20;

enum class TextRead : unsigned { OK, CANNOT_OPEN, READ_ERROR, TOO_LARGE, NO_MEMORY };

// Appends the file to text piece by piece. error is set only for CANNOT_OPEN and READ_ERROR, and
// on any result but OK text may hold just the beginning of the file.
TextRead read_text(const std::string& path, std::string& text, int& error) {
  const program::OwnedFile file(std::fopen(path.c_str(), "r"));
  if (!file) {
    error = errno;
    return TextRead::CANNOT_OPEN;
  }
  char piece[4096];
  for (;;) {
    const std::size_t got = std::fread(piece, 1, sizeof piece, file.get());
    if (got == 0) break;
    // Checked before appending, so text never grows past the limit: exactly 1048576 bytes still
    // pass, one more is refused.
    if (text.size() + got > kMaxCueSheetText) return TextRead::TOO_LARGE;
    if (!allocating([&] { text.append(piece, got); })) return TextRead::NO_MEMORY;
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells a complete
  // text from a cut-off one.
  if (std::ferror(file.get())) {
    error = errno;
    return TextRead::READ_ERROR;
  }
  return TextRead::OK;
}

// Prints the message for a failed read and returns true when the caller must stop. error is used
// only in the two cases where read_text sets it.
bool read_failed(const char* name, const std::string& path, TextRead read, int error) {
  switch (read) {
    case TextRead::OK:
      return false;
    case TextRead::CANNOT_OPEN:
      file_message(MessageKind::ERROR, name, " opening cuesheet \"%s\" for reading: %s\n", path.c_str(),
                   std::strerror(error));
      return true;
    case TextRead::READ_ERROR:
      file_message(MessageKind::ERROR, name, " reading cuesheet \"%s\": %s\n", path.c_str(), std::strerror(error));
      return true;
    case TextRead::TOO_LARGE:
      file_message(MessageKind::ERROR, name, ", cuesheet \"%s\" is larger than %zu bytes; no cue sheet is that long\n",
                   path.c_str(), kMaxCueSheetText);
      return true;
    case TextRead::NO_MEMORY:
      file_message(MessageKind::ERROR, name, " allocating memory for cuesheet \"%s\"\n", path.c_str());
      return true;
  }
  return true;
}

}  // namespace

bool is_cd_audio(unsigned channels, unsigned bits_per_sample, unsigned sample_rate) {
  return (channels == 1 || channels == 2) && bits_per_sample == 16 && sample_rate == kCdSampleRate;
}

ImportedCueSheet import_cue_sheet(const std::string& base_name, const std::string& path, const CueAudio& audio,
                                  std::uint64_t total_samples, CueSheetTarget target) {
  ImportedCueSheet imported;
  const char* name = base_name.c_str();
  const bool encoding = target == CueSheetTarget::ENCODING;
  // The lead-out sits at the end of the stream, which must be known before the first frame.
  if (total_samples == 0) {
    file_message(MessageKind::ERROR, name, " cannot import cuesheet when the number of %s is unknown\n",
                 encoding ? "input samples to encode" : "samples in the stream");
    return imported;
  }
  std::string text;
  int error = 0;
  const TextRead read = read_text(path, text, error);
  if (read_failed(name, path, read, error)) return imported;

  // A disc's length is whole sectors, the lead-out's offset too: CD audio that is not is kept
  // with a sheet that is not a CD's rather than refused.
  const char* not_cd = nullptr;
  // The audio's form is tested first, so the sector reason is given only for audio that is
  // otherwise CD audio.
  if (!is_cd_audio(audio.channels, audio.bits_per_sample, audio.sample_rate)) {
    not_cd = "the audio is not CD audio (1 or 2 channels of 16 bits at 44100 Hz)";
  } else if (total_samples % kCdFrameSamples != 0) {
    // With sectors of 588 samples, a total of 1176 is two whole sectors and keeps the disc rules,
    // while 1200 leaves 24 over and ends up here. Only the encoder's message names --sector-align.
    not_cd = encoding ? "the audio is not whole CD sectors of 588 samples (--sector-align pads it to them)"
                      : "the audio is not whole CD sectors of 588 samples";
  }
  // The second argument asks for the disc rules. On failure the result carries the line and the
  // rule for the message below.
  CueSheetParseResult result = parse_cue_sheet(text, not_cd == nullptr, total_samples, audio.sample_rate);
  if (!result) {
    file_message(MessageKind::ERROR, name, " parsing cuesheet \"%s\" on line %" PRIu64 ": %s\n", path.c_str(),
                 result.line, result.error);
    return imported;
  }
  // The rules of the block as a whole are the encoder's to check; said here, the reason is
  // not lost in a state name.
  const CueSheet& cue_sheet = std::get<CueSheet>(result.block->data);
  const char* violation = nullptr;
  // The sheet's own is_cd flag picks the rules here, and violation receives the reason that is
  // printed.
  if (!legal_cue_sheet(cue_sheet, cue_sheet.is_cd, &violation)) {
    file_message(MessageKind::ERROR, name, ", cuesheet \"%s\" cannot be stored: %s\n", path.c_str(), violation);
    return imported;
  }
  if (not_cd != nullptr) {
    file_message(MessageKind::INFO, name, ": cuesheet \"%s\" stored as a cue sheet that is not a CD's: %s\n",
                 path.c_str(), not_cd);
  }
  // Text beyond what the block holds does not decide the import: it is handed over whole for a tag
  // or, when it is not legal as a tag value, dropped with a warning, and the block is returned
  // either way.
  if (!cue_sheet_block_holds_text(text)) {
    if (legal_comment_value(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
      imported.whole_text = std::move(text);
    } else {
      file_message(MessageKind::WARNING, name,
                   ": cuesheet \"%s\" is not UTF-8, so its titles, performers and remarks are not kept\n",
                   path.c_str());
    }
  }
  // Set only here, so each earlier return hands back a null block, which is how the caller sees
  // the failure.
  imported.block = std::move(result.block);
  return imported;
}

}  // namespace velk::program
