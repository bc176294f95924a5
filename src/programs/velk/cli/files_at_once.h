// Whether the files of a run may be handled several at once, with the very outputs, messages
// and status of one at a time.
#pragma once

#include "common/options.h"

namespace velk::cli {

// False where one file depends on another: samples carried between files (--sector-align),
// one album (--replay-gain), Ogg serial numbers counted across files, the plot files of
// --residual-gnuplot (named alike for every file), standard input or output, and names that
// meet (a file named twice, an output that is another file's input or output, also under
// another name). Also false for fewer than two files or one thread.
[[nodiscard]] bool files_may_run_at_once(const program::ProgramOptions& options, unsigned threads);

}  // namespace velk::cli
