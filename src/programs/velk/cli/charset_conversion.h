// Conversion of a text from the user's character set to UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::cli {

// The text in UTF-8, or none when it is not valid in from_charset or the conversion is not
// available.
std::optional<std::string> convert_to_utf8(std::string_view text, const char* from_charset);

// From the character set of the current locale (LC_CTYPE). Under a locale whose character set
// is plain ASCII (the C locale) text that is valid UTF-8 is taken as it is: a terminal or
// script passing UTF-8 is far likelier than any other reading of its bytes.
std::optional<std::string> local_to_utf8(std::string_view text);

// The current locale's character set is ASCII.
bool local_charset_is_ascii();

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values above
// U+10FFFF.
bool valid_utf8(std::string_view text);

}  // namespace velk::cli
