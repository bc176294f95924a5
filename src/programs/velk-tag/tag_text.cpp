/*
 * Checks NAME=VALUE texts and splits tag files into them. The file parser passes each non-empty
 * line to the whole-text check, which relies on the name check; the first refusal ends the parse.
 */
#include "tag/tag_text.h"

#include <span>

#include "velk/format.h"

namespace velk::tag {

namespace {

bool legal_name_byte(unsigned char byte) { return byte >= 0x20 && byte <= 0x7D && byte != '='; }

}  // namespace

const char* field_name_problem(std::string_view name) {
  for (const char c : name) {
    if (!legal_name_byte(static_cast<unsigned char>(c))) {
      return "the field name holds a character other than printable ASCII (0x20 to 0x7D) without '='";
    }
  }
  return nullptr;
}

const char* tag_text_problem(std::string_view text) {
  // The first '=' splits the text, so "A=B=C" is the name "A" with the value "B=C".
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return "no '=' between the field name and the value";
  if (const char* problem = field_name_problem(text.substr(0, equals))) return problem;
  const std::string_view value = text.substr(equals + 1);
  if (!legal_comment_value(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()))) {
    return "the value is not well-formed UTF-8";
  }
  return nullptr;
}

TagLines parse_tag_lines(std::string_view text) {
  TagLines lines;
  while (!text.empty()) {
    // Counted before empty lines are skipped, so the number matches the line in the file.
    ++lines.line;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without "\n" needs its own case: npos + 1 wraps to 0, which would remove nothing
    // and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (const char* problem = tag_text_problem(line)) {
      lines.error = problem;
      return lines;
    }
    lines.entries.emplace_back(line);
  }
  return lines;
}

bool fits_one_line(std::string_view entry) { return entry.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace velk::tag
