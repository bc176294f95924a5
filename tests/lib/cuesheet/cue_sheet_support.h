// Shared by the cue sheet tests: expected sheets built by hand, and a parse that reads the
// text both from memory and from a file and insists that both readings agree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "velk/cuesheet.h"
#include "velk/metadata.h"

namespace velk::testing {

inline constexpr std::uint64_t kTenMinutes = 600 * 44100;  // the lead-out offset of most cases

inline CueSheetTrack track(std::uint8_t number, std::uint64_t offset, std::vector<CueSheetIndex> indices,
                           unsigned type = 0, unsigned pre_emphasis = 0, std::string_view isrc = {}) {
  CueSheetTrack t;
  t.number = number;
  t.offset = offset;
  t.indices = std::move(indices);
  t.type = type;
  t.pre_emphasis = pre_emphasis;
  std::copy(isrc.begin(), isrc.end(), t.isrc.begin());
  return t;
}

inline CueSheet sheet(bool is_cd, std::uint64_t lead_in, std::vector<CueSheetTrack> tracks,
                      std::string_view catalog = {}) {
  CueSheet s;
  s.is_cd = is_cd;
  s.lead_in = lead_in;
  s.tracks = std::move(tracks);
  std::copy(catalog.begin(), catalog.end(), s.media_catalog_number.begin());
  return s;
}

inline const CueSheet& sheet_of(const CueSheetParseResult& result) { return std::get<CueSheet>(result.block->data); }

// The serialised length of the contents.
inline std::uint32_t contents_length(const CueSheet& cue_sheet) {
  std::uint32_t length = 396;
  for (const CueSheetTrack& t : cue_sheet.tracks) length += 36 + 12 * static_cast<std::uint32_t>(t.indices.size());
  return length;
}

inline CueSheetParseResult parse_from_file(std::string_view text, bool cd_da, std::uint64_t lead_out) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::rewind(file);
  CueSheetParseResult result = parse_cue_sheet(file, cd_da, lead_out);
  std::fclose(file);
  return result;
}

// parse_cue_sheet of the text in memory, checked against the same text read from a file.
inline CueSheetParseResult parse(std::string_view text, bool cd_da, std::uint64_t lead_out = kTenMinutes) {
  CueSheetParseResult result = parse_cue_sheet(text, cd_da, lead_out);
  const CueSheetParseResult from_file = parse_from_file(text, cd_da, lead_out);
  EXPECT_EQ(result.line, from_file.line);
  EXPECT_EQ(std::string(result.error ? result.error : "(none)"),
            std::string(from_file.error ? from_file.error : "(none)"));
  EXPECT_EQ(bool(result), bool(from_file));
  if (result && from_file) {
    EXPECT_TRUE(block_equal(*result.block, *from_file.block));
  }
  return result;
}

// n lines of the form made by line_of(i), i = first .. first + n - 1.
template <typename LineOf>
std::string lines(unsigned first, unsigned n, LineOf line_of) {
  std::string text;
  for (unsigned i = first; i < first + n; ++i) text += line_of(i);
  return text;
}

}  // namespace velk::testing
