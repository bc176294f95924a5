/*
 * Walks a metadata chain with an iterator to collect, find or insert blocks. block_to_edit looks
 * with first_block and falls back on add_block, so its caller edits a block already in the chain.
 */
#include "tag/chain_blocks.h"

#include "velk/metadata.h"

namespace velk::tag {

BlockList blocks_of(MetadataChain& chain) {
  BlockList blocks;
  MetadataIterator it;
  it.init(chain);
  // The loop reads before it steps, so a chain without blocks must leave here.
  if (it.get_block() == nullptr) return blocks;
  do {
    blocks.push_back(it.get_block());
  } while (it.next());
  return blocks;
}

StreamMetadata* first_block(MetadataChain& chain, MetadataType type) {
  MetadataIterator it;
  it.init(chain);
  if (it.get_block() == nullptr) return nullptr;
  do {
    if (it.get_block_type() == type) return it.get_block();
  } while (it.next());
  return nullptr;
}

StreamMetadata* add_block(MetadataChain& chain, std::unique_ptr<StreamMetadata> block) {
  // The position of the last block that is not PADDING; the first block is STREAMINFO.
  MetadataIterator it;
  it.init(chain);
  std::size_t position = 0;
  for (std::size_t i = 0; it.get_block() != nullptr; ++i) {
    // STREAMINFO, VORBIS_COMMENT, PADDING leaves 1 here, and the new block goes in before the
    // padding.
    if (it.get_block_type() != MetadataType::PADDING) position = i;
    if (!it.next()) break;
  }
  // The first pass moved the iterator to the end, so it starts again.
  it.init(chain);
  for (std::size_t i = 0; i < position; ++i) (void)it.next();  // stays within the chain
  if (!it.insert_block_after(block)) return nullptr;
  return it.get_block();
}

StreamMetadata* block_to_edit(MetadataChain& chain, MetadataType type) {
  if (StreamMetadata* block = first_block(chain, type)) return block;
  std::unique_ptr<StreamMetadata> block = block_new(type);
  if (block == nullptr) return nullptr;
  return add_block(chain, std::move(block));
}

}  // namespace velk::tag
