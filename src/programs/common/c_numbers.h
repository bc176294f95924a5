// Numbers on the command line. Counts and sizes are whole numbers: decimal digits and nothing
// else (no sign, no blanks, no trailing text), so that a mistyped value is refused instead of
// read as 0. Decimal fractions are read with "." whatever the user's locale, since every
// option documents them that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::program {

// The value of `text` when it is a whole number of at most `max`, else none.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t max);

// strtod as in the "C" locale; end (when given) receives where reading stopped.
double c_strtod(const char* text, const char** end);

}  // namespace velk::program
