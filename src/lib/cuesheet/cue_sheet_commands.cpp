// CATALOG, FLAGS, ISRC and the REM lines that carry the lead-in and the lead-out.
#include <algorithm>
#include <array>

#include "cuesheet/cue_messages.h"
#include "cuesheet/cue_sheet_parser.h"
#include "cuesheet/cue_tokens.h"
#include "velk/cuesheet.h"

namespace velk::cuesheet_detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// Country and registrant (5 letters A-Z or digits), year and designation (7 digits), once
// the hyphens are gone.
std::optional<std::array<char, kCueSheetTrackIsrcLength>> isrc_code(std::string_view text) {
  std::array<char, kCueSheetTrackIsrcLength> code{};
  std::size_t length = 0;
  for (const char c : text) {
    // Hyphens are skipped wherever they stand: "US-S1Z-99-00001" and "USS1Z9900001" give the same
    // 12 characters.
    if (c == '-') continue;
    // Refuses a further character before it is written, which keeps the index inside the array.
    if (length == code.size()) return std::nullopt;
    code[length++] = c;
  }
  if (length != code.size()) return std::nullopt;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    // Lower-case letters are refused, not converted; from the sixth character on only digits pass.
    if (!(is_digit(c) || (i < 5 && c >= 'A' && c <= 'Z'))) return std::nullopt;
  }
  return code;
}

}  // namespace

const char* CueSheetParser::catalog(std::string_view cursor) {
  if (catalog_seen_) return kMultipleCatalogs;
  // Quotes are allowed for this argument alone, so a catalog number may contain blanks;
  // write_cue_sheet quotes such a number for the same reason.
  const std::optional<std::string_view> number = next_cue_token(cursor, true);
  if (!number) return kCatalogMissing;
  if (number->size() > kCueSheetMediaCatalogNumberLength) return kCatalogTooLong;
  // The 13 digits are required only for CD-DA; otherwise any text that fits the field is taken as
  // it stands.
  if (cd_da_ && (number->size() != 13 || !all_digits(*number))) return kCdDaCatalog;
  auto& stored = sheet().media_catalog_number;
  // Clears the whole field first, so that a shorter number is followed by NULs, where the writer
  // looks for its end.
  stored.fill('\0');
  std::copy(number->begin(), number->end(), stored.begin());
  catalog_seen_ = true;
  return nullptr;
}

const char* CueSheetParser::flags(std::string_view cursor) {
  if (flags_seen_) return kMultipleFlags;
  // The test for an empty list must come first: the code below uses tracks.back(), which needs at
  // least one track. An index number other than -1 means the track already has an INDEX line.
  if (sheet().tracks.empty() || current_index_ != -1) return kFlagsPlace;
  // Each call moves the cursor on, and the loop ends when the line has no token left. Flags other
  // than PRE are passed over, and a FLAGS line without any flag is accepted.
  while (const std::optional<std::string_view> flag = next_cue_token(cursor)) {
    if (equal_ignoring_case(*flag, "PRE")) sheet().tracks.back().pre_emphasis = 1;
  }
  flags_seen_ = true;
  return nullptr;
}

const char* CueSheetParser::isrc(std::string_view cursor) {
  if (isrc_seen_) return kMultipleIsrcs;
  if (sheet().tracks.empty() || current_index_ != -1) return kIsrcPlace;
  const std::optional<std::string_view> text = next_cue_token(cursor);
  if (!text) return kIsrcMissing;
  const auto code = isrc_code(*text);
  if (!code) return kIsrcInvalid;
  auto& stored = sheet().tracks.back().isrc;
  stored.fill('\0');
  std::copy(code->begin(), code->end(), stored.begin());
  isrc_seen_ = true;
  return nullptr;
}

// An ordinary remark, or an empty one, is a comment and never an error. The two special words are
// compared exactly, unlike the command words, so a differently cased spelling counts as a comment.
const char* CueSheetParser::remark(std::string_view cursor) {
  const std::optional<std::string_view> word = next_cue_token(cursor);
  if (!word) return nullptr;
  if (*word == "VELK__lead-in") return lead_in(cursor);
  if (*word == "VELK__lead-out") return lead_out(cursor);
  return nullptr;
}

const char* CueSheetParser::lead_in(std::string_view cursor) {
  const std::optional<std::string_view> token = next_cue_token(cursor);
  if (!token) return kLeadInMissing;
  const std::optional<std::uint64_t> offset = parse_sample_offset(*token);
  if (!offset) return kLeadInInvalid;
  // On a CD the lead-in must be a whole number of CD frames: 88200 is 150 frames of 588 samples
  // and passes, 88201 does not.
  if (cd_da_ && *offset % kCdFrameSamples != 0) return kCdDaLeadIn;
  sheet().lead_in = *offset;  // the last such remark counts
  return nullptr;
}

// Expects the track number and then the offset. The number is only remembered here; end() gives it
// to the lead-out track, which does not exist until all lines are read.
const char* CueSheetParser::lead_out(std::string_view cursor) {
  if (lead_out_given_) return kMultipleLeadOuts;
  const std::optional<std::string_view> number_token = next_cue_token(cursor);
  if (!number_token) return kLeadOutNumberMissing;
  const std::optional<std::uint32_t> number = parse_cue_number(*number_token);
  if (!number || *number > 0xFF) return kLeadOutNumberInvalid;  // stored in 8 bits
  const std::optional<std::string_view> offset_token = next_cue_token(cursor);
  if (!offset_token) return kLeadOutOffsetMissing;
  const std::optional<std::uint64_t> offset = parse_sample_offset(*offset_token);
  if (!offset) return kLeadOutOffsetInvalid;
  // The offset must equal the one given to the constructor, so a sheet made for a stream of
  // another length is refused.
  if (*offset != lead_out_offset_) return kLeadOutMismatch;
  lead_out_number_ = *number;
  lead_out_given_ = true;
  return nullptr;
}

}  // namespace velk::cuesheet_detail
