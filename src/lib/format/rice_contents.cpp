#include <new>
#include <vector>

#include "velk/format.h"
#include "format/allocation.h"

namespace velk {

void rice_contents_init(RiceContents& contents) {
  std::vector<std::uint32_t>().swap(contents.parameters);
  std::vector<std::uint32_t>().swap(contents.raw_bits);
  contents.capacity_order = 0;
}

void rice_contents_clear(RiceContents& contents) { rice_contents_init(contents); }

bool rice_contents_reserve(RiceContents& contents, std::uint32_t partition_order) {
  if (partition_order <= contents.capacity_order) return true;
  if (partition_order >= 32) return false;
  const std::size_t entries = std::size_t{1} << partition_order;
  // Each array keeps whatever it reached when the other one cannot grow; capacity_order
  // moves only once both hold the new size.
  if (!allocating([&] {
        contents.parameters.resize(entries);
        contents.raw_bits.resize(entries);
      })) {
    return false;
  }
  contents.capacity_order = partition_order;
  return true;
}

}  // namespace velk
