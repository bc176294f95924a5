// --replay-gain makes the run one album, whose gain needs one sample rate, and titles of one
// channel count. Every input is read up to its sound data before the first is encoded, so that
// files that cannot be one album fail the run with nothing written.
#pragma once

#include "common/options.h"

namespace velk::cli {

// True when every input that can be read now (not standard input) has a rate the analysis
// knows, 1 or 2 channels, and the rate and channel count of the first. False after printing
// every file that does not fit and a closing line; inputs that cannot be opened or read are
// left to fail on their own when their turn comes.
[[nodiscard]] bool album_inputs_agree(const program::ProgramOptions& options);

}  // namespace velk::cli
