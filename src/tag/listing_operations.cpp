// -t, -l and --json: the metadata as the operations before them left it.
#include <cstdio>
#include <string>

#include "tag/block_listing.h"
#include "tag/json_listing.h"
#include "tag/operations.h"

namespace velk::tag {

namespace {

// fwrite is given the length, so a NUL byte in a tag's value does not cut the output short.
void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

bool apply_listing(FileEdit& edit, const Operation& op, const RunContext& context) {
  const BlockList blocks = edit.blocks();
  // The name is a heading for several files only; the JSON document takes it whatever the count.
  const bool several = context.file_count > 1;
  switch (op.kind) {
    case OperationKind::LIST_TAGS:
      print(tags_listing(blocks, several ? edit.name() + ":" : std::string()));
      break;
    case OperationKind::LIST_BLOCKS:
      if (several) print(edit.name() + ":\n");
      print(blocks_listing(blocks));
      break;
    // LIST_JSON arrives here, as apply_operation sends no other kind beyond the two above.
    default:
      print(json_listing(edit.name(), blocks));
      break;
  }
  return true;
}

}  // namespace velk::tag
