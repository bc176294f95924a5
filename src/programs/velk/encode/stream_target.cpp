// Standard output: a plain stream encoder, native or Ogg, since nothing can be rewritten at the
// end.
#include <cerrno>
#include <csignal>
#include <new>
#include <type_traits>

#include "encode/encode_target.h"
#include "format/allocation.h"
#include "velk/ogg_stream_encoder.h"

namespace velk::encode {

namespace {

// What differs between the two encoders: the Ogg one is a layer over a StreamEncoder, writes
// whole pages (whose progress comes from the samples they complete) and has a serial number.
template <typename Encoder>
struct StreamEncoderKind;

template <>
struct StreamEncoderKind<StreamEncoder> {
  static constexpr bool kOgg = false;
  static bool finished_ok(const StreamEncoder& encoder) { return encoder.get_finish_state() == StreamEncoderState::OK; }
  static StreamEncoderState coding_state(const StreamEncoder& encoder, bool finished) {
    return finished ? encoder.get_finish_state() : encoder.get_state();
  }
};

template <>
struct StreamEncoderKind<OggStreamEncoder> {
  static constexpr bool kOgg = true;
  static bool finished_ok(const OggStreamEncoder& encoder) {
    return encoder.get_finish_state() == OggStreamEncoderState::OK;
  }
  static StreamEncoderState coding_state(const OggStreamEncoder& encoder, bool finished) {
    return finished ? encoder.get_inner_finish_state() : encoder.get_inner_encoder_state();
  }
};

template <typename Encoder>
class StreamTarget final : public EncodeTarget {
 public:
  using Kind = StreamEncoderKind<Encoder>;

  StreamTarget(std::FILE* output, std::int32_t serial_number) : output_(output), serial_number_(serial_number) {
    std::signal(SIGPIPE, SIG_IGN);
  }

  bool start(const EncoderSettings& settings, const SpreadSeekPoints&, std::span<StreamMetadata* const> metadata,
             FrameWritten on_frame) override {
    on_frame_ = std::move(on_frame);
    bool configured = true;
    if constexpr (Kind::kOgg) configured = encoder_.set_serial_number(serial_number_);
    configured = configured && encoder_.set_settings(settings) &&
                 (metadata.empty() || encoder_.set_metadata(metadata)) &&
                 encoder_.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                    std::uint32_t frame) { return write(bytes, samples, frame); }) &&
                 encoder_.set_metadata_callback([](const StreamMetadata&) {});  // nothing to rewrite on a stream
    if (!configured) return false;
    blocksize_ = settings.blocksize;
    return encoder_.init() == decltype(encoder_.init())::OK;
  }

  bool encode(std::span<const std::int32_t* const> channels, std::uint32_t samples) override {
    return encoder_.encode_channels(channels, samples);
  }

  // Every frame is written by the encode call that completes it.
  bool write_pending_frames() override { return encoder_.get_state() == decltype(encoder_.get_state())::OK; }

  bool finish() override {
    finished_ = true;
    const bool encoded = encoder_.finish();
    // Buffered bytes that cannot be written are lost output as much as a failed frame.
    errno = 0;
    flush_failed_ = std::fflush(output_) != 0 || std::ferror(output_) != 0;
    if (flush_failed_ && write_error_ == 0) write_error_ = errno;
    return encoded && !flush_failed_;
  }

  // The encoder is left as it is: destroying it codes nothing more.
  void abandon() override {}

  const char* state_string() const override {
    if (!finished_) return encoder_.get_state_string();
    if (flush_failed_ && Kind::finished_ok(encoder_)) return kWriteFailureStateString;
    return encoder_.get_finish_state_string();
  }

  EncoderStateValue failed_state() const override {
    if (finished_ && flush_failed_ && Kind::finished_ok(encoder_)) return StreamEncoderState::FATAL_ERROR_WHILE_WRITING;
    return state_of(encoder_, finished_);
  }

  bool verify_mismatch_found() const override {
    return Kind::coding_state(encoder_, finished_) == StreamEncoderState::VERIFY_MISMATCH_IN_AUDIO_DATA;
  }
  const VerifyMismatch& verify_mismatch() const override { return encoder_.get_verify_mismatch(); }

  bool signature_stored() const override { return false; }
  int write_error() const override { return write_error_; }
  std::uint64_t bytes_written() const override { return bytes_; }
  std::uint64_t samples_written() const override { return samples_; }
  void discard_output() override {}
  bool keep_output() override { return true; }

 private:
  StreamEncoderWriteStatus write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                 std::uint32_t current_frame) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), output_) != bytes.size()) {
      write_error_ = errno;
      return StreamEncoderWriteStatus::FATAL_ERROR;
    }
    bytes_ += bytes.size();
    if constexpr (Kind::kOgg) {
      // Pages carry no samples of their own: a page body that completes frames tells them all.
      const std::uint64_t on_pages = encoder_.get_samples_on_pages();
      if (on_pages <= samples_ || blocksize_ == 0) return StreamEncoderWriteStatus::OK;
      const std::uint64_t frames_before = (samples_ + blocksize_ - 1) / blocksize_;
      const std::uint64_t frames_now = (on_pages + blocksize_ - 1) / blocksize_;
      samples_ = on_pages;
      if (!on_frame_) return StreamEncoderWriteStatus::OK;
      for (std::uint64_t frame = frames_before; frame < frames_now; ++frame)
        on_frame_(static_cast<std::uint32_t>(frame));
    } else {
      samples_ += samples;
      if (samples > 0 && on_frame_) on_frame_(current_frame);
    }
    return StreamEncoderWriteStatus::OK;
  }

  Encoder encoder_;
  std::FILE* output_;
  std::int32_t serial_number_;  // of an Ogg stream
  std::uint32_t blocksize_ = 0;
  FrameWritten on_frame_;
  std::uint64_t bytes_ = 0;
  std::uint64_t samples_ = 0;
  bool finished_ = false;
  bool flush_failed_ = false;
  int write_error_ = 0;
};

}  // namespace

std::unique_ptr<EncodeTarget> make_stream_target(std::FILE* output) {
  return make_unique_or_null<StreamTarget<StreamEncoder>>(output, 0);
}

std::unique_ptr<EncodeTarget> make_ogg_stream_target(std::FILE* output, std::int32_t serial_number) {
  return make_unique_or_null<StreamTarget<OggStreamEncoder>>(output, serial_number);
}

}  // namespace velk::encode
