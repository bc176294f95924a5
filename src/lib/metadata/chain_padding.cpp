// Gathering a chain's PADDING blocks: merging runs of them and moving them to the end.
#include "metadata/block_reader.h"
#include "velk/metadata_chain.h"

namespace velk {

using namespace metadata_detail;

void MetadataChain::merge_adjacent_padding() {
  bool removed = false;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    const auto next = std::next(it);
    // Summed in 64 bits, so the sum cannot wrap before it is checked. The second header becomes
    // padding too: 100 and 50 bytes merge into 154. Pairs too long for one block stay apart.
    const bool mergeable = (*it)->type == MetadataType::PADDING && next != nodes_.end() &&
                           (*next)->type == MetadataType::PADDING &&
                           metadata_length_fits(std::uint64_t{(*it)->length} + kBlockHeaderLength + (*next)->length);
    if (!mergeable) {
      it = next;
      continue;
    }
    (*it)->length += kBlockHeaderLength + (*next)->length;
    // The iterator stays on the grown block, so a longer run folds into it one by one.
    nodes_.erase(next);
    removed = true;
  }
  if (removed) nodes_removed();
  fix_last_flags();
}

void MetadataChain::move_padding_to_end() {
  Nodes padding;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    const auto next = std::next(it);
    // Splicing relinks the node into the other list, so next must be taken beforehand.
    if ((*it)->type == MetadataType::PADDING) padding.splice(padding.end(), nodes_, it);
    it = next;
  }
  nodes_.splice(nodes_.end(), padding);
  merge_adjacent_padding();
}

}  // namespace velk
