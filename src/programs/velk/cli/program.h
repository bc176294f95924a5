// The whole program behind main(): parses the command line, handles every file, returns the
// exit status.
#pragma once

namespace velk::cli {

int velk_main(int argc, char** argv);

}  // namespace velk::cli
