/*
 * Reads command-line integers and decimal fractions from C strings. Both integer entry points
 * instantiate one template, which differs between them only in the limits where it saturates,
 * while fractions go to the C library with a locale object of their own. The integer readers take
 * null as 0; c_strtod hands its text straight to the library, so it needs a real string.
 */
#include "program/c_numbers.h"

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace velk::program {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

template <typename Int>
Int read_integer(const char* text) {
  if (text == nullptr) return 0;
  while (is_blank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Accumulate toward the sign so that the most negative value is reachable.
  constexpr Int kMax = std::numeric_limits<Int>::max();
  constexpr Int kMin = std::numeric_limits<Int>::min();
  Int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const Int digit = static_cast<Int>(*text - '0');
    if (negative) {
      // The limit is tested before multiplying, since signed overflow is undefined. For a 32-bit
      // int at -214748364, digit 8 gives the bound -214748364 and reaches the minimum exactly;
      // digit 9 gives -214748363, so the minimum is returned.
      if (value < (kMin + digit) / 10) return kMin;
      value = static_cast<Int>(value * 10 - digit);
    } else {
      if (value > (kMax - digit) / 10) return kMax;
      value = static_cast<Int>(value * 10 + digit);
    }
  }
  return value;
}

}  // namespace

int c_atoi(const char* text) { return read_integer<int>(text); }

std::int64_t c_atol(const char* text) { return read_integer<std::int64_t>(text); }

double c_strtod(const char* text, const char** end) {
  // Created on the first call and kept for the life of the process. If creation fails, std::strtod
  // reads by the current locale's decimal point instead.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* stop = nullptr;
  const double value = c_locale != static_cast<locale_t>(nullptr) ? strtod_l(text, &stop, c_locale)
                                                                  : std::strtod(text, &stop);
  if (end != nullptr) *end = stop;
  return value;
}

}  // namespace velk::program
