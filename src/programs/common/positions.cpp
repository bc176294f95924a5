/*
 * Turns the texts for skip, until and cue ranges into absolute sample positions, in two stages.
 * Parsing needs neither sample rate nor length and leaves a SkipUntilSpec or a CueRange. The
 * second stage turns times into samples, anchors relative values and checks the result.
 * resolve_until takes the skip point as a finished sample number, so skip has to be settled before
 * until. A cue range goes through the cue sheet instead and comes out absolute and in samples.
 */
#include "common/positions.h"

#include <cmath>
#include <string>

#include "common/c_numbers.h"
#include "common/console.h"

namespace velk::program {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text too, so parse_position tests for that first.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// "M:S": minutes, then a seconds part of digits with at most one ".".
bool parse_time(std::string_view text, double& seconds) {
  std::size_t i = 0;
  std::uint32_t minutes = 0;  // wraps silently, like every digit run of these texts
  for (; i < text.size() && is_digit(text[i]); ++i) minutes = minutes * 10u + static_cast<std::uint32_t>(text[i] - '0');
  if (i == 0 || i == text.size() || text[i] != ':') return false;
  const std::string_view rest = text.substr(i + 1);
  std::size_t dots = 0;
  for (const char c : rest) {
    if (c == '.') {
      ++dots;
    } else if (!is_digit(c)) {
      return false;
    }
  }
  if (dots > 1) return false;
  const std::string seconds_text(rest);
  // "1:30" gives 30 + 1 * 60 = 90 seconds. The copy above supplies the terminating null that a
  // string_view does not promise.
  seconds = c_strtod(seconds_text.c_str(), nullptr) + minutes * 60.0;
  return true;
}

// "#" or "#.#" where both numbers must have digits: track and index number.
bool parse_cue_point(std::string_view text, unsigned& track, unsigned& index) {
  std::size_t i = 0;
  track = 0;
  index = 0;
  std::size_t track_digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++track_digits) track = track * 10u + unsigned(text[i] - '0');
  std::size_t index_digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++index_digits) index = index * 10u + unsigned(text[i] - '0');
  }
  return i == text.size() && track_digits > 0 && index_digits > 0;
}

// Walks the sheet backwards and takes the first point not after the one asked for, so it relies on
// tracks and indices being in ascending order. With points 1.1, 2.1 and 3.1, asking for 2.5 finds
// 2.1. Without such a point the start of the audio, 0, is used.
std::uint64_t cue_point_at_or_before(const CueSheet& cue_sheet, unsigned track, unsigned index) {
  for (auto t = cue_sheet.tracks.rbegin(); t != cue_sheet.tracks.rend(); ++t) {
    for (auto i = t->indices.rbegin(); i != t->indices.rend(); ++i) {
      if (t->number < track || (t->number == track && i->number <= index)) return t->offset + i->offset;
    }
  }
  return 0;
}

// The forward counterpart: with the same three points, 2.5 finds 3.1. Past the last point it falls
// back to the end of the audio.
std::uint64_t cue_point_at_or_after(const CueSheet& cue_sheet, unsigned track, unsigned index, std::uint64_t length) {
  for (const CueSheetTrack& t : cue_sheet.tracks) {
    for (const CueSheetIndex& i : t.indices) {
      if (t.number > track || (t.number == track && i.number >= index)) return t.offset + i.offset;
    }
  }
  return length;
}

SkipUntilSpec absolute_samples(std::uint64_t samples) {
  SkipUntilSpec spec;
  spec.samples = static_cast<std::int64_t>(samples);
  return spec;
}

}  // namespace

bool parse_position(std::optional<std::string_view> text, SkipUntilSpec& spec) {
  spec = SkipUntilSpec{};
  if (!text) return true;
  std::string_view rest = *text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    spec.relative = true;
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (!rest.empty() && all_digits(rest)) {
    std::uint64_t samples = 0;
    for (const char c : rest) samples = samples * 10u + static_cast<std::uint64_t>(c - '0');
    // Negation is done unsigned, where wrapping is defined: for "-100", 0 - 100 is 2^64 - 100,
    // which converts to -100.
    spec.samples = static_cast<std::int64_t>(negative ? 0 - samples : samples);
    return true;
  }
  double seconds = 0.0;
  if (!parse_time(rest, seconds)) return false;
  spec.in_samples = false;
  spec.seconds = negative ? -seconds : seconds;
  return true;
}

void position_to_samples(SkipUntilSpec& spec, unsigned sample_rate) {
  if (spec.in_samples) return;
  // Truncated toward zero; a time beyond what 64 bits can count saturates. At 0 Hz (a damaged
  // STREAMINFO) every time is sample 0, even an infinite one, whose product would be NaN.
  const double samples = sample_rate == 0 ? 0.0 : std::trunc(static_cast<double>(sample_rate) * spec.seconds);
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // INT64_MAX has no exact double, so the upper test is against 2^63 itself and includes it. -2^63
  // is exact and fits, so the lower test leaves it to the plain cast.
  if (samples >= kLimit) {
    spec.samples = INT64_MAX;
  } else if (samples < -kLimit) {
    spec.samples = INT64_MIN;
  } else {
    spec.samples = static_cast<std::int64_t>(samples);
  }
  spec.in_samples = true;
}

bool resolve_until(SkipUntilSpec& spec, std::string_view base_name, unsigned sample_rate, std::uint64_t skip,
                   std::uint64_t length, const char* zero_length_message) {
  const std::string name(base_name);
  position_to_samples(spec, sample_rate);
  // Comes before the length test, so a relative 0 works with an unknown length too. A time that
  // truncates to 0 counts as well: "+0:00.00001" at 44100 Hz is 0.441 samples.
  if (spec.relative && spec.samples == 0) {
    spec.relative = false;
    return true;
  }
  if (length == 0) {
    level_print(stderr, 1, zero_length_message, name.c_str());
    return false;
  }
  if (spec.relative) {
    // A "+" value counts from the skip point, a "-" value back from the end. With skip 1000 and
    // length 44100, "+500" becomes 1500 and "-100" becomes 44000.
    const std::uint64_t base = spec.samples > 0 ? skip : length;
    spec.samples = static_cast<std::int64_t>(static_cast<std::uint64_t>(spec.samples) + base);
    spec.relative = false;
  }
  if (spec.samples < 0) {
    file_message(MessageKind::ERROR, name, ", --until value is before beginning of input\n");
    return false;
  }
  const auto until = static_cast<std::uint64_t>(spec.samples);
  // An empty range is refused, while stopping exactly at the length passes the next test.
  if (until <= skip) {
    file_message(MessageKind::ERROR, name, ", --until value is before --skip point\n");
    return false;
  }
  if (until > length) {
    file_message(MessageKind::ERROR, name, ", --until value is after end of input\n");
    return false;
  }
  return true;
}

bool parse_cue_range(std::string_view text, CueRange& range) {
  range = CueRange{};
  const std::size_t dash = text.find('-');
  // Only a leading dash means there is no start. "2.1-" sets just the start, "-4.1" just the end
  // and "-" neither, but an empty text has no dash, so it is parsed as a start and fails.
  const bool has_start = dash != 0;
  const std::string_view start = dash == std::string_view::npos ? text : text.substr(0, dash);
  const std::string_view end = dash == std::string_view::npos ? std::string_view{} : text.substr(dash + 1);
  if (has_start) {
    if (!parse_cue_point(start, range.from_track, range.from_index)) return false;
    range.has_from = true;
  }
  if (!end.empty()) {
    if (!parse_cue_point(end, range.to_track, range.to_index)) return false;
    range.has_to = true;
  }
  return true;
}

void cue_range_to_positions(const CueRange& range, const CueSheet& cue_sheet, std::uint64_t length, SkipUntilSpec& skip,
                            SkipUntilSpec& until) {
  // The start moves back and the end forward to a cue point, so the result covers at least the
  // range asked for.
  skip = absolute_samples(range.has_from ? cue_point_at_or_before(cue_sheet, range.from_track, range.from_index) : 0);
  until = absolute_samples(range.has_to ? cue_point_at_or_after(cue_sheet, range.to_track, range.to_index, length)
                                        : length);
}

}  // namespace velk::program
