// Arbitrary text as a --skip/--until position and as a --cue range. The parsers must accept
// exactly their grammars (checked against regular expressions written from the option texts),
// read sample counts right, and the conversions that follow (to samples, until against skip and
// length, cue points against a cue sheet made from the input) must stay defined for any value.
#include <regex.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/positions.h"

namespace {

using namespace velk;
using namespace velk::program;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The grammars as POSIX extended regular expressions, compiled once.
class Grammar {
 public:
  explicit Grammar(const char* pattern) { require(regcomp(&regex_, pattern, REG_EXTENDED | REG_NOSUB) == 0); }
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;
  ~Grammar() { regfree(&regex_); }
  bool matches(std::string_view text) const {
    const std::string terminated(text);  // holds no NUL: the text ends at the first one
    return regexec(&regex_, terminated.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  regex_t regex_;
};

const Grammar& position_grammar() {
  static const Grammar grammar("^[+-]?([0-9]+|[0-9]+:[0-9]*\\.?[0-9]*)$");
  return grammar;
}

const Grammar& cue_range_grammar() {
  static const Grammar grammar("^(([0-9]+\\.[0-9]+)(-([0-9]+\\.[0-9]+)?)?|-([0-9]+\\.[0-9]+)?)$");
  return grammar;
}

std::uint64_t read_u64(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i)
    value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

void check_position(std::string_view text, std::string_view numbers) {
  SkipUntilSpec spec;
  const bool parsed = parse_position(text, spec);
  require(parsed == position_grammar().matches(text));
  if (!parsed) return;
  const bool sign = text.front() == '+' || text.front() == '-';
  require(spec.relative == sign);
  const std::string digits(text.substr(sign ? 1 : 0));
  if (spec.in_samples && digits.size() <= 18) {
    const auto expected = static_cast<std::int64_t>(std::strtoull(digits.c_str(), nullptr, 10));
    require(spec.samples == (text.front() == '-' ? -expected : expected));
  }

  // The conversions, with a sample rate, skip point and length from the input.
  const auto sample_rate = static_cast<unsigned>(read_u64(numbers, 0) % (kMaxSampleRate + 1));
  const std::uint64_t skip = read_u64(numbers, 4) >> (numbers.size() > 20 ? numbers[20] & 63 : 0);
  const std::uint64_t length = read_u64(numbers, 12) >> (numbers.size() > 21 ? numbers[21] & 63 : 0);
  SkipUntilSpec until = spec;
  if (resolve_until(until, "fuzz", sample_rate, skip, length, kUntilNeedsStreamTotal)) {
    require(!until.relative && until.in_samples);
    const auto value = static_cast<std::uint64_t>(until.samples);
    require(value == 0 || (value > skip && value <= length));
  }
  position_to_samples(spec, sample_rate);
  require(spec.in_samples);
}

void check_cue_range(std::string_view text, std::string_view sheet_bytes) {
  CueRange range;
  const bool parsed = parse_cue_range(text, range);
  require(parsed == cue_range_grammar().matches(text));
  if (!parsed) return;
  require(range.has_from == (text.front() != '-'));

  // A cue sheet of up to eight tracks of up to four index points, from the input.
  CueSheet sheet;
  std::size_t at = 0;
  const auto next = [&] { return at < sheet_bytes.size() ? static_cast<unsigned char>(sheet_bytes[at++]) : 0u; };
  const unsigned tracks = next() % 9;
  for (unsigned t = 0; t < tracks; ++t) {
    CueSheetTrack track;
    track.number = static_cast<std::uint8_t>(next());
    track.offset = std::uint64_t{next()} << (next() % 64);
    const unsigned indices = next() % 5;
    for (unsigned i = 0; i < indices; ++i)
      track.indices.push_back({std::uint64_t{next()} << (next() % 64), static_cast<std::uint8_t>(next())});
    sheet.tracks.push_back(track);
  }
  const std::uint64_t length = read_u64(sheet_bytes, at);
  SkipUntilSpec skip, until;
  cue_range_to_positions(range, sheet, length, skip, until);
  require(!skip.relative && skip.in_samples && !until.relative && until.in_samples);
  if (!range.has_from) require(skip.samples == 0);
  if (!range.has_to) require(static_cast<std::uint64_t>(until.samples) == length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (set_verbosity(0), true);  // resolve_until prints its refusals
  (void)quiet;
  // The text runs to the first NUL, as a command-line argument would; the rest gives numbers.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = std::min(bytes.find('\0'), bytes.size());
  const std::string_view text = bytes.substr(0, end);
  const std::string_view rest = bytes.substr(std::min(end + 1, bytes.size()));
  check_position(text, rest);
  check_cue_range(text, rest);
  return 0;
}
