// Arbitrary bytes as an Ogg file through the Ogg metadata carrier. Every length is bounded by
// what is there; blocks that were read are written back into a file that reads back to as
// many blocks, STREAMINFO the same, and that file written again with its own blocks comes out
// byte for byte the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "velk/metadata.h"
#include "velk/ogg_metadata.h"

namespace {

using namespace velk;
using Bytes = std::vector<std::uint8_t>;
using Blocks = std::vector<std::unique_ptr<StreamMetadata>>;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

MetadataIoCallbacks over(std::span<const std::uint8_t> bytes, std::size_t& position) {
  MetadataIoCallbacks io;
  io.read = [bytes, &position](std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(buffer.size(), bytes.size() - position);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    position += count;
    return static_cast<std::int64_t>(count);
  };
  io.seek = [bytes, &position](std::int64_t offset, int origin) {
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) return false;
    position = static_cast<std::size_t>(offset);
    return true;
  };
  return io;
}

MetadataChainStatus read(std::span<const std::uint8_t> bytes, Blocks& blocks) {
  std::size_t position = 0;
  return ogg_metadata_carrier().read_blocks(over(bytes, position), blocks);
}

MetadataChainStatus write(std::span<const std::uint8_t> bytes, const Blocks& blocks, Bytes& out) {
  std::vector<const StreamMetadata*> given;
  for (const auto& block : blocks) given.push_back(block.get());
  std::size_t position = 0;
  out.clear();
  return ogg_metadata_carrier().write_file(given, over(bytes, position), [&out](std::span<const std::uint8_t> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  Blocks blocks;
  if (read(input, blocks) != MetadataChainStatus::OK) return 0;
  require(!blocks.empty() && blocks.front()->type == MetadataType::STREAMINFO);
  Bytes once;
  // Blocks that cannot be written as they are (a count beyond the header field) are refused.
  if (write(input, blocks, once) != MetadataChainStatus::OK) return 0;
  // The comment block may have moved to the front; nothing else changes.
  Blocks again;
  require(read(once, again) == MetadataChainStatus::OK);
  require(again.size() == blocks.size());
  require(std::get<StreamInfo>(again.front()->data) == std::get<StreamInfo>(blocks.front()->data));
  Bytes twice;
  require(write(once, again, twice) == MetadataChainStatus::OK);
  require(twice == once);
  return 0;
}
