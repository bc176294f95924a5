// write_cue_sheet: a CUESHEET block as cue sheet text that parse_cue_sheet reads back.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "format/allocation.h"
#include "velk/cuesheet.h"

namespace velk {

namespace {

// printf into the text; every format here writes well under the buffer.
template <typename... Values>
void append(std::string& text, const char* format, Values... values) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  text.append(buffer, static_cast<std::size_t>(length));
}

// The characters of a NUL-terminated field, never past its stored length.
template <std::size_t N>
std::string_view field_text(const std::array<char, N>& field) {
  return {field.data(), static_cast<std::size_t>(std::find(field.begin(), field.end() - 1, '\0') - field.begin())};
}

// The catalog as a CATALOG argument: quoted when it holds a separator, so that all of it
// comes back as one token.
void append_catalog(std::string& text, std::string_view catalog) {
  const bool quoted = catalog.find_first_of(" \t\r") != std::string_view::npos;
  text += "CATALOG ";
  if (quoted) text += '"';
  text += catalog;
  if (quoted) text += '"';
  text += '\n';
}

void append_index(std::string& text, const CueSheet& cue_sheet, const CueSheetTrack& track,
                  const CueSheetIndex& index) {
  append(text, "    INDEX %02u ", unsigned{index.number});
  const std::uint64_t offset = track.offset + index.offset;
  if (cue_sheet.is_cd) {
    const Msf msf = frames_to_msf(offset / kCdFrameSamples);
    append(text, "%02" PRIu64 ":%02u:%02u\n", msf.minutes, msf.seconds, msf.frames);
  } else {
    append(text, "%" PRIu64 "\n", offset);
  }
}

}  // namespace

std::optional<std::string> write_cue_sheet(const CueSheet& cue_sheet, std::string_view file_reference) {
  if (cue_sheet.tracks.empty()) return std::nullopt;
  return allocating_value([&] {
    std::string text;
    const std::string_view catalog = field_text(cue_sheet.media_catalog_number);
    if (!catalog.empty()) append_catalog(text, catalog);
    text += "FILE ";
    text += file_reference;
    text += '\n';
    for (std::size_t t = 0; t + 1 < cue_sheet.tracks.size(); ++t) {
      const CueSheetTrack& track = cue_sheet.tracks[t];
      append(text, "  TRACK %02u %s\n", unsigned{track.number}, track.type != 0 ? "DATA" : "AUDIO");
      if (track.pre_emphasis != 0) text += "    FLAGS PRE\n";
      const std::string_view isrc = field_text(track.isrc);
      if (!isrc.empty()) {
        text += "    ISRC ";
        text += isrc;
        text += '\n';
      }
      for (const CueSheetIndex& index : track.indices) append_index(text, cue_sheet, track, index);
    }
    const CueSheetTrack& lead_out = cue_sheet.tracks.back();
    append(text, "REM VELK__lead-in %" PRIu64 "\n", cue_sheet.lead_in);
    append(text, "REM VELK__lead-out %u %" PRIu64 "\n", unsigned{lead_out.number}, lead_out.offset);
    return text;
  });
}

bool write_cue_sheet(std::FILE* output, const CueSheet& cue_sheet, std::string_view file_reference) {
  const std::optional<std::string> text = write_cue_sheet(cue_sheet, file_reference);
  return text && std::fwrite(text->data(), 1, text->size(), output) == text->size() && std::fflush(output) == 0;
}

}  // namespace velk
