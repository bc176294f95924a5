#include "cli/program.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <new>

#include "program/console.h"
#include "cli/file_loop.h"
#include "cli/help_texts.h"
#include "program/interrupt_cleanup.h"
#include "cli/option_parser.h"
#include "program/options.h"
#include "cli/validation.h"
#include "velk/metadata.h"

namespace velk::cli {

namespace {

int dispatch(program::ProgramOptions& options) {
  if (options.version_requested) {
    print_version();
    return 0;
  }
  if (options.explain_requested) {
    print_explanation();
    return 0;
  }
  if (options.help_requested) {
    print_help();
    return 0;
  }
  // Without a file name standard input is read when it comes from a file or a pipe; someone
  // at a terminal gets the short usage instead of a program waiting for input.
  if (options.file_names.empty()) {
    if (::isatty(STDIN_FILENO) == 1) {
      if (program::verbosity() >= 1) print_short_usage();
      return 0;
    }
    options.file_names.emplace_back("-");
  }
  if (!validate_options(options)) return 1;
  print_startup_report(options);
  return process_files(options);
}

}  // namespace

int velk_main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  program::set_verbosity(2);
  program::install_interrupt_cleanup();
  try {
    program::ProgramOptions options;
    options.tag_block = block_new(MetadataType::VORBIS_COMMENT);
    if (!options.tag_block) {
      program::level_print(stderr, 1, "ERROR: allocating memory\n");
      return 1;
    }
    if (parse_command_line(argc, argv, options) != ParseResult::OK) return 1;
    const int status = dispatch(options);
    std::fflush(stdout);
    return status;
  } catch (const std::bad_alloc&) {
    program::level_print(stderr, 1, "ERROR: out of memory\n");
    return 1;
  }
}

}  // namespace velk::cli
