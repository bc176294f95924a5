// Standard output: a plain stream encoder, since nothing can be rewritten at the end.
#include <cerrno>
#include <csignal>
#include <new>

#include "encode/encode_target.h"
#include "format/allocation.h"

namespace velk::encode {

namespace {

class StreamTarget final : public EncodeTarget {
 public:
  // Ignoring SIGPIPE holds for the whole process. When the reader of a pipe goes away, the write
  // then fails with EPIPE and reaches write() as a short count instead of ending the program.
  explicit StreamTarget(std::FILE* output) : output_(output) { std::signal(SIGPIPE, SIG_IGN); }

  bool start(const EncoderSettings& settings, const SpreadSeekPoints&, std::span<StreamMetadata* const> metadata,
             FrameWritten on_frame) override {
    on_frame_ = std::move(on_frame);
    const bool configured =
        encoder_.set_settings(settings) && (metadata.empty() || encoder_.set_metadata(metadata)) &&
        encoder_.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                           std::uint32_t current_frame) { return write(bytes, samples, current_frame); }) &&
        encoder_.set_metadata_callback([](const StreamMetadata&) {});  // nothing to rewrite on a stream
    if (!configured) return false;
    return encoder_.init() == StreamEncoderState::OK;
  }

  bool encode(std::span<const std::int32_t* const> channels, std::uint32_t samples) override {
    return encoder_.encode_channels(channels, samples);
  }

  // The flush runs even when the encoder failed, so that what was already buffered still goes out.
  // Success needs both: an encoder that finished well over a full disk still gives false.
  bool finish() override {
    finished_ = true;
    const bool encoded = encoder_.finish();
    // Buffered bytes that cannot be written are lost output as much as a failed frame.
    errno = 0;
    flush_failed_ = std::fflush(output_) != 0 || std::ferror(output_) != 0;
    // An error already noted by write() is kept, since the first failure is the cause and the
    // flush only follows from it.
    if (flush_failed_ && write_error_ == 0) write_error_ = errno;
    return encoded && !flush_failed_;
  }

  // The encoder is left as it is: destroying it codes nothing more.
  void abandon() override {}

  const char* state_string() const override {
    if (!finished_) return encoder_.get_state_string();
    // A flush that fails after the encoder ended well is unknown to the encoder, whose finish
    // state is still OK; the write failure text is given in its place.
    if (flush_failed_ && encoder_.get_finish_state() == StreamEncoderState::OK) return kWriteFailureStateString;
    return encoder_.get_finish_state_string();
  }

  bool verify_mismatch_found() const override {
    const StreamEncoderState state = finished_ ? encoder_.get_finish_state() : encoder_.get_state();
    return state == StreamEncoderState::VERIFY_MISMATCH_IN_AUDIO_DATA;
  }
  const VerifyMismatch& verify_mismatch() const override { return encoder_.get_verify_mismatch(); }

  bool signature_stored() const override { return false; }
  int write_error() const override { return write_error_; }
  std::uint64_t bytes_written() const override { return bytes_; }
  std::uint64_t samples_written() const override { return samples_; }
  // Bytes sent to the output cannot be taken back, so there is nothing to discard and nothing left
  // to commit.
  void discard_output() override {}
  bool keep_output() override { return true; }

 private:
  StreamEncoderWriteStatus write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                 std::uint32_t current_frame) {
    // Cleared so that a value found after a short write comes from this call and not from an
    // earlier one.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), output_) != bytes.size()) {
      write_error_ = errno;
      return StreamEncoderWriteStatus::FATAL_ERROR;
    }
    // Counted only once the whole piece is accepted. Pieces without samples add to the bytes but
    // are not reported as frames.
    bytes_ += bytes.size();
    samples_ += samples;
    if (samples > 0 && on_frame_) on_frame_(current_frame);
    return StreamEncoderWriteStatus::OK;
  }

  StreamEncoder encoder_;
  // Borrowed: it is flushed but not closed here, and must stay open as long as this target is
  // used.
  std::FILE* output_;
  FrameWritten on_frame_;
  std::uint64_t bytes_ = 0;
  std::uint64_t samples_ = 0;
  bool finished_ = false;
  bool flush_failed_ = false;
  int write_error_ = 0;
};

}  // namespace

std::unique_ptr<EncodeTarget> make_stream_target(std::FILE* output) {
  return make_unique_or_null<StreamTarget>(output);
}

}  // namespace velk::encode
