// The files one run reads and writes. An output may replace a file that was there before the
// run (with -f), but never one of the run's inputs, read or still to be read, and never an
// output the run has written already: either would destroy audio the run was given. A file
// that exists is known by its device and inode, so that links lead to it too; a name that does
// not lead to a file yet (an input that an earlier file of the run would create) by its folder
// resolved and its last component.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/file_stats.h"

namespace velk::cli {

enum class OutputClash : unsigned {
  NONE,
  OWN_INPUT,    // the output is the file's own input (refused where the input is opened)
  OTHER_INPUT,  // another input of the run
  WRITTEN,      // an output this run has written
  NO_MEMORY,    // the names could not be compared
};

class RunFiles {
 public:
  // Every input named; standard input ("-") is none of them. False when memory ran out.
  [[nodiscard]] bool note_inputs(const std::vector<std::string>& names);

  // What writing `output_name` for the input `input_name` would clash with ("-" with nothing).
  OutputClash clash_of(const std::string& output_name, const std::string& input_name) const;

  // Before and after one file: an output that now holds another file than before holds one
  // this run wrote. False when memory ran out.
  std::optional<program::FileIdentity> before_writing(const std::string& output_name) const;
  [[nodiscard]] bool note_written(const std::string& output_name, const std::optional<program::FileIdentity>& before);

  // Before the run: whether any of `outputs` is one of the inputs or another of them, or two
  // inputs are one file. True also when memory ran out.
  [[nodiscard]] bool names_meet(const std::vector<std::string>& outputs) const;

 private:
  struct Entry {
    std::optional<program::FileIdentity> identity;
    std::string resolved;
    [[nodiscard]] bool same_as(const Entry& other) const;
  };
  static Entry entry_of(const std::string& name);

  std::vector<Entry> inputs_;
  std::vector<Entry> outputs_;
  // Files that run at once ask and note while others do.
  mutable std::mutex mutex_;
};

}  // namespace velk::cli
