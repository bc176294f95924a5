// Arbitrary text as a cue sheet. The first byte sets CD-DA mode (bit 0) and picks the lead-out
// offset (bits 1 and 2); the rest is the text. Reading it from memory and from a file must give
// the same verdict; a refusal names a line that exists; a block keeps every rule of the
// dialect and the 8-bit counts and numbers, and written out and read again it comes back equal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "velk/cuesheet.h"
#include "velk/metadata.h"

namespace {

using namespace velk;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// 0, ten minutes, a day (past 2^31 samples) and the largest offset a remark can give.
constexpr std::uint64_t kLeadOuts[] = {0, 600 * 44100, std::uint64_t{86400} * 44100, INT64_MAX};

const CueSheet& sheet_of(const CueSheetParseResult& result) { return std::get<CueSheet>(result.block->data); }

CueSheetParseResult parse_from_file(std::string_view text, bool cd_da, std::uint64_t lead_out) {
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  require(file != nullptr);
  CueSheetParseResult result = parse_cue_sheet(file, cd_da, lead_out);
  std::fclose(file);
  return result;
}

void require_same(const CueSheetParseResult& a, const CueSheetParseResult& b) {
  require(a.error == b.error && a.line == b.line && bool(a) == bool(b));
  if (a) require(block_equal(*a.block, *b.block));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_block(const CueSheet& sheet, bool cd_da, std::uint64_t lead_out, std::uint32_t length) {
  std::uint32_t expected_length = 396;
  for (const CueSheetTrack& track : sheet.tracks)
    expected_length += 36 + 12 * static_cast<std::uint32_t>(track.indices.size());
  require(length == expected_length);
  require(sheet.is_cd == cd_da);
  require(sheet.tracks.size() >= 2 && sheet.tracks.size() <= kMaxCueSheetTracks);
  require(sheet.tracks.back().offset == lead_out && sheet.tracks.back().indices.empty());
  if (cd_da) require(sheet.lead_in % kCdFrameSamples == 0);

  const std::string_view catalog(sheet.media_catalog_number.data());
  if (cd_da && !catalog.empty()) {
    require(catalog.size() == 13);
    for (const char c : catalog) require(is_digit(c));
  }
  bool first_point = true;
  std::uint64_t last_offset = 0;
  for (std::size_t t = 0; t + 1 < sheet.tracks.size(); ++t) {
    const CueSheetTrack& track = sheet.tracks[t];
    require(track.number != 0);  // no TRACK line gives 0, nor a number that would wrap to it
    require(!track.indices.empty() && track.indices.size() <= kMaxCueSheetIndices);
    require(track.indices[0].number <= 1 && track.indices[0].offset == 0);
    for (std::size_t i = 1; i < track.indices.size(); ++i) {
      require(track.indices[i].number == track.indices[i - 1].number + 1);
    }
    const std::string_view isrc(track.isrc.data());
    require(isrc.empty() || isrc.size() == 12);
    for (std::size_t i = 0; i < isrc.size(); ++i)
      require(is_digit(isrc[i]) || (i < 5 && isrc[i] >= 'A' && isrc[i] <= 'Z'));
    if (!cd_da) continue;
    require(track.number >= 1 && track.number <= 99);
    if (t > 0) require(track.number == sheet.tracks[t - 1].number + 1);
    require(track.indices.back().number <= 99);
    require(track.indices.size() > 2 || track.indices[0].number == 1 || track.indices.back().number == 1);
    for (const CueSheetIndex& index : track.indices) {
      const std::uint64_t offset = track.offset + index.offset;
      require(offset % kCdFrameSamples == 0);
      require(first_point ? offset == 0 : offset > last_offset);  // on a CD time only goes forward
      first_point = false;
      last_offset = offset;
    }
  }
}

void check_seek_points(const CueSheet& sheet) {
  std::size_t points = 0;
  for (const CueSheetTrack& track : sheet.tracks) points += track.indices.size();
  const std::unique_ptr<StreamMetadata> table = block_new(MetadataType::SEEKTABLE);
  require(table != nullptr);
  require(add_cue_sheet_seek_points(*table, sheet) == points);
  const auto& sorted = std::get<SeekTable>(table->data).points;
  require(!sorted.empty() && sorted.size() <= points);
  for (std::size_t i = 1; i < sorted.size(); ++i) require(sorted[i - 1].sample_number < sorted[i].sample_number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool cd_da = (data[0] & 1) != 0;
  const std::uint64_t lead_out = kLeadOuts[(data[0] >> 1) & 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const CueSheetParseResult result = parse_cue_sheet(text, cd_da, lead_out);
  if (!text.empty()) require_same(result, parse_from_file(text, cd_da, lead_out));
  if (!result) {
    std::uint64_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
      const std::size_t newline = text.find('\n', at);
      at = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    require(result.error != nullptr && result.block == nullptr && result.line <= lines);
    return 0;
  }
  const CueSheet& sheet = sheet_of(result);
  check_block(sheet, cd_da, lead_out, result.block->length);
  check_seek_points(sheet);

  const std::optional<std::string> written = write_cue_sheet(sheet, "\"fuzz.wav\" WAVE");
  require(written.has_value());
  const CueSheetParseResult again = parse_cue_sheet(*written, cd_da, lead_out);
  require(again && block_equal(*result.block, *again.block));
  return 0;
}
