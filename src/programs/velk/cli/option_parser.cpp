/*
 * Walks the command line with getopt_long and passes each option to its row's setter in
 * kOptionTable; what remains becomes the list of file names. Usage errors are collected so that
 * later options are still checked, whereas running out of memory ends the parse at once. Setters
 * write into options as they go, so after a failure it is partly filled.
 */
#include "cli/option_parser.h"
#include "format/allocation.h"

#include <getopt.h>

#include <cstdio>
#include <optional>
#include <string>

#include "common/console.h"
#include "cli/option_table.h"

namespace velk::cli {

namespace {

HandlerResult handle_option(program::ProgramOptions& options, int code, const char* argument) {
  // An empty result means memory ran out, in building the label or inside the setter.
  const std::optional<HandlerResult> result = allocating_value([&] {
    const OptionRow* row = kOptionTable.row_of_code(code);
    if (row == nullptr) return HandlerResult::ERROR;
    // The label is the short form if there is one, such as -P, and lives only for the setter's
    // call.
    const std::string label = row->letter != '\0' ? std::string{'-', row->letter} : "--" + std::string(row->name);
    return row->set(options, OptionUse{argument, label.c_str()});
  });
  if (result) return *result;
  std::fprintf(stderr, "ERROR: %s\n", "out of memory during strdup()");
  return HandlerResult::OUT_OF_MEMORY;
}

}  // namespace

ParseResult parse_command_line(int argc, char** argv, program::ProgramOptions& options) {
  optind = 0;  // a full restart of getopt, POSIXLY_CORRECT read afresh
  bool failed = false;
  for (;;) {
    // getopt's own diagnostics are silenced along with everything else at verbosity 0.
    opterr = program::verbosity() > 0 ? 1 : 0;
    int option_index = 0;
    const int code =
        getopt_long(argc, argv, kOptionTable.short_options.data(), kOptionTable.long_options.data(), &option_index);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      // getopt has named the option; the hint follows, as after every other usage error.
      if (program::verbosity() > 0) std::fputs(program::kUsageHint, stderr);
      failed = true;
      continue;
    }
    const HandlerResult result = handle_option(options, code, optarg);
    if (result == HandlerResult::OUT_OF_MEMORY) return ParseResult::OUT_OF_MEMORY;
    if (result == HandlerResult::ERROR) failed = true;
  }
  if (failed) return ParseResult::FAILED;
  // getopt_long has moved the operands behind the options by now, so the names are the tail
  // starting at optind.
  if (!allocating([&] { options.file_names.assign(argv + optind, argv + argc); })) {
    program::level_print(stderr, 1, "ERROR: %s\n", "out of memory allocating space for file names list");
    return ParseResult::OUT_OF_MEMORY;
  }
  return ParseResult::OK;
}

}  // namespace velk::cli
