// The words for what an input holds beyond the stream read from it, shared by the decode and
// by the encode of a stream: each line follows "NAME: WARNING: " and ends with its newline.
#pragma once

#include <string>
#include <vector>

#include "velk/unread_input.h"

namespace velk::program {

// Nothing for an input read to its end. Lines lost for want of memory are left out.
std::vector<std::string> unread_input_lines(const UnreadInput& unread);

}  // namespace velk::program
