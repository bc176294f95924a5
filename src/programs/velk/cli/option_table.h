// The command line's option table: one row per option with its name, its letter, the kind of
// argument it takes and the setter that applies it to ProgramOptions. getopt_long's view of it
// (the short-option string and the long options, in table order, which resolves
// abbreviations) is built from the rows, as program/option_rows.h builds it.
#pragma once

#include <getopt.h>

#include <array>
#include <cstddef>

#include "common/option_rows.h"
#include "common/options.h"

namespace velk::cli {

enum class HandlerResult : unsigned { OK, ERROR, OUT_OF_MEMORY };

// One use of an option; messages name it "-b" for an option with a letter, "--channels" for one
// without.
using OptionUse = program::OptionUse;

using OptionSetter = HandlerResult (*)(program::ProgramOptions& options, const OptionUse& use);

using OptionRow = program::OptionRow<OptionSetter>;

inline constexpr const char* kApplyReplayGainOptionName = "apply-replaygain-which-is-not-lossless";

inline constexpr std::size_t kOptionCount = 92;

// The rows, and getopt_long's view of them: every row (a long option alone gets a code above
// every character), then the terminating entry; and each letter once, followed by ":" when it
// takes an argument.
using OptionTable = program::OptionTable<OptionRow, kOptionCount>;
extern const OptionTable kOptionTable;

}  // namespace velk::cli
