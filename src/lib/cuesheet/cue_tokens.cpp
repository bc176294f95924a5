/*
 * Splits a cue sheet line into tokens and turns number tokens into integers. next_cue_token()
 * consumes the caller's view from the front, so repeated calls walk along the line, and the tokens
 * point into the caller's text without copying it. The number parsers share one digit loop that
 * takes an upper limit, and they answer malformed or too large input with an empty optional. None
 * of these functions keeps state between calls.
 */
#include "cuesheet/cue_tokens.h"

#include <cstddef>

#include "velk/cuesheet.h"

namespace velk::cuesheet_detail {

namespace {

// The carriage return is among them so that lines ending in CR LF, which are cut only at the
// newline, do not carry it into their last token.
constexpr std::string_view kSeparators = " \t\r\n";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Decimal digits only (at least one), refused past `limit` before anything can overflow.
std::optional<std::uint64_t> parse_digits(std::string_view token, std::uint64_t limit) {
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : token) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Asks whether value * 10 + digit would pass the limit without computing it. With the limit
    // 2147483647 and value 214748364, digit 7 gives (2147483640) / 10 = 214748364 and passes;
    // digit 8 gives 214748363 and is refused.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// One or two digits ending at a ":" or at the end of the text; moves the cursor past them.
std::optional<unsigned> short_field(std::string_view& cursor) {
  std::size_t length = 0;
  while (length < cursor.size() && is_digit(cursor[length])) ++length;
  // The whole run of digits is measured first, so "123" is refused and not read as "12" with a
  // rest.
  if (length == 0 || length > 2) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < length; ++i) value = value * 10 + static_cast<unsigned>(cursor[i] - '0');
  cursor.remove_prefix(length);
  return value;
}

}  // namespace

std::optional<std::string_view> next_cue_token(std::string_view& cursor, bool allow_quotes) {
  const std::size_t start = cursor.find_first_not_of(kSeparators);
  if (start == std::string_view::npos) {
    // Emptying the cursor makes later calls on the same line find nothing either.
    cursor = {};
    return std::nullopt;
  }
  cursor.remove_prefix(start);
  if (allow_quotes && cursor.front() == '"') {
    const std::size_t close = cursor.find('"', 1);
    if (cursor.size() == 1 || close == std::string_view::npos) {
      cursor = {};
      return std::nullopt;
    }
    // The quotes themselves are left out, so two quotes in a row give an empty token, which
    // differs from no token.
    const std::string_view token = cursor.substr(1, close - 1);
    // Only the closing quote is consumed; text directly after it becomes the next token.
    cursor.remove_prefix(close + 1);
    return token;
  }
  const std::size_t end = cursor.find_first_of(kSeparators);
  const std::string_view token = cursor.substr(0, end);
  // The last token of a line has no separator after it. Adding 1 to npos would wrap to 0 and leave
  // the cursor in place, and a loop over the tokens would never end.
  cursor.remove_prefix(end == std::string_view::npos ? cursor.size() : end + 1);
  return token;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_cue_number(std::string_view token) {
  // The limit guarantees that the value survives the narrowing to 32 bits below.
  const std::optional<std::uint64_t> value = parse_digits(token, INT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint64_t> parse_sample_offset(std::string_view token) { return parse_digits(token, INT64_MAX); }

std::optional<std::uint64_t> parse_msf_offset(std::string_view token, std::uint32_t sample_rate) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> minutes = parse_digits(token.substr(0, colon), INT64_MAX);
  if (!minutes) return std::nullopt;
  std::string_view rest = token.substr(colon + 1);
  const std::optional<unsigned> seconds = short_field(rest);
  if (!seconds || rest.empty() || rest.front() != ':') return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<unsigned> frames = short_field(rest);
  // Nothing may follow the frames. Single digits are fine, so "0:2:5" is valid, while "00:60:00"
  // and "00:00:75" are not.
  if (!frames || !rest.empty() || *seconds >= 60 || *frames >= kCdFramesPerSecond) return std::nullopt;
  // In 64 bits from the start: minutes alone pass 2^31 samples at 812. A frame is 1/75 of a
  // second; at rates that 75 does not divide it starts at the sample before.
  const std::uint64_t rate = sample_rate == 0 ? kCdSampleRate : sample_rate;
  // Multiplies before dividing to keep the precision. At 44100 Hz, 2 seconds and 10 frames give
  // 88200 + 5880 = 94080; at 32000 Hz one frame gives 426.
  const std::uint64_t rest_samples =
      std::uint64_t{*seconds} * rate + std::uint64_t{*frames} * rate / kCdFramesPerSecond;
  const std::uint64_t minute_samples = 60 * rate;
  // Dividing what is left below the maximum tests the final sum without overflow. The subtraction
  // cannot go negative, since the rest is less than one minute of samples at a 32-bit rate.
  if (*minutes > (INT64_MAX - rest_samples) / minute_samples) return std::nullopt;
  return *minutes * minute_samples + rest_samples;
}

}  // namespace velk::cuesheet_detail
