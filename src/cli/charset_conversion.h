// Conversion of a text from the user's character set to UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::cli {

// The text in UTF-8, or none when it is not valid in from_charset or the conversion is not
// available.
std::optional<std::string> convert_to_utf8(std::string_view text, const char* from_charset);

// From the character set of the current locale (LC_CTYPE).
std::optional<std::string> local_to_utf8(std::string_view text);

}  // namespace velk::cli
