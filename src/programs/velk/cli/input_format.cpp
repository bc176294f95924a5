/*
 * Tells the input format from the first 12 bytes, using the name only to word a warning. The bytes
 * are consumed from the stream and handed back in DetectedInput, so the caller must process them
 * before reading on.
 */
#include "cli/input_format.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "common/console.h"
#include "cli/output_naming.h"
#include "velk/format.h"

namespace velk::cli {

namespace {

std::optional<InputFormat> format_suggested_by(std::string_view name) {
  if (ends_with_ignoring_case(name, ".wav")) return InputFormat::WAVE;
  if (ends_with_ignoring_case(name, ".aif") || ends_with_ignoring_case(name, ".aiff")) return InputFormat::AIFF;
  return std::nullopt;
}

// The array type admits only four-character literals, whose closing null is not compared.
bool bytes_are(const std::uint8_t* bytes, const char (&tag)[5]) { return std::memcmp(bytes, tag, 4) == 0; }

InputFormat format_of_header(const DetectedInput& input) {
  // A shorter input is raw, whatever it starts with; the tests below may then read all 12 bytes.
  if (input.lookahead_count < kLookaheadBytes) return InputFormat::RAW;
  const std::uint8_t* bytes = input.lookahead.data();
  // RF64 (and its broadcast twin BW64) is WAVE whose sizes may exceed 32 bits.
  const bool riff = bytes_are(bytes, "RIFF") || bytes_are(bytes, "RF64") || bytes_are(bytes, "BW64");
  if (riff && bytes_are(bytes + 8, "WAVE")) return InputFormat::WAVE;
  if (bytes_are(bytes, "FORM") && (bytes_are(bytes + 8, "AIFF") || bytes_are(bytes + 8, "AIFC")))
    return InputFormat::AIFF;
  if (std::equal(kStreamMarker.begin(), kStreamMarker.end(), bytes)) return InputFormat::VELK;
  return InputFormat::RAW;
}

}  // namespace

DetectedInput detect_input_format(std::FILE* input, std::string_view name, bool force_raw) {
  DetectedInput detected;
  if (force_raw) return detected;
  const std::optional<InputFormat> suggested = format_suggested_by(name);
  detected.lookahead_count = std::fread(detected.lookahead.data(), 1, kLookaheadBytes, input);
  detected.format = format_of_header(detected);
  // Only a raw result is warned about: a VELK stream named x.wav passes silently as VELK.
  if (detected.format == InputFormat::RAW && suggested) {
    // A view need not end in a null, which %s requires.
    const std::string text(name);
    program::level_print(stderr, 1, "WARNING: %s is not a %s file; treating as a %s file\n", text.c_str(),
                         InputFormatString[static_cast<unsigned>(*suggested)],
                         InputFormatString[static_cast<unsigned>(InputFormat::RAW)]);
  }
  return detected;
}

}  // namespace velk::cli
