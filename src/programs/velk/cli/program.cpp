#include "cli/program.h"

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>

#include "format/allocation.h"
#include "common/console.h"
#include "cli/file_loop.h"
#include "cli/help_texts.h"
#include "common/interrupt_cleanup.h"
#include "cli/option_parser.h"
#include "common/options.h"
#include "cli/validation.h"
#include "velk/metadata.h"

namespace velk::cli {

namespace {

// A command line of nothing but --version, --help or --explain (or no arguments at all) prints
// fixed texts and cannot make getopt complain; only such a run goes without the user's locale,
// whose set-up (locale files, aliases) is most of what is left of its time.
bool prints_only_fixed_texts(int argc, char** argv) {
  static constexpr std::string_view kFixedTexts[] = {"-v", "--version", "-h", "--help", "-H", "--explain"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (std::find(std::begin(kFixedTexts), std::end(kFixedTexts), argument) == std::end(kFixedTexts)) return false;
  }
  return true;
}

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
  // Number formatting, system error texts, getopt's messages and the character set of -T
  // texts follow the user's locale.
  if (!prints_only_fixed_texts(argc, argv)) std::setlocale(LC_ALL, "");
  program::set_verbosity(2);
  program::install_interrupt_cleanup();
  const std::optional<int> status = allocating_value([&] {
    program::ProgramOptions options;
    options.tag_block = block_new(MetadataType::VORBIS_COMMENT);
    if (!options.tag_block) {
      program::level_print(stderr, 1, "ERROR: allocating memory\n");
      return 1;
    }
    if (parse_command_line(argc, argv, options) != ParseResult::OK) return 1;
    const int dispatched = dispatch(options);
    std::fflush(stdout);
    return dispatched;
  });
  if (status) return *status;
  program::level_print(stderr, 1, "ERROR: out of memory\n");
  return 1;
}

}  // namespace velk::cli
