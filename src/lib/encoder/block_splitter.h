// Variable block sizes: a block is coded whole, as two halves, each half as two quarters and so
// on down to a set depth, and whichever way its frames take the fewest bytes is kept.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encoder/frame_coder.h"
#include "format/bitbuffer.h"

namespace velk {

// One complete frame, footer included, ready to be written.
struct CodedFrame {
  std::vector<std::uint8_t> bytes;
  std::uint32_t blocksize = 0;
};

// How the ways of splitting a block are compared.
enum class SplitSearch {
  CODED,      // every part at every depth coded, the frames' sizes compared
  ESTIMATED,  // the split chosen from estimates of each part's size; only its frames coded
  CHECKED,    // as ESTIMATED, but every split the estimates propose is coded both ways
};

class BlockSplitter {
 public:
  static constexpr unsigned kMaxDepth = 4;

  // How many times a block of `blocksize` samples can be halved, at most `depth` (itself at
  // most kMaxDepth): every part holds at least the encoder's smallest block and, in the
  // streamable subset, a block size the subset allows.
  static unsigned usable_depth(std::uint32_t blocksize, unsigned depth, bool streamable_subset);
  // The smallest part a block of `blocksize` halved `depth` times gives.
  static std::uint32_t smallest_part(std::uint32_t blocksize, unsigned depth) { return blocksize >> depth; }

  // `depth` as usable_depth gives it.
  explicit BlockSplitter(unsigned depth = 0, SplitSearch search = SplitSearch::CODED)
      : depth_(depth), search_(search) {}
  unsigned depth() const { return depth_; }

  // Codes the block `coder` keeps (keep_block), `blocksize` samples whose first is sample
  // `first_sample` of the stream, into `frames` in stream order. The coder's stereo history
  // ends as the frames kept leave it. Uses `bb` as its scratch buffer.
  FrameCodingStatus code_block(FrameCoder& coder, BitBuffer& bb, std::uint64_t first_sample, std::uint32_t blocksize,
                               std::vector<CodedFrame>& frames);

 private:
  // Parts are numbered as in a heap: the block is 1, the halves of part p are 2p and 2p + 1.
  static constexpr std::size_t kParts = std::size_t{2} << kMaxDepth;

  // The estimated bits of part p coded the best way, noting in split_ whether that way halves it.
  double estimate(FrameCoder& coder, std::size_t part, std::uint32_t offset, std::uint32_t blocksize, unsigned depth);
  FrameCodingStatus code_part(FrameCoder& coder, BitBuffer& bb, std::uint64_t first_sample, std::size_t part,
                              std::uint32_t offset, std::uint32_t blocksize, unsigned depth,
                              std::vector<CodedFrame>& frames);

  unsigned depth_ = 0;
  SplitSearch search_ = SplitSearch::CODED;
  std::array<bool, kParts> split_{};
};

// Codes one part of the kept block as a complete frame (footer included) into `frame`.
FrameCodingStatus code_frame(FrameCoder& coder, BitBuffer& bb, std::uint64_t first_sample, std::uint32_t offset,
                             std::uint32_t blocksize, bool is_last_frame, CodedFrame& frame);

}  // namespace velk
