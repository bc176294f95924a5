/*
 * Turns command-line text into numbers: digits are added up under the caller's limit, and
 * fractions go through strtod with the locale pinned.
 */
#include "common/c_numbers.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace velk::program {

std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests the next value against max before computing it, so nothing wraps: with max 64 and
    // value 6, digit 5 gives (64 - 5) / 10 = 5, and 65 is refused.
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

double c_strtod(const char* text, const char** end) {
  // Made once, on the first call; without it the plain strtod below follows the current locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* stop = nullptr;
  const double value =
      c_locale != static_cast<locale_t>(nullptr) ? strtod_l(text, &stop, c_locale) : std::strtod(text, &stop);
  if (end != nullptr) *end = stop;
  return value;
}

}  // namespace velk::program
