// Foreign chunks: the bytes of a WAVE, RF64 or AIFF file other than its samples (its header,
// the chunks before and after the sample data, the pad bytes), kept in APPLICATION blocks so
// that a decode can write the file back byte for byte; and the walk of such a file's chunk
// structure that finds where the samples lie and checks that every size agrees.
//
// Blocks of the id "vkfc" hold the store in pieces, in stream order. Each block's data is a
// piece number and the count of pieces (32 bits each, big-endian), then up to
// kForeignPieceBytes of the store. The store, the pieces joined, is version 1 of this layout:
//
//   "vkfc", version (8 bits: 1), container form (8 bits: 1 RIFF WAVE, 2 RF64, 3 AIFF,
//   4 AIFF-C), 16 zero bits, the length of the bytes before the sample data and the length of
//   the bytes after it (64 bits each, big-endian), then those bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velk/format.h"

namespace velk {

// ---- The chunk walk ---------------------------------------------------------------------
// Used on an input file before it is encoded and on the stored copy of its other bytes, which
// lacks the sample data, so the walk never reads inside the sample data.
enum class ContainerForm : std::uint8_t { riff_wave = 1, rf64_wave = 2, aiff = 3, aiff_c = 4 };

const char* container_form_name(ContainerForm form);  // "WAVE", "RF64", "AIFF", "AIFF-C"
inline bool is_wave_form(ContainerForm form) {
  return form == ContainerForm::riff_wave || form == ContainerForm::rf64_wave;
}

struct ContainerLayout {
  ContainerForm form = ContainerForm::riff_wave;
  std::uint64_t data_offset = 0;  // the first sample byte
  std::uint64_t data_bytes = 0;   // the sample bytes, without a pad byte
  unsigned channels = 0;
  unsigned container_bits = 0;  // the bits each sample takes in the file: 8, 16, 24 or 32
  unsigned frame_bytes = 0;     // bytes of one sample of every channel
  bool little_endian = true;    // the sample byte order
  bool unsigned_samples = false;
};

// Fills `out` with the bytes at `offset`; false when they are not all there to read.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

struct WalkResult {
  std::optional<ContainerLayout> layout;
  std::string reason;  // without a layout: why the file cannot be rebuilt from its chunks
};

// Walks the `total_size` bytes that `read` gives. A layout only for a container whose every
// size field agrees with the bytes there: the container size, each chunk's size up to the next
// chunk (with its pad byte), ending exactly at the end.
WalkResult walk_container(const ReadAt& read, std::uint64_t total_size);

// ---- The store --------------------------------------------------------------------------
inline constexpr std::array<std::uint8_t, 4> kForeignChunksId = {'v', 'k', 'f', 'c'};
inline constexpr std::uint8_t kForeignStoreVersion = 1;
inline constexpr std::size_t kForeignStoreHeaderBytes = 24;
inline constexpr std::size_t kForeignPieceHeaderBytes = 8;
// What one block's 24-bit length leaves for the store after the id and the piece header.
inline constexpr std::size_t kForeignPieceBytes = kMaxMetadataLength - 4 - kForeignPieceHeaderBytes;
// Beyond this the chunks are not kept: they would be held in memory whole, twice.
inline constexpr std::uint64_t kMaxForeignStoreBytes = std::uint64_t{1} << 30;

struct ForeignChunks {
  ContainerForm form = ContainerForm::riff_wave;
  std::vector<std::uint8_t> before;  // through the last byte before the samples
  std::vector<std::uint8_t> after;   // from the byte after the samples to the end of the file
};

bool is_foreign_chunks_block(const StreamMetadata& block);

// The blocks of `chunks`, in the order they must be written; false when memory runs out.
[[nodiscard]] bool make_foreign_chunks_blocks(const ForeignChunks& chunks,
                                              std::vector<std::unique_ptr<StreamMetadata>>& blocks);

// What a stream says of its samples, which the stored container must describe.
struct StreamShape {
  unsigned channels = 0;
  unsigned bits_per_sample = 0;
  std::uint64_t total_samples = 0;
};

struct ForeignCheck {
  std::optional<ForeignChunks> chunks;  // whole and in agreement with the stream
  ContainerLayout layout;
  std::string damage;  // without chunks: what is wrong with the store
};

// Joins the pieces (the data of the "vkfc" blocks, in stream order) and checks that they form a
// container that can be rebuilt around the stream's samples: the header and lengths of the
// store, then the container walked with the samples in their place.
ForeignCheck check_foreign_chunks(std::span<const std::vector<std::uint8_t>> pieces, const StreamShape& shape);

// The same check for chunks in hand (as the encoder keeps them).
ForeignCheck check_foreign_chunks(ForeignChunks chunks, const StreamShape& shape);

}  // namespace velk
