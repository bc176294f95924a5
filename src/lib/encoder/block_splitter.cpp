/*
 * Chooses how to divide a kept block into frames and codes them. Unless every split is to be
 * coded, a first pass over the tree of parts records in split_ where halving looks cheaper, and
 * the coding pass then follows those marks down the same numbering. Coding a part moves the
 * coder's stereo history on, so the history is saved and put back whenever a part is coded both
 * ways.
 */
#include "encoder/block_splitter.h"

#include <algorithm>
#include <optional>

#include "format/allocation.h"

namespace velk {

namespace {

bool can_halve(std::uint32_t blocksize, bool streamable_subset) {
  const std::uint32_t half = blocksize / 2;
  if (blocksize % 2 != 0 || half < kMinBlockSize) return false;
  return !streamable_subset ||
         std::find(kSubsetBlockSizes.begin(), kSubsetBlockSizes.end(), half) != kSubsetBlockSizes.end();
}

}  // namespace

// Stops at the first size that can't be halved: 1000 samples give at most 3, as 500, 250 and then
// the odd 125 are reached.
unsigned BlockSplitter::usable_depth(std::uint32_t blocksize, unsigned depth, bool streamable_subset) {
  depth = std::min(depth, kMaxDepth);
  unsigned usable = 0;
  while (usable < depth && can_halve(blocksize, streamable_subset)) {
    blocksize /= 2;
    ++usable;
  }
  return usable;
}

FrameCodingStatus code_frame(FrameCoder& coder, BitBuffer& bb, std::uint64_t first_sample, std::uint32_t offset,
                             std::uint32_t blocksize, bool is_last_frame, CodedFrame& frame) {
  const FrameCodingStatus coded = coder.encode_part(bb, first_sample, offset, blocksize, is_last_frame);
  if (coded != FrameCodingStatus::OK) return coded;
  // Padding comes first because the checksum covers whole bytes, the padding included, and is
  // itself the last thing written.
  if (!bb.pad_to_byte_boundary() || !bb.write_bits(bb.write_crc16(), kFrameFooterCrcBits))
    return FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
  const auto bytes = bb.written_bytes();
  // The bytes are copied out because the next frame reuses the scratch buffer.
  if (!allocating([&] { frame.bytes.assign(bytes.begin(), bytes.end()); })) {
    return FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
  }
  frame.blocksize = blocksize;
  return FrameCodingStatus::OK;
}

FrameCodingStatus BlockSplitter::code_block(FrameCoder& coder, BitBuffer& bb, std::uint64_t first_sample,
                                            std::uint32_t blocksize, std::vector<CodedFrame>& frames) {
  frames.clear();
  if (search_ != SplitSearch::CODED) {
    // The estimates have to be finished before code_part runs, since it reads split_ from the top
    // part down.
    coder.prepare_estimates(blocksize, depth_);
    estimate(coder, 1, 0, blocksize, depth_);
  }
  return code_part(coder, bb, first_sample, 1, 0, blocksize, depth_, frames);
}

double BlockSplitter::estimate(FrameCoder& coder, std::size_t part, std::uint32_t offset, std::uint32_t blocksize,
                               unsigned depth) {
  const double whole = coder.estimate_part(offset, blocksize);
  split_[part] = false;
  if (depth == 0) return whole;
  const std::uint32_t half = blocksize / 2;
  const double halves = estimate(coder, 2 * part, offset, half, depth - 1) +
                        estimate(coder, 2 * part + 1, offset + half, half, depth - 1);
  // A tie keeps the part whole. With 900 bits whole and halves of 430 and 450, the part is marked
  // as split and passes 880 up to its parent.
  split_[part] = halves < whole;
  return split_[part] ? halves : whole;
}

// The part whole and, where the search asks for it, its halves each the best way they can be
// coded; the halves are coded after the whole and the second after the first, each from the
// stereo history the frames before it leave.
FrameCodingStatus BlockSplitter::code_part(FrameCoder& coder, BitBuffer& bb, std::uint64_t first_sample,
                                           std::size_t part, std::uint32_t offset, std::uint32_t blocksize,
                                           unsigned depth, std::vector<CodedFrame>& frames) {
  const bool try_halves = depth > 0 && (search_ == SplitSearch::CODED || split_[part]);
  // ESTIMATED codes a part one way only; CHECKED also codes the whole wherever a split is
  // proposed.
  const bool try_whole = !try_halves || search_ != SplitSearch::ESTIMATED;
  const StereoHistory before = coder.stereo_history();
  const std::size_t first_frame = frames.size();
  CodedFrame whole;
  if (try_whole) {
    const FrameCodingStatus coded = code_frame(coder, bb, first_sample, offset, blocksize, false, whole);
    if (coded != FrameCodingStatus::OK) return coded;
  }
  const std::optional<FrameCodingStatus> coded = allocating_value([&] {
    if (try_halves) {
      const StereoHistory after_whole = coder.stereo_history();
      // The halves must start from the same history as the whole did, or the sizes compared would
      // not be for the same starting point.
      coder.restore_stereo_history(before);
      const std::uint32_t half = blocksize / 2;
      for (const std::uint32_t at : {0u, half}) {
        const FrameCodingStatus status = code_part(coder, bb, first_sample + at, at == 0 ? 2 * part : 2 * part + 1,
                                                   offset + at, half, depth - 1, frames);
        if (status != FrameCodingStatus::OK) return status;
      }
      if (!try_whole) return FrameCodingStatus::OK;
      std::size_t halves_bytes = 0;
      for (std::size_t i = first_frame; i < frames.size(); ++i) halves_bytes += frames[i].bytes.size();
      // Equal sizes keep the whole. When the halves win, the history is already as the second half
      // left it.
      if (halves_bytes < whole.bytes.size()) return FrameCodingStatus::OK;
      // Drops just the frames this part's halves appended; those of earlier parts stay.
      frames.resize(first_frame);
      coder.restore_stereo_history(after_whole);
    }
    frames.push_back(std::move(whole));
    return FrameCodingStatus::OK;
  });
  return coded.value_or(FrameCodingStatus::MEMORY_ALLOCATION_ERROR);
}

}  // namespace velk
