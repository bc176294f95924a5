// Handling one input file: naming its output, refusing what cannot work, building the
// per-file options and calling the encode or decode driver. Each returns the file's result,
// 0 for success and 1 for failure.
#pragma once

#include <string>

#include "program/options.h"

namespace velk::cli {

// With --ogg, serial_number advances by one per file (drawn at random before the first when not
// given). With --replay-gain, `album` is the run's (null when it could not be made): the file is
// one of its titles when it succeeds, and leaves nothing in it when it fails. `threads` is the
// file's share of the run's resolved -j.
int encode_one_file(program::ProgramOptions& options, program::SectorReservoir& reservoir, ReplayGain* album,
                    const std::string& input_name, bool first_file, bool last_file, unsigned threads);

int decode_one_file(const program::ProgramOptions& options, const std::string& input_name, unsigned threads);

// The INFO line of --delete-input-file after an excerpt: "encoded" or "decoded" only part.
void note_input_kept(const std::string& input_name, const char* done);
// The INFO line of --delete-input-file when the input holds more than was read from it.
void note_input_unread(const std::string& input_name);

// Reads --skip and --until as both drivers take them; false after a usage error.
[[nodiscard]] bool parse_skip_and_until(const program::ProgramOptions& options, program::SkipUntilSpec& skip, program::SkipUntilSpec& until);

}  // namespace velk::cli
