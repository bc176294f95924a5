// Whether a CUESHEET block keeps all that its text says. The block has no room for the titles,
// performers and songwriters of a sheet, nor for remarks and the flags other than PRE; a
// program keeps such a text whole beside the block.
#include <string_view>

#include "cuesheet/cue_tokens.h"
#include "velk/cuesheet.h"

namespace velk {

using cuesheet_detail::equal_ignoring_case;
using cuesheet_detail::next_cue_token;

namespace {

bool line_held(std::string_view cursor) {
  const std::optional<std::string_view> command = next_cue_token(cursor);
  if (!command) return true;
  for (const char* held : {"CATALOG", "ISRC", "TRACK", "INDEX", "FILE"}) {
    if (equal_ignoring_case(*command, held)) return true;
  }
  if (equal_ignoring_case(*command, "FLAGS")) {
    while (const std::optional<std::string_view> flag = next_cue_token(cursor)) {
      if (!equal_ignoring_case(*flag, "PRE")) return false;
    }
    return true;
  }
  if (equal_ignoring_case(*command, "REM")) {
    const std::optional<std::string_view> remark = next_cue_token(cursor);
    return !remark || *remark == "VELK__lead-in" || *remark == "VELK__lead-out";
  }
  return false;
}

}  // namespace

bool cue_sheet_block_holds_text(std::string_view text) {
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    // A line's text ends at its first NUL, as the parser reads it.
    line = line.substr(0, line.find('\0'));
    if (!line_held(line)) return false;
  }
  return true;
}

}  // namespace velk
