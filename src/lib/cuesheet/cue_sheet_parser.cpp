/*
 * Runs one parse as a small state machine: start() makes the CUESHEET block, line() picks out the
 * command word and hands the rest of the line to that command's method, and end() checks the last
 * track and appends the lead-out. The command methods fill the block through sheet() and share the
 * flags and counters that enforce order and uniqueness. start() must succeed before anything else,
 * and the first message returned ends the run. The finished block is then moved out with
 * take_block().
 */
#include "cuesheet/cue_sheet_parser.h"

#include "cuesheet/cue_messages.h"
#include "cuesheet/cue_tokens.h"
#include "velk/cuesheet.h"
#include "velk/metadata.h"

namespace velk::cuesheet_detail {

// For CD-DA the caller's sample rate is ignored and the CD rate is used for time offsets.
CueSheetParser::CueSheetParser(bool cd_da, std::uint64_t lead_out_offset, std::uint32_t sample_rate)
    : cd_da_(cd_da), lead_out_offset_(lead_out_offset), sample_rate_(cd_da ? kCdSampleRate : sample_rate) {}

// Needs the block from start(); it must not be called before that or after take_block().
CueSheet& CueSheetParser::sheet() { return std::get<CueSheet>(block_->data); }

const char* CueSheetParser::start() {
  block_ = block_new(MetadataType::CUESHEET);
  if (!block_) return kMemoryError;
  // The default for a CD is two seconds of samples; a lead-in remark later overwrites it.
  sheet().lead_in = cd_da_ ? 2 * kCdSampleRate : 0;
  sheet().is_cd = cd_da_;
  return nullptr;
}

const char* CueSheetParser::line(std::string_view text) {
  // Counted before any check, so that a refused line is included and the reported number points at
  // it.
  ++lines_read_;
  if (text.size() > kMaxCueSheetLineLength) return kLineTooLong;
  std::string_view cursor = text.substr(0, text.find('\0'));
  const std::optional<std::string_view> command = next_cue_token(cursor);
  if (!command) return nullptr;
  if (equal_ignoring_case(*command, "CATALOG")) return catalog(cursor);
  if (equal_ignoring_case(*command, "FLAGS")) return flags(cursor);
  if (equal_ignoring_case(*command, "INDEX")) return index(cursor);
  if (equal_ignoring_case(*command, "ISRC")) return isrc(cursor);
  if (equal_ignoring_case(*command, "TRACK")) return track(cursor);
  if (equal_ignoring_case(*command, "REM")) return remark(cursor);
  // Other commands, such as FILE or TITLE, are accepted and ignored.
  return nullptr;
}

// A track needs an index point; on a CD, when it has one or two, one of them is INDEX 01.
const char* CueSheetParser::last_track_problem() {
  const std::vector<CueSheetIndex>& indices = sheet().tracks.back().indices;
  bool fine = !indices.empty();
  if (fine && cd_da_ && indices.size() <= 2) {
    // A lone INDEX 00 fails here, while 00 followed by 01 passes through the second test.
    fine = indices[0].number == 1 || (indices.size() == 2 && indices[1].number == 1);
  }
  if (fine) return nullptr;
  return cd_da_ ? kPreviousTrackCdDa : kPreviousTrack;
}

const char* CueSheetParser::end() {
  CueSheet& cue_sheet = sheet();
  if (cue_sheet.tracks.empty()) return kNoTracks;
  if (const char* problem = last_track_problem()) return problem;
  // A number from the lead-out remark takes precedence over both defaults.
  const std::uint64_t number = lead_out_given_ ? lead_out_number_
                               : cd_da_        ? kCueSheetLeadOutTrackNumber
                                               : cue_sheet.tracks.size();
  // The TRACK limit keeps room for it.
  if (!cue_sheet_insert_blank_track(*block_, static_cast<std::uint32_t>(cue_sheet.tracks.size()))) {
    return kMemoryError;
  }
  // Taken only after the insertion, when the new blank track is the last one.
  CueSheetTrack& lead_out = cue_sheet.tracks.back();
  lead_out.number = static_cast<std::uint8_t>(number);
  lead_out.offset = lead_out_offset_;
  return nullptr;
}

}  // namespace velk::cuesheet_detail
