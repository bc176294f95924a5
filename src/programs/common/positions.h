// Positions: where encoding or decoding starts and stops. --skip and --until
// take a sample number or a time, --cue takes cue-sheet track and index numbers. The texts
// are parsed per file; the drivers convert them to samples once they know the sample rate and
// the length of the audio.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "velk/format.h"

namespace velk::program {

struct SkipUntilSpec {
  bool relative = false;     // the text began with "+" or "-"
  bool in_samples = true;    // `samples` holds the value; otherwise `seconds` does
  std::int64_t samples = 0;  // negative when the text began with "-"
  double seconds = 0.0;      // negative when the text began with "-"
};

struct CueRange {
  bool has_from = false;
  bool has_to = false;
  unsigned from_track = 0;
  unsigned from_index = 0;
  unsigned to_track = 0;
  unsigned to_index = 0;
};

// The zero-length messages of resolve_until, one per caller.
inline constexpr const char* kUntilNeedsKnownInputLength =
    "%s: ERROR, cannot use --until when input length is unknown\n";
inline constexpr const char* kUntilNeedsStreamTotal =
    "%s: ERROR, cannot use --until when VELK metadata has total sample count of 0\n";

// A sample count ("44100", "+5", "-100") or a time M:S ("1:30", "0:02.5", "-0:10"). No text
// gives absolute sample 0.
[[nodiscard]] bool parse_position(std::optional<std::string_view> text, SkipUntilSpec& spec);

// Turns a time into samples (sample_rate x seconds, truncated toward zero).
void position_to_samples(SkipUntilSpec& spec, unsigned sample_rate);

// Makes an until position absolute and checks it against the skip point and the length,
// printing the reason when it does not fit. A relative 0 (also an absent --until) becomes
// absolute 0: no stop point.
[[nodiscard]] bool resolve_until(SkipUntilSpec& spec, std::string_view base_name, unsigned sample_rate,
                                 std::uint64_t skip, std::uint64_t length, const char* zero_length_message);

// "[#.#][-[#.#]]": start and end as track.index.
[[nodiscard]] bool parse_cue_range(std::string_view text, CueRange& range);

// The skip and until positions, absolute and in samples, of the cue points nearest to the
// range in the cue sheet.
void cue_range_to_positions(const CueRange& range, const CueSheet& cue_sheet, std::uint64_t length, SkipUntilSpec& skip,
                            SkipUntilSpec& until);

}  // namespace velk::program
