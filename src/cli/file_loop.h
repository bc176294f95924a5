// The loop over the input files, and the album ReplayGain pass after an encoding run.
#pragma once

#include "cli/options.h"

namespace velk::cli {

// Handles every file in order (a "-" only as the first entry) and returns the run's status:
// 0 when every file succeeded, 1 when any failed, 2 for an internal error of the album pass.
int process_files(ProgramOptions& options);

}  // namespace velk::cli
