// The padding rules of a chain write: how the last PADDING block grows, shrinks, goes away or
// is joined by a new one so that the blocks take as many bytes as before and can be written in
// place.
#pragma once

#include <cstdint>
#include <vector>

#include "velk/format.h"

namespace velk::metadata_detail {

struct PaddingPlan {
  bool replace_last = false;  // the last block, a PADDING block, gives way to `bytes`
  std::uint64_t bytes = 0;    // PADDING to put there or append, headers included; 0: none
};

// For blocks that take `current` bytes with their headers and took `initial` when read, and
// whose last block is `last`. No plan (nothing replaced, nothing added) leaves them as they are.
PaddingPlan plan_padding(std::uint64_t current, std::uint64_t initial, const StreamMetadata& last);

// The bytes the blocks take once the plan is carried out.
std::uint64_t length_after(const PaddingPlan& plan, std::uint64_t current, const StreamMetadata& last);

// The lengths of the fewest PADDING blocks that take exactly `bytes` bytes (at least 4) with
// their headers, none longer than its 24-bit length field can say.
std::vector<std::uint32_t> padding_pieces(std::uint64_t bytes);

}  // namespace velk::metadata_detail
