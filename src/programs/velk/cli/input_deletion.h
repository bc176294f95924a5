// What --delete-input-file does with each input once its file is done, decided in one place.
// An input goes only when every output holding its samples is complete: sector alignment
// carries the last samples of a file into the next file's output, so such an input waits for
// that output, and stays when it fails. And it goes only when its name still leads to the file
// that was read: a file saved under that name meanwhile was never read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_stats.h"

namespace velk::cli {

struct DoneInput {
  std::string name;                           // "-" for standard input, which is never deleted
  std::optional<program::FileIdentity> read;  // the file that was opened; none: unknown
  const char* done = "encoded";               // what the run did with it, for the messages
  bool succeeded = false;
  bool deletable = false;     // the driver's verdict: the output holds all of the input
  bool excerpt = false;       // only part of it was asked for
  bool not_all_read = false;  // it holds more than was read (another stream, a second data chunk)
  // Sector alignment: the samples carried in from the files before did not fit this output
  // either and went on to the next; and some of this input's own samples went on.
  bool carry_in_kept = false;
  bool carries_on = false;
};

class InputDeletions {
 public:
  explicit InputDeletions(bool wanted) : wanted_(wanted) {}

  void file_done(const DoneInput& input);
  // After the last file: an input still waiting had samples that reached no output.
  void run_done();

 private:
  void release_waiting();
  void keep_waiting(std::string_view reason);

  bool wanted_;
  std::vector<DoneInput> waiting_;  // inputs whose last samples wait for the next output
};

}  // namespace velk::cli
