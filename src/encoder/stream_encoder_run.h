// The stream encoder's run-time record: everything that exists only between init and finish.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/block_splitter.h"
#include "encoder/frame_coder.h"
#include "encoder/md5_thread.h"
#include "encoder/stream_encoder_verify.h"
#include "format/bitbuffer.h"
#include "format/md5.h"

namespace velk {

struct StreamEncoderRun {
  FrameCoder coder;
  BitBuffer frame_buffer;  // holds each piece from its writing to its emission
  Md5Context md5;
  Md5Thread md5_thread;  // with more than one thread: hashes in place of md5
  EncoderVerifier verifier;
  // Where verify mode is in the stream: the marker goes to the decoder together with the
  // first metadata block.
  enum class Phase { MARKER, METADATA, AUDIO } phase = Phase::MARKER;
  std::uint32_t current_sample = 0;  // samples held of the block being filled
  std::uint32_t current_frame = 0;   // number of the next frame
  std::uint64_t first_sample = 0;    // of the next frame
  // Variable block sizes: the splitter (depth 0 when the block size is fixed), the frames of
  // the block being written, and the smallest and largest block size of the frames written
  // but the last.
  BlockSplitter splitter;
  std::vector<CodedFrame> frames;
  std::uint32_t smallest_frame = UINT32_MAX;
  std::uint32_t largest_frame = 0;
};

}  // namespace velk
