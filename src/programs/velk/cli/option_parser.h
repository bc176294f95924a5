// Reading the command line into ProgramOptions with getopt_long (GNU semantics: permutation,
// abbreviations, optional arguments after "=", POSIXLY_CORRECT). Options take effect in
// command-line order; every problem is reported before the parse gives up.
#pragma once

#include "common/options.h"

namespace velk::cli {

enum class ParseResult : unsigned { OK, FAILED, OUT_OF_MEMORY };

// options must hold the defaults and the empty tag block. The file names are collected after
// the last option. getopt's state is reset, so the parse may run more than once per process.
ParseResult parse_command_line(int argc, char** argv, program::ProgramOptions& options);

}  // namespace velk::cli
