// -S texts into a seek table template: a table whose points carry only target sample numbers,
// or are placeholders, for the seekable encoder to fill in while encoding.
//
// The text is a run of items, each ended by ";":
//   X    one placeholder point
//   Nx   N points spread evenly over the samples to encode, the first at sample 0
//   Ts   a point about every T seconds (T need not be whole)
//   N    one point at sample N
// An empty item is ignored. The command line takes only items of these forms (see
// valid_seekpoint_item); other numbers are read as the C library reads them ("abc" is 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "velk/format.h"

namespace velk::program {

// Used when no -S was given: one point every 10 seconds.
inline constexpr std::string_view kDefaultSeekPointSpec = "10s;";

// Most points a SEEKTABLE can hold: its contents length is a 24-bit field.
inline constexpr std::uint32_t kMaxSeekTablePoints = kMaxMetadataLength / kSeekPointLength;

// True if `item` (one -S value) is X, a count of at most kMaxSeekTablePoints followed by "x",
// a number of seconds (digits with at most one ".") followed by "s", or a sample number.
bool valid_seekpoint_item(std::string_view item);

// True if `value` (one -S or --seek argument) holds at least one item, every item valid; items
// are separated by ";" and empty ones are skipped.
bool valid_seekpoint_value(std::string_view value);

// The text to parse for one file: the default without any -S (no count), none after
// --no-seektable (count 0), otherwise the collected -S values.
std::optional<std::string_view> seekpoint_spec_to_use(std::optional<unsigned> spec_count, std::string_view specs);

// Appends the points of `text` to `table`, then sorts it and drops duplicate sample numbers.
// `total_samples` is the number of samples per channel to encode, 0 when unknown: the Nx and
// Ts items need it and are ignored without it. With `only_placeholders` (output to standard
// output, where offsets cannot be written back) only X items add points. `real_points_wanted`
// says whether any item asked for real points. Counts of zero or below add nothing; the
// table never grows beyond kMaxSeekTablePoints and an item never adds more points than there
// are samples. False only when memory runs out (the table is then left partly filled).
[[nodiscard]] bool parse_seekpoint_spec(std::string_view text, bool only_placeholders, std::uint64_t total_samples,
                                        std::uint32_t sample_rate, SeekTable& table, bool& real_points_wanted);

// The closest spacing that the Ts items of `text` ask for, in seconds; none without one.
std::optional<double> closest_spacing_seconds(std::string_view text);

}  // namespace velk::program
