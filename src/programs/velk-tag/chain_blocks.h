// The blocks of a metadata chain as velk-tag's operations find and add them.
#pragma once

#include <memory>
#include <vector>

#include "velk/format.h"
#include "velk/metadata_chain.h"

namespace velk::tag {

// The blocks in file order, owned by the chain.
using BlockList = std::vector<const StreamMetadata*>;
[[nodiscard]] BlockList blocks_of(MetadataChain& chain);

// The first block of the type, or null.
StreamMetadata* first_block(MetadataChain& chain, MetadataType type);

// Adds the block, which the chain takes, after the last block that is not PADDING, so that
// padding at the end still serves as slack for later edits. The block now in the chain, or
// null when memory ran out (the chain is then as it was).
StreamMetadata* add_block(MetadataChain& chain, std::unique_ptr<StreamMetadata> block);

// The first block of the type, or a new one added as add_block does; null when memory ran out.
StreamMetadata* block_to_edit(MetadataChain& chain, MetadataType type);

}  // namespace velk::tag
