// The pieces of a cue sheet line: tokens, command words and the three kinds of number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::cuesheet_detail {

// The next token of the line, moving the cursor past it and the character that ended it.
// Blanks, tabs, carriage returns and newlines separate tokens. With quotes allowed, a token
// that starts with a double quote runs to the next one; without a closing quote, or with the
// quote last on the line, there is no token and nothing is left of the line.
std::optional<std::string_view> next_cue_token(std::string_view& cursor, bool allow_quotes = false);

[[nodiscard]] bool equal_ignoring_case(std::string_view a, std::string_view b);  // ASCII letters only

// A track or index number: decimal digits only, at most 2^31 - 1.
std::optional<std::uint32_t> parse_cue_number(std::string_view token);

// A sample offset: decimal digits only, at most 2^63 - 1.
std::optional<std::uint64_t> parse_sample_offset(std::string_view token);

// MM:SS:FF in samples: minutes of one or more digits, seconds below 60 and frames below 75 of
// one or two digits each, at most 2^63 - 1 samples in all.
std::optional<std::uint64_t> parse_msf_offset(std::string_view token, std::uint32_t sample_rate);

}  // namespace velk::cuesheet_detail
