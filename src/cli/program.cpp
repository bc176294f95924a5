#include "cli/program.h"

#include <cstdio>

namespace velk::cli {

int velk_main(int /*argc*/, char** /*argv*/) {
  std::printf(
      "velk - Command-line VELK encoder/decoder version 1.1.2\n"
      "\n"
      "To encode:\n"
      "  velk [-#] [INPUTFILE [...]]\n"
      "\n"
      "  -# is -0 (fastest compression) to -8 (highest compression); -5 is the default\n"
      "\n"
      "To decode:\n"
      "  velk -d [INPUTFILE [...]]\n"
      "\n"
      "To test:\n"
      "  velk -t [INPUTFILE [...]]\n");
  return 0;
}

}  // namespace velk::cli
