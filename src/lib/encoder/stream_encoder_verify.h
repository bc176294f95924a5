// The stream encoder's verify mode: a StreamDecoder fed each piece the encoder writes, one
// unit (metadata block or frame) at a time, and a FIFO of the input samples that each decoded
// frame is compared with.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "velk/stream_decoder.h"
#include "velk/stream_encoder.h"

namespace velk {

class EncoderVerifier {
 public:
  enum class Result {
    OK,
    DECODER_ERROR,  // the decoder failed, reported an error, or did not decode the unit as one
    MISMATCH,       // a decoded frame differs from the input; see mismatch()
    MEMORY_ALLOCATION_ERROR,
  };

  EncoderVerifier() = default;
  EncoderVerifier(const EncoderVerifier&) = delete;
  EncoderVerifier& operator=(const EncoderVerifier&) = delete;
  ~EncoderVerifier() { stop(); }

  // Sizes the FIFO for one block of every channel and starts a decoder on an empty stream.
  Result start(unsigned channels, std::uint32_t blocksize);
  // Finishes the decoder and releases everything.
  void stop();
  bool has_decoder() const { return decoder_ != nullptr; }
  StreamDecoderState decoder_state() const {
    return decoder_ ? decoder_->get_state() : StreamDecoderState::UNINITIALIZED;
  }

  // The marker is not a unit of its own: its bytes go to the decoder ahead of the next one.
  void expect_marker() { marker_ = kStreamMarker; }

  // Input samples of the block being filled. False, appending nothing, when they would not fit
  // the FIFO (the decoder has fallen behind the encoder).
  [[nodiscard]] bool append(std::span<const std::int32_t* const> channels, std::size_t from, std::uint32_t count);
  [[nodiscard]] bool append_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t count);

  // Decodes the bytes of one metadata block (preceded by the marker, if expected).
  Result check_metadata(std::span<const std::uint8_t> bytes);
  // Decodes the bytes of one frame and compares it with the oldest `blocksize` samples of the
  // FIFO, which it then drops. The frame must be frame `frame_number`, starting at sample
  // `first_sample` of the stream.
  Result check_frame(std::span<const std::uint8_t> bytes, std::uint32_t blocksize, std::uint32_t frame_number,
                     std::uint64_t first_sample);

  const VerifyMismatch& mismatch() const { return mismatch_; }

 private:
  struct ExpectedFrame {
    std::uint32_t blocksize = 0;
    std::uint32_t number = 0;
    std::uint64_t first_sample = 0;
  };

  // What the decoder reported while it took one unit.
  struct UnitReport {
    bool error = false;        // the error callback was called
    unsigned frames = 0;       // frames delivered
    bool wrong_frame = false;  // a frame that is not the one expected
    bool mismatch = false;
  };

  [[nodiscard]] bool decode_unit(std::span<const std::uint8_t> bytes);
  StreamDecoderReadStatus read(std::span<std::uint8_t> buffer, std::size_t& bytes);
  StreamDecoderWriteStatus compare(const Frame& frame, std::span<const std::int32_t* const> channels);

  std::unique_ptr<StreamDecoder> decoder_;
  std::vector<std::vector<std::int32_t>> fifo_;  // per channel, capacity samples each
  std::uint32_t capacity_ = 0;
  std::uint32_t tail_ = 0;  // samples held per channel

  std::span<const std::uint8_t> marker_;  // marker bytes not yet delivered
  std::span<const std::uint8_t> window_;  // bytes of the current unit not yet delivered
  bool expecting_frame_ = false;
  ExpectedFrame expected_;
  UnitReport report_;
  VerifyMismatch mismatch_;
};

}  // namespace velk
