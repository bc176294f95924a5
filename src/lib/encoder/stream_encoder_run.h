// The stream encoder's run-time record: everything that exists only between init and finish.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "encoder/block_splitter.h"
#include "encoder/frame_coder.h"
#include "encoder/frame_pipeline.h"
#include "encoder/md5_thread.h"
#include "encoder/stream_encoder_verify.h"
#include "format/bitbuffer.h"
#include "format/md5.h"
#include "velk/stream_encoder.h"

namespace velk {

struct StreamEncoderRun {
  FrameCoder coder;
  BitBuffer frame_buffer;  // holds each piece from its writing to its emission
  Md5Context md5;
  EncoderVerifier verifier;
  // Where verify mode is in the stream: the marker goes to the decoder together with the
  // first metadata block.
  enum class Phase { MARKER, METADATA, AUDIO } phase = Phase::MARKER;
  std::uint32_t current_sample = 0;  // samples held of the block being filled
  std::uint32_t current_frame = 0;   // number of the next frame
  std::uint64_t first_sample = 0;    // of the next frame
  // Variable block sizes: the splitter (depth 0 when the block size is fixed), the frames of
  // the block being written, the smallest block size of the frames written but the last (which
  // may be any shorter size) and the largest of them all (a reader sizes its buffers by it).
  BlockSplitter splitter;
  std::vector<CodedFrame> frames;
  std::uint32_t smallest_frame = UINT32_MAX;
  std::uint32_t largest_frame = 0;
  void count_frame(std::uint32_t blocksize, bool is_last_frame) {
    if (!is_last_frame) smallest_frame = std::min(smallest_frame, blocksize);
    largest_frame = std::max(largest_frame, blocksize);
  }

  // With more than one thread: the STREAMINFO block the verify decoder was shown, the workers,
  // the frames and samples handed to them so far, and the state of a worker's verify decoder
  // that failed.
  std::array<std::uint8_t, 4 + kStreamInfoLength> verify_stream_info{};
  std::unique_ptr<FramePipeline> pipeline;  // none: the frames are coded on the caller's thread
  // With the pipeline: hashes the jobs' samples in place of md5. Declared after it, so that it
  // ends before the jobs it reads go.
  Md5Thread md5_thread;
  std::uint32_t frames_queued = 0;
  std::uint64_t samples_queued = 0;
  std::optional<StreamDecoderState> worker_verify_state;
};

// The stream encoder's state for a failure of the frame coding or of the verification.
inline StreamEncoderState state_for(FrameCodingStatus status) {
  switch (status) {
    case FrameCodingStatus::OK:
      return StreamEncoderState::OK;
    case FrameCodingStatus::MEMORY_ALLOCATION_ERROR:
      return StreamEncoderState::MEMORY_ALLOCATION_ERROR;
    case FrameCodingStatus::FRAMING_ERROR:
      return StreamEncoderState::FRAMING_ERROR;
    case FrameCodingStatus::FATAL_ERROR_WHILE_ENCODING:
      break;
  }
  return StreamEncoderState::FATAL_ERROR_WHILE_ENCODING;
}

inline StreamEncoderState state_for(EncoderVerifier::Result result) {
  using Result = EncoderVerifier::Result;
  switch (result) {
    case Result::OK:
      return StreamEncoderState::OK;
    case Result::MISMATCH:
      return StreamEncoderState::VERIFY_MISMATCH_IN_AUDIO_DATA;
    case Result::MEMORY_ALLOCATION_ERROR:
      return StreamEncoderState::MEMORY_ALLOCATION_ERROR;
    case Result::DECODER_ERROR:
      break;
  }
  return StreamEncoderState::VERIFY_DECODER_ERROR;
}

}  // namespace velk
