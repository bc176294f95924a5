// TRACK and INDEX: the track array and the index points of each track.
#include "cuesheet/cue_messages.h"
#include "cuesheet/cue_sheet_parser.h"
#include "cuesheet/cue_tokens.h"
#include "velk/metadata.h"

namespace velk::cuesheet_detail {

namespace {

// Handles a TRACK line by appending a blank track to the sheet and filling it in, and an INDEX
// line by appending a point to the last track. Both return nullptr on success or a message for the
// first check that fails, and run their checks before inserting. The number last accepted is kept
// in current_track_ and current_index_, so the lines must arrive in sheet order, each TRACK before
// its own INDEX lines.
constexpr std::uint32_t kCdDaMaxNumber = 99;
constexpr std::uint32_t kMaxTrackNumber = 255;  // the number is stored in 8 bits

// Absolute sample offset of a track's last index point.
std::uint64_t last_index_offset(const CueSheetTrack& track) { return track.offset + track.indices.back().offset; }

}  // namespace

const char* CueSheetParser::track(std::string_view cursor) {
  std::vector<CueSheetTrack>& tracks = sheet().tracks;
  // Only now is the last track complete, since no further INDEX line can reach it. index() depends
  // on this check when it takes the last index point of the previous track.
  if (!tracks.empty()) {
    if (const char* problem = last_track_problem()) return problem;
  }
  const std::optional<std::string_view> number_token = next_cue_token(cursor);
  if (!number_token) return kTrackNumberMissing;
  const std::optional<std::uint32_t> number = parse_cue_number(*number_token);
  if (!number) return kTrackNumberInvalid;
  if (*number == 0) return kTrackNumberZero;
  if (cd_da_ && *number > kCdDaMaxNumber) return kCdDaTrackNumber;
  if (*number > kMaxTrackNumber) return kTrackNumberTooLarge;
  // A CD's first track may bear a number from 1 to 99, but each later one must be one higher:
  // after 3 only 4 passes. For other sheets no order is asked for here.
  if (cd_da_ && !tracks.empty() && *number != current_track_ + 1) return kCdDaTrackSequence;
  const std::optional<std::string_view> type = next_cue_token(cursor);
  if (!type) return kTrackTypeMissing;
  // The count is 8 bits and the lead-out comes last.
  if (tracks.size() >= kMaxCueSheetTracks - 1) return kTooManyTracks;
  if (!cue_sheet_insert_blank_track(*block_, static_cast<std::uint32_t>(tracks.size()))) return kMemoryError;
  CueSheetTrack& added = tracks.back();
  added.number = static_cast<std::uint8_t>(*number);
  // Every type word other than AUDIO, in whatever case, is accepted and stored as 1.
  added.type = equal_ignoring_case(*type, "AUDIO") ? 0 : 1;
  current_track_ = *number;
  current_index_ = -1;
  flags_seen_ = false;
  isrc_seen_ = false;
  return nullptr;
}

const char* CueSheetParser::index(std::string_view cursor) {
  std::vector<CueSheetTrack>& tracks = sheet().tracks;
  if (tracks.empty()) return kIndexBeforeTrack;
  const std::optional<std::string_view> number_token = next_cue_token(cursor);
  if (!number_token) return kIndexNumberMissing;
  const std::optional<std::uint32_t> number = parse_cue_number(*number_token);
  if (!number) return kIndexNumberInvalid;
  CueSheetTrack& track = tracks.back();
  const bool first_of_track = track.indices.empty();
  // The first point may be 0 or 1 and the rest count up by one: 0, 1, 2 passes, 0, 2 does not.
  if (!first_of_track && *number != current_index_ + 1) return kIndexSequence;
  if (first_of_track && *number > 1) return kFirstIndexNumber;
  if (cd_da_ && *number > kCdDaMaxNumber) return kCdDaIndexNumber;

  const std::optional<std::string_view> offset_token = next_cue_token(cursor);
  if (!offset_token) return kIndexOffsetMissing;
  std::optional<std::uint64_t> offset = parse_msf_offset(*offset_token, sample_rate_);
  if (!offset) {
    if (cd_da_) return kCdDaIndexOffsetForm;
    offset = parse_sample_offset(*offset_token);
    if (!offset) return kIndexOffsetInvalid;
  }
  if (cd_da_ && tracks.size() == 1 && first_of_track && *offset != 0) return kCdDaFirstIndexOffset;
  if (cd_da_ && !first_of_track && *offset <= last_index_offset(track)) return kCdDaIndexOrder;
  // A track's offset is the absolute offset of its first point, and points are stored relative to
  // it: points at 1000 and 1588 give track offset 1000 and index offsets 0 and 588.
  const std::uint64_t track_offset = first_of_track ? *offset : track.offset;
  if (cd_da_ && tracks.size() > 1) {
    const CueSheetTrack& previous = tracks[tracks.size() - 2];  // holds an index point: TRACK saw to it
    if (*offset <= last_index_offset(previous)) return kCdDaIndexOrder;
  }
  if (track.indices.size() >= kMaxCueSheetIndices) return kTooManyIndices;
  const auto last = static_cast<std::uint32_t>(tracks.size() - 1);
  if (!cue_sheet_insert_blank_index(*block_, last, static_cast<std::uint32_t>(track.indices.size()))) {
    return kMemoryError;
  }
  track.offset = track_offset;
  CueSheetIndex& added = track.indices.back();
  // With a first point at 1000 and a next one at 400, the stored value wraps to 2^64 - 600, and
  // adding the track offset brings back 400.
  added.offset = *offset - track_offset;              // modulo 2^64: offsets need not increase off a CD
  added.number = static_cast<std::uint8_t>(*number);  // at most 255 points numbered from 0 or 1
  current_index_ = *number;
  return nullptr;
}

}  // namespace velk::cuesheet_detail
