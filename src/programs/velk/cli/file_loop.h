// The loop over the input files, and the album ReplayGain pass after an encoding run.
#pragma once

#include <string>
#include <vector>

#include "common/options.h"

namespace velk::cli {

// Standard input can be read once, so only a leading "-" is handled; later ones are skipped.
[[nodiscard]] bool is_handled_entry(const std::vector<std::string>& names, std::size_t index);

// The last entry the loop will handle: the last file of the run (sector alignment pads it),
// even when skipped entries follow it. 0 for an empty list.
std::size_t last_handled_index(const std::vector<std::string>& names);

// Handles every file in order (a "-" only as the first entry) and returns the run's status:
// 0 when every file succeeded, 1 when any failed, 2 for an internal error of the album pass.
int process_files(program::ProgramOptions& options);

}  // namespace velk::cli
