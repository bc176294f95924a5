// The metadata of a file as one JSON document, for scripts: the file's name, its tags as
// name and value pairs, and every block with its fields. Written by a JSON library: every
// text is escaped as JSON requires, and bytes that are not UTF-8 become U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "tag/chain_blocks.h"

namespace velk::tag {

// The document on one line, ended by "\n".
[[nodiscard]] std::string json_listing(std::string_view file, const BlockList& blocks);

}  // namespace velk::tag
