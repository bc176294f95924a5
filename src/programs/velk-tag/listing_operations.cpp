// -t, -l and --json: the metadata as the operations before them left it, written to standard
// output as the listing goes.
#include <cstdio>
#include <string>

#include "tag/block_listing.h"
#include "tag/json_listing.h"
#include "tag/operations.h"

namespace velk::tag {

bool apply_listing(FileEdit& edit, const Operation& op, const RunContext& context) {
  const BlockList blocks = edit.blocks();
  const bool several = context.file_count > 1;
  switch (op.kind) {
    case OperationKind::LIST_TAGS:
      list_tags(stdout, blocks, several ? edit.name() + ":" : std::string());
      break;
    case OperationKind::LIST_BLOCKS:
      if (several) std::printf("%s:\n", edit.name().c_str());
      list_blocks(stdout, blocks);
      break;
    default:
      list_json(stdout, edit.name(), blocks);
      break;
  }
  return true;
}

}  // namespace velk::tag
