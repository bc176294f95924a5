// The cue sheet parser proper: the state of one run and the commands of the dialect, fed one
// line at a time by whoever reads the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "velk/format.h"

namespace velk::cuesheet_detail {

// Every step returns null when it accepted its input, else the message of the problem that
// ends the run. Once a step has failed, the parser must not be fed any more.
class CueSheetParser {
 public:
  CueSheetParser(bool cd_da, std::uint64_t lead_out_offset, std::uint32_t sample_rate);

  const char* start();                      // makes the block; first of all
  const char* line(std::string_view text);  // one line without its newline
  const char* end();                        // no further line: the final checks and the lead-out track

  std::uint64_t lines_read() const { return lines_read_; }
  std::unique_ptr<StreamMetadata> take_block() { return std::move(block_); }

 private:
  CueSheet& sheet();
  const char* last_track_problem();

  const char* catalog(std::string_view cursor);
  const char* flags(std::string_view cursor);
  const char* isrc(std::string_view cursor);
  const char* track(std::string_view cursor);
  const char* index(std::string_view cursor);
  const char* remark(std::string_view cursor);
  const char* lead_in(std::string_view cursor);
  const char* lead_out(std::string_view cursor);

  bool cd_da_;
  std::uint64_t lead_out_offset_;
  std::uint32_t sample_rate_;  // of the stream: MM:SS:FF offsets become its samples
  std::unique_ptr<StreamMetadata> block_;
  std::uint64_t lines_read_ = 0;
  std::int64_t current_track_ = -1;  // number of the last TRACK line
  std::int64_t current_index_ = -1;  // number of the current track's last INDEX line; -1: none yet
  bool catalog_seen_ = false;
  bool flags_seen_ = false;  // for the current track
  bool isrc_seen_ = false;   // for the current track
  bool lead_out_given_ = false;
  std::uint32_t lead_out_number_ = 0;
};

}  // namespace velk::cuesheet_detail
