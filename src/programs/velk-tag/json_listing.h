// The metadata of a file as one JSON document, for scripts: the file's name, its tags as
// name and value pairs, and every block with its fields. Every text is escaped as JSON
// requires (by a JSON library), and bytes that are not UTF-8 become U+FFFD. The document is
// written as it is made, so that it takes no memory beyond the blocks.
#pragma once

#include <cstdio>
#include <string_view>

#include "tag/chain_blocks.h"

namespace velk::tag {

// The document on one line, ended by "\n".
void list_json(std::FILE* out, std::string_view file, const BlockList& blocks);

}  // namespace velk::tag
