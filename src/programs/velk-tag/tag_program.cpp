/*
 * Sets up the locale, verbosity and interrupt cleanup, then parses and runs the command line
 * inside one allocation guard. An empty result from the guard is reported as exhausted memory and,
 * like a refused command line, ends in status 1.
 */
#include "tag/tag_program.h"

#include <clocale>
#include <cstdio>
#include <optional>

#include "format/allocation.h"
#include "common/console.h"
#include "common/interrupt_cleanup.h"
#include "tag/tag_help.h"
#include "tag/tag_options.h"
#include "tag/tag_run.h"

namespace velk::tag {

int velk_tag_main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  program::set_verbosity(1);
  program::install_interrupt_cleanup();
  const std::optional<int> status = allocating_value([&] {
    TagOptions options;
    if (!parse_tag_command_line(argc, argv, options)) return 1;
    // Tested before help, so a command line that requests both prints just the version.
    if (options.version_requested) {
      print_tag_version();
      return 0;
    }
    if (options.help_requested) {
      print_tag_help();
      return 0;
    }
    return run_tag_operations(options);
  });
  if (status) return *status;
  program::level_print(stderr, 1, "ERROR: out of memory\n");
  return 1;
}

}  // namespace velk::tag
