/*
 * Packs the bytes that stand before and after the samples of a container file into APPLICATION
 * blocks, and checks such blocks when they are read back. Packing builds one store, a header
 * followed by both runs of bytes, and cuts it into numbered pieces, one per block. Checking goes
 * the other way in two stages: the first overload verifies the numbering and the store's header
 * and joins the pieces, then the second walks the container they would form around the stream's
 * samples and compares it with the stream's shape. A fault comes back as text in the result's
 * `damage`; a success carries the layout and the chunks.
 */
#include "velk/foreign_chunks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "format/allocation.h"

namespace velk {

namespace {

// Appends the low `bytes` bytes of the value, most significant first: 258 in 4 bytes becomes 0, 0,
// 1, 2.
void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned bytes) {
  for (unsigned k = bytes; k-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// The inverse of put_be(). It does not test the size, so the caller must first make sure that `in`
// holds at least `bytes` bytes.
std::uint64_t get_be(std::span<const std::uint8_t> in, unsigned bytes) {
  std::uint64_t value = 0;
  for (unsigned k = 0; k < bytes; ++k) value = value << 8 | in[k];
  return value;
}

ForeignCheck damaged(std::string reason) {
  ForeignCheck check;
  check.damage = std::move(reason);
  return check;
}

// Tested on the raw byte, before it is cast to ContainerForm.
bool valid_form(std::uint8_t form) { return form >= 1 && form <= 4; }

}  // namespace

bool is_foreign_chunks_block(const StreamMetadata& block) {
  const auto* application = std::get_if<Application>(&block.data);
  // The type field and the alternative held in `data` are separate, so both must agree before the
  // id is compared.
  return block.type == MetadataType::APPLICATION && application != nullptr && application->id == kForeignChunksId;
}

// Replaces whatever `blocks` held. After a false return it may be untouched, empty or partly
// filled, so its contents are not to be used.
bool make_foreign_chunks_blocks(const ForeignChunks& chunks, std::vector<std::unique_ptr<StreamMetadata>>& blocks) {
  return allocating([&] {
    std::vector<std::uint8_t> store;
    store.reserve(kForeignStoreHeaderBytes + chunks.before.size() + chunks.after.size());
    store.insert(store.end(), kForeignChunksId.begin(), kForeignChunksId.end());
    store.push_back(kForeignStoreVersion);
    store.push_back(static_cast<std::uint8_t>(chunks.form));
    // Two zero bytes fill offsets 6 and 7, which puts the lengths at offsets 8 and 16, where
    // check_foreign_chunks() reads them. The header thus takes 4 + 1 + 1 + 2 + 8 + 8 = 24 bytes.
    put_be(store, 0, 2);
    put_be(store, chunks.before.size(), 8);
    put_be(store, chunks.after.size(), 8);
    store.insert(store.end(), chunks.before.begin(), chunks.before.end());
    store.insert(store.end(), chunks.after.begin(), chunks.after.end());
    // Rounds up, so a store one byte longer than a piece takes two. The header alone makes the
    // store non-empty, so there is at least one piece even when both runs are empty.
    const std::size_t count = (store.size() + kForeignPieceBytes - 1) / kForeignPieceBytes;
    blocks.clear();
    for (std::size_t piece = 0; piece < count; ++piece) {
      const std::size_t from = piece * kForeignPieceBytes;
      const std::size_t length = std::min(kForeignPieceBytes, store.size() - from);
      Application application;
      application.id = kForeignChunksId;
      application.data.reserve(kForeignPieceHeaderBytes + length);
      // Each piece carries its zero-based number and the total, which lets the check notice a
      // piece that is lost, repeated or out of order.
      put_be(application.data, piece, 4);
      put_be(application.data, count, 4);
      application.data.insert(application.data.end(), store.begin() + static_cast<std::ptrdiff_t>(from),
                              store.begin() + static_cast<std::ptrdiff_t>(from + length));
      auto block = std::make_unique<StreamMetadata>();
      block->type = MetadataType::APPLICATION;
      // The 4 counts the application id, which belongs to the block's contents but is not in
      // `data`.
      block->length = static_cast<std::uint32_t>(4 + application.data.size());
      block->data = std::move(application);
      blocks.push_back(std::move(block));
    }
  });
}

// Expects the pieces in stream order, each starting with its piece header and without the
// application id.
ForeignCheck check_foreign_chunks(std::span<const std::vector<std::uint8_t>> pieces, const StreamShape& shape) {
  if (pieces.empty()) return damaged("there are no pieces");
  std::uint64_t joined_size = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::vector<std::uint8_t>& piece = pieces[k];
    if (piece.size() < kForeignPieceHeaderBytes) return damaged("a piece is too short for its header");
    const std::uint64_t number = get_be(piece, 4);
    const std::uint64_t count = get_be(std::span(piece).subspan(4), 4);
    // The stored number must equal the position, so pieces are never sorted into order here. The
    // message counts from one: a stored 2 is reported as piece 3.
    if (number != k || count != pieces.size()) {
      return damaged("block " + std::to_string(k + 1) + " of the " + std::to_string(pieces.size()) +
                     " that hold them says it is piece " + std::to_string(number + 1) + " of " + std::to_string(count));
    }
    joined_size += piece.size() - kForeignPieceHeaderBytes;
  }
  if (joined_size < kForeignStoreHeaderBytes) return damaged("the store is too short for its header");
  const std::span<const std::uint8_t> first = std::span(pieces[0]).subspan(kForeignPieceHeaderBytes);
  // The joined size is not enough: the header is read from the first piece alone, so it must lie
  // there whole.
  if (first.size() < kForeignStoreHeaderBytes) return damaged("the first piece is too short for the store's header");
  if (!std::equal(kForeignChunksId.begin(), kForeignChunksId.end(), first.begin()))
    return damaged("the store's magic is wrong");
  if (first[4] != kForeignStoreVersion) return damaged("the store is of layout version " + std::to_string(first[4]));
  if (!valid_form(first[5])) return damaged("the store names no known container form");
  const std::uint64_t before = get_be(first.subspan(8), 8);
  const std::uint64_t after = get_be(first.subspan(16), 8);
  const std::uint64_t held = joined_size - kForeignStoreHeaderBytes;
  // Compared by subtraction because before + after could wrap around. With 100 bytes held and
  // `before` 60, `after` must be 40; testing `before` first keeps the difference from going below
  // zero.
  if (before > held || after != held - before) {
    return damaged("its lengths (" + std::to_string(before) + " and " + std::to_string(after) +
                   " bytes) do not add up to the " + std::to_string(held) + " bytes stored");
  }
  ForeignChunks chunks;
  chunks.form = static_cast<ContainerForm>(first[5]);
  if (!allocating([&] {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(held);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
          // The first piece has the store's header after its own, so both are skipped there; later
          // pieces lose only their piece header.
          const std::size_t skip = kForeignPieceHeaderBytes + (k == 0 ? kForeignStoreHeaderBytes : 0);
          bytes.insert(bytes.end(), pieces[k].begin() + static_cast<std::ptrdiff_t>(skip), pieces[k].end());
        }
        chunks.before.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(before));
        chunks.after.assign(bytes.begin() + static_cast<std::ptrdiff_t>(before), bytes.end());
      })) {
    return damaged("there is not memory enough to hold it");
  }
  return check_foreign_chunks(std::move(chunks), shape);
}

ForeignCheck check_foreign_chunks(ForeignChunks chunks, const StreamShape& shape) {
  // Samples take whole bytes: 20 bits need 3, so a stereo frame of them takes 6.
  const unsigned sample_bytes = (shape.bits_per_sample + 7) / 8;
  const std::uint64_t frame_bytes = std::uint64_t{shape.channels} * sample_bytes;
  // Dividing avoids an overflow in the product, and the zero test comes first to protect the
  // division. Holding each of the three parts to a quarter of the range means their sum below
  // cannot wrap.
  if (frame_bytes == 0 || shape.total_samples > (UINT64_MAX / 4) / frame_bytes)
    return damaged("the stream's size is out of range");
  const std::uint64_t data_bytes = shape.total_samples * frame_bytes;
  const std::uint64_t before = chunks.before.size();
  const std::uint64_t after = chunks.after.size();
  if (before > UINT64_MAX / 4 || after > UINT64_MAX / 4) return damaged("its lengths are out of range");
  // The container with the stream's samples where they belong; the walk never reads them.
  const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::uint64_t end = offset + out.size();
    if (end <= before) {
      std::copy_n(chunks.before.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
      return true;
    }
    // Offsets past the samples are shifted back into `after`: with 44 bytes before and 1000 of
    // samples, offset 1044 is its first byte.
    if (offset >= before + data_bytes) {
      const std::uint64_t from = offset - before - data_bytes;
      std::copy_n(chunks.after.begin() + static_cast<std::ptrdiff_t>(from), out.size(), out.begin());
      return true;
    }
    return false;  // overlaps the samples
  };
  // The size includes the samples although no bytes stand behind them, so the container's own size
  // fields can be matched against the full file.
  WalkResult walk = walk_container(read, before + data_bytes + after);
  if (!walk.layout)
    return damaged("around the stream's " + std::to_string(shape.total_samples) + " samples, " + walk.reason);
  const ContainerLayout& layout = *walk.layout;
  if (layout.form != chunks.form) {
    return damaged(std::string("the store says ") + container_form_name(chunks.form) + " but holds " +
                   container_form_name(layout.form));
  }
  // The container's width is compared with the sample size rounded up to bytes, so a 20-bit stream
  // needs a 24-bit container.
  if (layout.channels != shape.channels || layout.container_bits != 8 * sample_bytes) {
    return damaged("its header gives " + std::to_string(layout.channels) + " channels of " +
                   std::to_string(layout.container_bits) + " bits, the stream " + std::to_string(shape.channels) +
                   " of " + std::to_string(shape.bits_per_sample));
  }
  // The stored bytes must leave the gap exactly where the header puts the samples, neither shifted
  // nor of another size.
  if (layout.data_offset != before || layout.data_bytes != data_bytes) {
    return damaged("its sample data chunk does not hold the stream's " + std::to_string(shape.total_samples) +
                   " samples where the stored bytes leave room for them");
  }
  ForeignCheck check;
  check.layout = layout;
  // Moved only after the walk and the messages, which still read `chunks`.
  check.chunks = std::move(chunks);
  return check;
}

}  // namespace velk
