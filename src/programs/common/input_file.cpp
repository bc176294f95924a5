/*
 * Opens an input in binary mode and hands back either the stream or an errno value, which the
 * report function words through strerror.
 */
#include "common/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/console.h"

namespace velk::program {

OwnedFile open_input_file(const std::string& name, int& error) {
  // A failing fopen need not set errno, so a stale value must not pass for the reason.
  errno = 0;
  OwnedFile file(std::fopen(name.c_str(), "rb"));
  if (!file) {
    error = errno != 0 ? errno : ENOENT;
    return file;
  }
  struct stat status {};
  if (::fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
    error = EISDIR;
    file.reset();
  }
  return file;
}

void report_input_open_failure(const std::string& name, int error) {
  level_print(stderr, 1, "ERROR: can't open input file %s: %s\n", name.c_str(), std::strerror(error));
}

}  // namespace velk::program
