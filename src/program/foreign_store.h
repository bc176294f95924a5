// The bytes of a WAVE, RF64 or AIFF file other than its samples (its header, the chunks before
// and after the sample data, the pad bytes), kept in APPLICATION blocks so that a decode can
// write the file back byte for byte.
//
// Blocks of the id "vkfc" hold it in pieces, in stream order. Each block's data is a piece
// number and the count of pieces (32 bits each, big-endian), then up to kForeignPieceBytes of
// the store. The store, the pieces joined, is version 1 of this layout:
//
//   "vkfc", version (8 bits: 1), container form (8 bits: 1 RIFF WAVE, 2 RF64, 3 AIFF,
//   4 AIFF-C), 16 zero bits, the length of the bytes before the sample data and the length of
//   the bytes after it (64 bits each, big-endian), then those bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "program/container_walk.h"
#include "velk/format.h"

namespace velk::program {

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

}  // namespace velk::program
