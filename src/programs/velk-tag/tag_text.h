// NAME=VALUE comments as velk-tag takes them from its command line and from tag files: a
// field name of printable ASCII (0x20 to 0x7D) without "=", then "=", then a UTF-8 value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tag {

// Why a field name cannot be stored, or null when it can.
const char* field_name_problem(std::string_view name);

// Why NAME=VALUE cannot be stored as a comment, or null when it can.
const char* tag_text_problem(std::string_view text);

// The comments of a tag file: one NAME=VALUE a line, lines ended by "\n" or "\r\n", empty
// lines skipped. On failure `line` is the number of the line refused and `error` why.
struct TagLines {
  std::vector<std::string> entries;
  std::uint64_t line = 0;
  const char* error = nullptr;
  explicit operator bool() const { return error == nullptr; }
};
[[nodiscard]] TagLines parse_tag_lines(std::string_view text);

// A comment that cannot be written as one line of a tag file (it holds a line break), which
// parse_tag_lines would not give back.
[[nodiscard]] bool fits_one_line(std::string_view entry);

}  // namespace velk::tag
