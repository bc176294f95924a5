// Checking the combination of options once they have all been read, deriving the defaults
// that depend on other options, and the start-up banner and settings line.
#pragma once

#include "common/options.h"

namespace velk::cli {

// Settles the coding settings (program::coding_settings) and adds the ReplayGain padding
// reserve, then refuses bad combinations. The first problem found is reported as a usage
// error and gives false.
[[nodiscard]] bool validate_options(program::ProgramOptions& options);

// Banner to standard error at level 2; when encoding, the effective settings line after it,
// and a warning when several files are encoded to standard output.
void print_startup_report(const program::ProgramOptions& options);

}  // namespace velk::cli
