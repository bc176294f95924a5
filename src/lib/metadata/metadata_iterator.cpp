// Walking a chain and editing its list of blocks.
#include "velk/metadata.h"

#include "format/allocation.h"
#include "velk/metadata_chain.h"

namespace velk {

// Moves a cursor along a chain's std::list of blocks and edits that list in memory, without
// touching a file. init() ties the cursor to a chain and copies its generation_. The moves,
// getters and edits ask on_block() first, so a cursor whose generation_ no longer matches gets
// false, nullptr or kNoBlock. An edit that erases a node copies the chain's generation_ again,
// which keeps the cursor that made it usable.
void MetadataIterator::init(MetadataChain& chain) {
  chain_ = &chain;
  current_ = chain.nodes_.begin();
  generation_ = chain.generation_;
}

// The generation is compared before current_, because an iterator to an erased node may not even
// be compared.
bool MetadataIterator::on_block() const {
  return chain_ != nullptr && generation_ == chain_->generation_ && current_ != chain_->nodes_.end();
}

bool MetadataIterator::is_first() const { return current_ == chain_->nodes_.begin(); }

bool MetadataIterator::insertable(const std::unique_ptr<StreamMetadata>& block) {
  return block != nullptr && block->type != MetadataType::STREAMINFO &&
         static_cast<std::uint32_t>(block->type) <= kMaxMetadataTypeCode;
}

bool MetadataIterator::next() {
  if (!on_block() || std::next(current_) == chain_->nodes_.end()) return false;
  ++current_;
  return true;
}

bool MetadataIterator::prev() {
  if (!on_block() || is_first()) return false;
  --current_;
  return true;
}

MetadataType MetadataIterator::get_block_type() const { return on_block() ? (*current_)->type : kNoBlock; }

StreamMetadata* MetadataIterator::get_block() { return on_block() ? current_->get() : nullptr; }

// Ends on the previous block either way; refusing the first block guarantees there is one.
bool MetadataIterator::delete_block(bool replace_with_padding) {
  if (!on_block() || is_first()) return false;
  if (replace_with_padding) {
    StreamMetadata& block = **current_;
    block_delete_contents(block);
    block.type = MetadataType::PADDING;
    block.data = Padding{};
    --current_;
    return true;
  }
  // Steps back before the erase, which invalidates only iterators to the erased node.
  const auto removed = current_--;
  chain_->nodes_.erase(removed);
  chain_->nodes_removed();
  generation_ = chain_->generation_;
  chain_->fix_last_flags();
  return true;
}

// The cursor ends on the new block, which has a successor and so can't be the last.
bool MetadataIterator::insert_block_before(std::unique_ptr<StreamMetadata>& block) {
  if (!on_block() || is_first() || !insertable(block)) return false;
  // std::list::insert changes nothing, the caller's pointer included, when it throws.
  if (!allocating([&] { current_ = chain_->nodes_.insert(current_, std::move(block)); })) return false;
  (*current_)->is_last = false;
  return true;
}

bool MetadataIterator::insert_block_after(std::unique_ptr<StreamMetadata>& block) {
  if (!on_block() || !insertable(block)) return false;
  if (!allocating([&] { current_ = chain_->nodes_.insert(std::next(current_), std::move(block)); })) return false;
  chain_->fix_last_flags();
  return true;
}

// Destroys the old block, so a pointer get_block() gave for it dangles afterwards.
bool MetadataIterator::set_block(std::unique_ptr<StreamMetadata>& block) {
  if (!on_block() || is_first() || !insertable(block)) return false;
  // The new block is in the list before the old one leaves it.
  MetadataChain::Nodes::iterator inserted;
  if (!allocating([&] { inserted = chain_->nodes_.insert(std::next(current_), std::move(block)); })) return false;
  chain_->nodes_.erase(current_);
  current_ = inserted;
  chain_->nodes_removed();
  generation_ = chain_->generation_;
  chain_->fix_last_flags();
  return true;
}

}  // namespace velk
