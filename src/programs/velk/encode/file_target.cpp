// Named outputs: a file encoder, native or Ogg, which rewrites the header with the final values
// at the end.
#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <type_traits>

#include "common/output_file.h"
#include "format/allocation.h"
#include "encode/encode_target.h"
#include "velk/file_encoder.h"
#include "velk/ogg_file_encoder.h"

namespace velk::encode {

namespace {

// Maps an encoder class to its state enumeration and its text for a failed open, so that
// FileTarget is written once for both. Only the two specialisations are defined; another encoder
// type does not compile without its own.
template <typename Encoder>
struct FileEncoderKind;

template <>
struct FileEncoderKind<FileEncoder> {
  using State = FileEncoderState;
  static constexpr const char* kOpenFailedStateString =
      FileEncoderStateString[static_cast<unsigned>(FileEncoderState::ERROR_OPENING_FILE)];
};

template <>
struct FileEncoderKind<OggFileEncoder> {
  using State = OggFileEncoderState;
  static constexpr const char* kOpenFailedStateString =
      OggFileEncoderStateString[static_cast<unsigned>(OggFileEncoderState::ERROR_OPENING_FILE)];
};

// Owns the encoder and the output file it writes into. The state text and the state value are each
// looked up in the same order: a failure to create the output, then what abandon() saved once the
// encoder is gone, then the encoder itself. The two lookups must keep that order in step, or the
// text and the value would describe different failures.
template <typename Encoder>
class FileTarget final : public EncodeTarget {
 public:
  using Kind = FileEncoderKind<Encoder>;

  FileTarget(std::string path, std::int32_t serial_number, unsigned threads, program::Existing existing)
      : path_(std::move(path)),
        serial_number_(serial_number),
        threads_(threads),
        existing_(existing),
        encoder_(std::make_unique<Encoder>()) {}

  bool start(const EncoderSettings& settings, const SpreadSeekPoints& spread, std::span<StreamMetadata* const> metadata,
             FrameWritten on_frame) override {
    on_frame_ = std::move(on_frame);
    output_ = program::OutputFile::create(path_, existing_);
    if (!output_) {
      open_failed_ = true;
      // Taken at once, before another call can overwrite errno.
      open_error_ = errno;
      return false;
    }
    bool configured = true;
    // Compiled for the Ogg encoder only; a native target carries a serial number that is not used.
    if constexpr (std::is_same_v<Encoder, OggFileEncoder>) configured = encoder_->set_serial_number(serial_number_);
    // The chain stops at the first setter that refuses, and all of it must come before init(). The
    // encoder gets the path output_ chose, which can differ from path_ until keep_output(). The
    // callback captures this, so the target must stay at its address while the encoder can still
    // report progress.
    configured =
        configured && encoder_->set_filename(output_->path()) && encoder_->set_threads(threads_) &&
        encoder_->set_settings(settings) && (metadata.empty() || encoder_->set_metadata(metadata)) &&
        encoder_->set_spread_seek_points(spread.spacing, spread.room) &&
        encoder_->set_progress_callback([this](std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames,
                                               std::uint32_t) { progress(bytes, samples, frames); });
    if (!configured) return false;
    return encoder_->init() == Kind::State::OK;
  }

  bool encode(std::span<const std::int32_t* const> channels, std::uint32_t samples) override {
    return encoder_ && encoder_->encode_channels(channels, samples);
  }

  bool write_pending_frames() override { return encoder_ && encoder_->write_pending_frames(); }

  bool finish() override {
    if (!encoder_) return false;
    // Set before the call, so that a finish that fails is also reported from the finish state.
    finished_ = true;
    return encoder_->finish();
  }

  // Destroying the encoder closes the file without coding the partial block or the rewrite.
  void abandon() override {
    if (!encoder_) return;
    // Both are saved while the encoder still exists, because resetting it first would leave the
    // two lookups nothing to ask. A second call returns above and so keeps the first saved state.
    abandoned_state_ = state_string();
    abandoned_value_ = failed_state();
    encoder_.reset();
  }

  int open_error() const override {
    // The open can fail in two places: creating the output in start(), or the encoder opening that
    // file by name. The second cause is held by the encoder, so it must be asked for before
    // abandon(), after which this gives 0.
    if (open_failed_) return open_error_;
    if (!encoder_ || encoder_->get_state() != Kind::State::ERROR_OPENING_FILE) return 0;
    return encoder_->get_system_error();
  }

  const char* state_string() const override {
    if (open_failed_) return Kind::kOpenFailedStateString;
    if (!encoder_) return abandoned_state_;
    return finished_ ? encoder_->get_finish_state_string() : encoder_->get_state_string();
  }

  EncoderStateValue failed_state() const override {
    if (open_failed_) return Kind::State::ERROR_OPENING_FILE;
    if (!encoder_) return abandoned_value_;
    return state_of(*encoder_, finished_);
  }

  // Asks the stream encoder layer directly, since only that layer verifies. The answer and the
  // mismatch details go with the encoder, so a caller reads them before abandon() or
  // discard_output().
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
  // False as well when start() did not create an output.
  bool keep_output() override { return output_ && output_->commit(); }

 private:
  // Every frame completed since the last call is told: an Ogg page can complete several.
  void progress(std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames_written) {
    bytes_ = bytes;
    samples_ = samples;
    if (!on_frame_) return;
    // With 3 frames told and 6 now written, this reports frames 3, 4 and 5, and the next call
    // starts at 6. When the count has not grown the loop does nothing, and the maximum below keeps
    // a frame from being told twice.
    for (std::uint32_t frame = frames_told_; frame < frames_written; ++frame) on_frame_(frame);
    frames_told_ = std::max(frames_told_, frames_written);
  }

  std::string path_;
  std::int32_t serial_number_;  // of an Ogg stream
  unsigned threads_;
  program::Existing existing_;
  std::unique_ptr<Encoder> encoder_;  // none once abandoned
  FrameWritten on_frame_;
  std::uint32_t frames_told_ = 0;
  // This and samples_ are copies from the latest progress call, so the counts can still be read
  // after the encoder is destroyed.
  std::uint64_t bytes_ = 0;
  std::uint64_t samples_ = 0;
  std::optional<program::OutputFile> output_;
  bool open_failed_ = false;  // the temporary file could not be created
  int open_error_ = 0;        // and why
  bool finished_ = false;
  const char* abandoned_state_ = "";
  EncoderStateValue abandoned_value_ = Kind::State::UNINITIALIZED;
  VerifyMismatch no_mismatch_;
};

}  // namespace

std::unique_ptr<EncodeTarget> make_file_target(const std::string& path, unsigned threads, program::Existing existing) {
  return make_unique_or_null<FileTarget<FileEncoder>>(path, 0, threads, existing);
}

std::unique_ptr<EncodeTarget> make_ogg_file_target(const std::string& path, std::int32_t serial_number,
                                                   unsigned threads, program::Existing existing) {
  return make_unique_or_null<FileTarget<OggFileEncoder>>(path, serial_number, threads, existing);
}

}  // namespace velk::encode
