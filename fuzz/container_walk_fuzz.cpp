// Arbitrary bytes as a WAVE, RF64 or AIFF file, walked for --keep-foreign-metadata, and as the
// stored pieces of one. The walk must ask only for bytes inside the file; a file it accepts
// must store, join and check again to exactly its own bytes; pieces of any content must be
// checked without reading outside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "velk/foreign_chunks.h"
#include "velk/foreign_chunks.h"

namespace {

using namespace velk;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_as_file(const std::uint8_t* data, std::size_t size) {
  const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    require(offset <= size && out.size() <= size - offset);
    std::memcpy(out.data(), data + offset, out.size());
    return true;
  };
  const WalkResult walk = walk_container(read, size);
  require(walk.layout.has_value() == walk.reason.empty());
  if (!walk.layout) return;
  const ContainerLayout& layout = *walk.layout;
  require(layout.frame_bytes > 0 && layout.data_bytes % layout.frame_bytes == 0);
  require(layout.data_offset <= size && layout.data_bytes <= size - layout.data_offset);

  ForeignChunks chunks;
  chunks.form = layout.form;
  chunks.before.assign(data, data + layout.data_offset);
  chunks.after.assign(data + layout.data_offset + layout.data_bytes, data + size);
  std::vector<std::unique_ptr<StreamMetadata>> blocks;
  require(make_foreign_chunks_blocks(chunks, blocks));
  std::vector<std::vector<std::uint8_t>> pieces;
  for (const auto& block : blocks) pieces.push_back(std::get<Application>(block->data).data);
  const ForeignCheck check =
      check_foreign_chunks(pieces, {layout.channels, layout.container_bits, layout.data_bytes / layout.frame_bytes});
  require(check.chunks.has_value());
  require(check.chunks->before == chunks.before && check.chunks->after == chunks.after);
}

void check_as_pieces(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  // The first bytes give the stream's shape; the rest, cut in two, the pieces.
  const StreamShape shape{1u + data[0] % 8, 4u + data[1] % 29, std::uint64_t{data[2]} << (data[3] % 40)};
  const std::size_t cut = 4 + (size - 4) / 2;
  const std::vector<std::vector<std::uint8_t>> whole = {{data + 4, data + size}};
  const std::vector<std::vector<std::uint8_t>> halves = {{data + 4, data + cut}, {data + cut, data + size}};
  for (const auto* pieces : {&whole, &halves}) {
    const ForeignCheck check = check_foreign_chunks(*pieces, shape);
    require(check.chunks.has_value() == check.damage.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_as_file(data, size);
  check_as_pieces(data, size);
  return 0;
}
