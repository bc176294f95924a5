// The command line's option table: one row per option with its name, its letter, the kind of
// argument it takes and the setter that applies it to ProgramOptions. getopt_long's view of it
// (the short-option string and the long options, in table order, which resolves
// abbreviations) is built from the rows.
#pragma once

#include <getopt.h>

#include <array>
#include <cstddef>

#include "program/options.h"

namespace velk::cli {

enum class HandlerResult : unsigned { OK, ERROR, OUT_OF_MEMORY };

// One use of an option: its argument (null for none) and the name messages give it: "-b" for
// an option with a letter, "--channels" for one without.
struct OptionUse {
  const char* argument = nullptr;
  const char* label = "";
};

using OptionSetter = HandlerResult (*)(program::ProgramOptions& options, const OptionUse& use);

struct OptionRow {
  const char* name;
  int argument;  // no_argument, required_argument or optional_argument
  char letter;   // '\0' for a long option alone
  OptionSetter set;
};

inline constexpr const char* kApplyReplayGainOptionName = "apply-replaygain-which-is-not-lossless";

inline constexpr std::size_t kOptionCount = 92;

extern const std::array<OptionRow, kOptionCount> kOptionRows;

// For getopt_long: every row (a long option alone gets a code above every character), then the
// terminating entry; and each letter once, followed by ":" when it takes an argument.
extern const std::array<option, kOptionCount + 1> kLongOptions;
extern const std::array<char, 2 * kOptionCount + 1> kShortOptions;

// The row that getopt_long's code names; null for a code of no row.
[[nodiscard]] const OptionRow* row_of_code(int code);

}  // namespace velk::cli
