// parse_cue_sheet over a text in memory and over an open file: both hand the parser one line
// at a time and turn its verdict into the result.
#include <string>

#include "cuesheet/cue_messages.h"
#include "cuesheet/cue_sheet_parser.h"
#include "format/allocation.h"
#include "velk/cuesheet.h"

namespace velk {

namespace {

using cuesheet_detail::CueSheetParser;

enum class LineRead { LINE, END, READ_ERROR };

// next_line(view) gives the next line without its newline; a line too long for the parser
// may come cut after kMaxCueSheetLineLength + 1 characters.
template <typename NextLine>
CueSheetParseResult run_parser(bool cd_da, std::uint64_t lead_out_offset, std::uint32_t sample_rate,
                               NextLine next_line) {
  CueSheetParseResult result;
  CueSheetParser parser(cd_da, lead_out_offset, sample_rate);
  const bool parsed = allocating([&] {
    const char* problem = parser.start();
    std::string_view line;
    while (problem == nullptr) {
      const LineRead read = next_line(line);
      if (read == LineRead::END) {
        problem = parser.end();
        break;
      }
      problem = read == LineRead::LINE ? parser.line(line) : cuesheet_detail::kReadError;
    }
    result.line = parser.lines_read();
    if (problem != nullptr) {
      result.error = problem;
    } else {
      result.block = parser.take_block();
    }
  });
  if (!parsed) {
    result.line = parser.lines_read();
    result.error = cuesheet_detail::kMemoryError;
  }
  return result;
}

}  // namespace

CueSheetParseResult parse_cue_sheet(std::string_view text, bool cd_da, std::uint64_t lead_out_offset,
                                    std::uint32_t sample_rate) {
  return run_parser(cd_da, lead_out_offset, sample_rate, [&text](std::string_view& line) {
    if (text.empty()) return LineRead::END;
    const std::size_t newline = text.find('\n');
    line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    return LineRead::LINE;
  });
}

CueSheetParseResult parse_cue_sheet(std::FILE* input, bool cd_da, std::uint64_t lead_out_offset,
                                    std::uint32_t sample_rate) {
  std::string buffer;
  return run_parser(cd_da, lead_out_offset, sample_rate, [&](std::string_view& line) {
    buffer.clear();
    buffer.reserve(kMaxCueSheetLineLength + 1);
    int c = 0;
    while (buffer.size() <= kMaxCueSheetLineLength && (c = std::getc(input)) != EOF && c != '\n') {
      buffer.push_back(static_cast<char>(c));
    }
    if (c == EOF && std::ferror(input)) return LineRead::READ_ERROR;
    if (c == EOF && buffer.empty()) return LineRead::END;
    line = buffer;
    return LineRead::LINE;
  });
}

}  // namespace velk
