// Named outputs: a file encoder, which rewrites the header with the final values at the end.
#include <new>
#include <optional>

#include "program/output_file.h"
#include "format/allocation.h"
#include "encode/encode_target.h"
#include "velk/file_encoder.h"

namespace velk::encode {

namespace {

// Reported when the output cannot be created: init() has not run by then, so the encoder's own
// state would not name the failure.
constexpr const char* kOpenFailedStateString =
    FileEncoderStateString[static_cast<unsigned>(FileEncoderState::ERROR_OPENING_FILE)];

class FileTarget final : public EncodeTarget {
 public:
  explicit FileTarget(std::string path) : path_(std::move(path)), encoder_(std::make_unique<FileEncoder>()) {}

  bool start(const EncoderSettings& settings, const SpreadSeekPoints& spread,
             std::span<StreamMetadata* const> metadata, FrameWritten on_frame) override {
    on_frame_ = std::move(on_frame);
    output_ = program::OutputFile::create(path_);
    if (!output_) {
      open_failed_ = true;
      return false;
    }
    // The chain stops at the first setter that refuses, and everything is set before init() opens
    // the file. The encoder gets the path of output_, not path_; keep_output() or discard_output()
    // settles later what becomes of what it wrote.
    const bool configured =
        encoder_->set_filename(output_->path()) && encoder_->set_settings(settings) &&
        (metadata.empty() || encoder_->set_metadata(metadata)) &&
        encoder_->set_spread_seek_points(spread.spacing, spread.room) &&
        encoder_->set_progress_callback([this](std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames,
                                               std::uint32_t) { progress(bytes, samples, frames); });
    if (!configured) return false;
    return encoder_->init() == FileEncoderState::OK;
  }

  bool encode(std::span<const std::int32_t* const> channels, std::uint32_t samples) override {
    return encoder_ && encoder_->encode_channels(channels, samples);
  }

  bool finish() override {
    if (!encoder_) return false;
    // Set first because FileEncoder::finish() returns to UNINITIALIZED and moves the outcome to
    // its finish state; from here on the state queries must read that one, whether finishing
    // succeeds or not.
    finished_ = true;
    return encoder_->finish();
  }

  // Destroying the encoder closes the file without coding the partial block or the rewrite.
  void abandon() override {
    if (!encoder_) return;
    // Read before the reset, as there is no encoder to ask afterwards. A second call returns above
    // and keeps this text.
    abandoned_state_ = state_string();
    encoder_.reset();
  }

  // The order of the tests matters: after a failed open the encoder still exists but knows nothing
  // of it, and after abandon() there is none to ask.
  const char* state_string() const override {
    if (open_failed_) return kOpenFailedStateString;
    if (!encoder_) return abandoned_state_;
    return finished_ ? encoder_->get_finish_state_string() : encoder_->get_state_string();
  }

  bool verify_mismatch_found() const override {
    if (!encoder_) return false;
    const StreamEncoderState state =
        finished_ ? encoder_->get_stream_encoder_finish_state() : encoder_->get_stream_encoder_state();
    return state == StreamEncoderState::VERIFY_MISMATCH_IN_AUDIO_DATA;
  }
  const VerifyMismatch& verify_mismatch() const override {
    return encoder_ ? encoder_->get_verify_mismatch() : no_mismatch_;
  }

  std::uint64_t bytes_written() const override { return bytes_; }
  std::uint64_t samples_written() const override { return samples_; }
  void discard_output() override {
    abandon();  // closes the file first
    if (output_) output_->discard();
  }
  bool keep_output() override { return output_ && output_->commit(); }

 private:
  void progress(std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames_written) {
    bytes_ = bytes;
    samples_ = samples;
    // The encoder reports a count while the listener takes the index of the last frame: a count of
    // 8 passes on 7. A count of 0 is held back because subtracting 1 would wrap.
    if (on_frame_ && frames_written > 0) on_frame_(frames_written - 1);
  }

  std::string path_;
  std::unique_ptr<FileEncoder> encoder_;  // none once abandoned
  FrameWritten on_frame_;
  std::uint64_t bytes_ = 0;
  std::uint64_t samples_ = 0;
  std::optional<program::OutputFile> output_;
  bool open_failed_ = false;  // the temporary file could not be created
  bool finished_ = false;
  const char* abandoned_state_ = "";
  // Gives verify_mismatch() something to refer to once the encoder is gone.
  VerifyMismatch no_mismatch_;
};

}  // namespace

// Only stores the path; the output is created in start().
std::unique_ptr<EncodeTarget> make_file_target(const std::string& path) {
  return make_unique_or_null<FileTarget>(path);
}

}  // namespace velk::encode
