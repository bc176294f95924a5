// Handling one input file: naming its output, refusing what cannot work, building the
// per-file options and calling the encode or decode driver. Each returns the file's result,
// 0 for success and 1 for failure.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "cli/input_deletion.h"
#include "cli/run_files.h"
#include "common/options.h"

namespace velk::cli {

// What every file of one run shares.
struct Run {
  explicit Run(bool delete_inputs) : deletions(delete_inputs) {}

  program::SectorReservoir reservoir;
  // With --replay-gain, the run's album (null when it could not be made): a file is one of
  // its titles when it succeeds, and leaves nothing in it when it fails.
  ReplayGain* album = nullptr;
  RunFiles files;
  InputDeletions deletions;
  std::mutex deletions_mutex;  // files that run at once are done in any order
};

// What the loop records of one file once it is done; the per-file functions fill it.
struct FileRecord {
  DoneInput input;
  std::optional<std::string> output;  // the output named, once it may be written
  std::optional<program::FileIdentity> output_before;
};

// With --ogg, serial_number advances by one per file (drawn at random before the first when
// not given). `threads` is the file's share of the run's resolved -j.
int encode_one_file(program::ProgramOptions& options, Run& run, const std::string& input_name, bool first_file,
                    bool last_file, FileRecord& record, unsigned threads);

int decode_one_file(const program::ProgramOptions& options, Run& run, const std::string& input_name, FileRecord& record,
                    unsigned threads);

// Refuses, with a message, an output that is another input of the run or an output it wrote
// already. The file's own input is left to the drivers, which compare with what they opened.
[[nodiscard]] bool output_allowed(const Run& run, const std::string& output_name, const std::string& input_name);

// Reads --skip and --until as both drivers take them; false after a usage error.
[[nodiscard]] bool parse_skip_and_until(const program::ProgramOptions& options, program::SkipUntilSpec& skip,
                                        program::SkipUntilSpec& until);

}  // namespace velk::cli
