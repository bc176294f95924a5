// Number reading in the forgiving manner of the command line: leading blanks and a sign are
// accepted, reading stops at the first non-digit, text without digits gives 0. Values beyond
// the type's range saturate rather than wrap. Decimal fractions are read with "." whatever the
// user's locale, since every option documents them that way.
#pragma once

#include <cstdint>

namespace velk::program {

int c_atoi(const char* text);
std::int64_t c_atol(const char* text);

// strtod as in the "C" locale; end (when given) receives where reading stopped.
double c_strtod(const char* text, const char** end);

}  // namespace velk::program
