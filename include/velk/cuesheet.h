// Cue sheet text: reading a CD-style cue sheet file into a CUESHEET block, writing a block
// back out as text in the same dialect, and the conversions between CD frames and MM:SS:FF.
//
// The dialect is line-oriented: a command word (ASCII case ignored) and its arguments
// separated by blanks. CATALOG, FLAGS, INDEX, ISRC, TRACK and REM mean something; every other
// line, FILE included, is skipped. The remarks "REM VELK__lead-in SAMPLES" and
// "REM VELK__lead-out NUMBER SAMPLES" carry what the other commands cannot. INDEX offsets are
// MM:SS:FF (75 frames a second, of 588 samples at 44100 Hz; at other rates a frame starts at
// the sample 1/75 s falls on, rounded down) or, outside CD-DA mode, also plain sample numbers.
//
// CD-DA mode (for 1 or 2 channels of 16-bit audio at 44100 Hz) adds the rules of a real disc:
// sequential track numbers 1 to 99, index numbers up to 99, offsets that only increase, a
// first index at 00:00:00, a 13-digit catalog number. The rules that concern the block as a
// whole (lead-in, lead-out number 170, offsets in whole CD frames) are left to
// legal_cue_sheet, which the encoder applies to every CUESHEET block it is given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velk/format.h"

namespace velk {

// ---- CD time ------------------------------------------------------------------------------

inline constexpr std::uint64_t kCdFramesPerSecond = 75;
inline constexpr std::uint64_t kCdFrameSamples = 588;  // samples of one CD frame at 44100 Hz
inline constexpr std::uint64_t kCdSampleRate = kCdFramesPerSecond * kCdFrameSamples;

struct Msf {
  std::uint64_t minutes = 0;
  unsigned seconds = 0;  // 0 to 59
  unsigned frames = 0;   // 0 to 74
  bool operator==(const Msf&) const = default;
};

constexpr Msf frames_to_msf(std::uint64_t frames) {
  return {frames / (60 * kCdFramesPerSecond), static_cast<unsigned>(frames / kCdFramesPerSecond % 60),
          static_cast<unsigned>(frames % kCdFramesPerSecond)};
}

// Exact for every value frames_to_msf gives; larger minutes wrap modulo 2^64.
constexpr std::uint64_t msf_to_frames(std::uint64_t minutes, unsigned seconds, unsigned frames) {
  return minutes * (60 * kCdFramesPerSecond) + std::uint64_t{seconds} * kCdFramesPerSecond + frames;
}

// ---- Parsing ------------------------------------------------------------------------------

// A line holds at most this many characters before its newline (a carriage return counts).
inline constexpr std::size_t kMaxCueSheetLineLength = 4094;

struct CueSheetParseResult {
  std::unique_ptr<StreamMetadata> block;  // the CUESHEET block; null on failure
  const char* error = nullptr;            // on failure: why, a static text
  std::uint64_t line = 0;                 // the offending line on failure; else the lines read
  explicit operator bool() const { return block != nullptr; }
};

// Reads a cue sheet into a CUESHEET block whose last track is the lead-out, at
// lead_out_offset (the number of samples the stream will hold) unless a lead-out remark gives
// it (which must then agree). The first problem ends the parse with its message and line; a
// check at the end of the text reports the number of lines read.
//
// The text of a line ends at its first NUL byte, if any. A track holds at most 255 index
// points and the block at most 255 tracks, the lead-out included; track numbers, the
// lead-out's too, are 8 bits, so a number above 255 is refused.
// `sample_rate` is the stream's, for the MM:SS:FF offsets (CD-DA mode is always 44100 Hz).
[[nodiscard]] CueSheetParseResult parse_cue_sheet(std::string_view text, bool cd_da, std::uint64_t lead_out_offset,
                                                  std::uint32_t sample_rate = kCdSampleRate);

// The same, reading the text from an open file; a read error gives "read error". Reading
// stops at the first problem, so an endless input ends at its first over-long line.
[[nodiscard]] CueSheetParseResult parse_cue_sheet(std::FILE* input, bool cd_da, std::uint64_t lead_out_offset,
                                                  std::uint32_t sample_rate = kCdSampleRate);

// True when the block parse_cue_sheet makes of `text` keeps all that the text says: it holds
// only CATALOG, ISRC, TRACK, INDEX and FILE lines (the file is named anew when the sheet is
// written), FLAGS of PRE alone, the two VELK__ remarks and blank lines. A sheet's TITLE,
// PERFORMER and SONGWRITER lines, other remarks and other flags have no place in the block.
[[nodiscard]] bool cue_sheet_block_holds_text(std::string_view text);

// ---- Writing ------------------------------------------------------------------------------

// The cue sheet as text: CATALOG, a FILE line with file_reference exactly as given, every
// track but the lead-out with its FLAGS, ISRC and INDEX lines (MM:SS:FF on a CD sheet, else
// sample numbers), and the two remarks of the lead-in and the lead-out. A catalog number with
// blanks in it is written in double quotes. None for a sheet without tracks (there is no
// lead-out to write) or when memory runs out. parse_cue_sheet of the text, with the sheet's
// is-CD flag and lead-out offset, gives the sheet back, so long as no track but the lead-out
// has the number 0, which no TRACK line can give.
[[nodiscard]] std::optional<std::string> write_cue_sheet(const CueSheet& cue_sheet, std::string_view file_reference);

// The same, onto an open file; false when the sheet has no tracks or the output fails.
[[nodiscard]] bool write_cue_sheet(std::FILE* output, const CueSheet& cue_sheet, std::string_view file_reference);

// ---- Seek points --------------------------------------------------------------------------

// Adds a seek point target at every index point of the cue sheet (track offset + index
// offset) to a SEEKTABLE template and, when any was added, sorts the template and drops
// duplicates. Returns how many targets were added before the sort; none, with the template
// as it was, when it is not a SEEKTABLE, cannot take that many points or memory runs out.
[[nodiscard]] std::optional<std::size_t> add_cue_sheet_seek_points(StreamMetadata& seek_table,
                                                                   const CueSheet& cue_sheet);

}  // namespace velk
