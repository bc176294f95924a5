// Opening an input file by name, with the system's reason when it cannot be opened: the same
// words whether the file was to be encoded or decoded.
#pragma once

#include <string>

#include "common/owned_file.h"

namespace velk::program {

// The file open for binary reading, or null with `error` set to the reason (errno). A folder
// is refused with EISDIR: it would open, and then read as nothing.
OwnedFile open_input_file(const std::string& name, int& error);

// "ERROR: can't open input file NAME: REASON" at level 1.
void report_input_open_failure(const std::string& name, int error);

}  // namespace velk::program
