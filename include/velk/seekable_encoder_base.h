// SeekableEncoderBase: what SeekableStreamEncoder and OggSeekableStreamEncoder share, the whole
// seekable layer but for the transport, which the derived class chooses: a StreamEncoder over
// output that can be repositioned, which notes where the header pieces and the first frame
// land, fills the caller's seek table template as frames pass and mends the header in place
// at finish. The derived classes add their own state values and the transport's settings.
//
// Callbacks run inside init(), the encode calls and finish(). The callbacks installed on the
// inner encoder refer to this object, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "velk/encoder_settings.h"
#include "velk/format.h"
#include "velk/stream_encoder.h"

namespace velk {

enum class SeekableStreamEncoderSeekStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamEncoderSeekStatusString = {
    "VELK__SEEKABLE_STREAM_ENCODER_SEEK_STATUS_OK",
    "VELK__SEEKABLE_STREAM_ENCODER_SEEK_STATUS_ERROR",
};

enum class SeekableStreamEncoderTellStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamEncoderTellStatusString = {
    "VELK__SEEKABLE_STREAM_ENCODER_TELL_STATUS_OK",
    "VELK__SEEKABLE_STREAM_ENCODER_TELL_STATUS_ERROR",
};

class SeekableEncoderCore;

class SeekableEncoderBase : public EncoderSettingsAccess<SeekableEncoderBase> {
 public:
  // Position the output at this many bytes from its start.
  using SeekCallback = std::function<SeekableStreamEncoderSeekStatus(std::uint64_t offset)>;
  // Store the output's current position, in bytes from its start.
  using TellCallback = std::function<SeekableStreamEncoderTellStatus(std::uint64_t& offset)>;
  // Every piece that goes to the output, and every piece of the rewrite at finish (samples and
  // current frame 0 for those).
  using WriteCallback = StreamEncoder::WriteCallback;

  SeekableEncoderBase(const SeekableEncoderBase&) = delete;
  SeekableEncoderBase& operator=(const SeekableEncoderBase&) = delete;

  // Codes the last frame and mends the header. True only if this layer and the stream encoder
  // were OK throughout and the rewrite was completed (or not wanted). The state reached stays
  // readable through get_finish_state() until the next init.
  [[nodiscard]] bool finish();

  // ---- settings of this layer, only while UNINITIALIZED ----
  [[nodiscard]] bool set_seek_callback(SeekCallback callback);
  [[nodiscard]] bool set_tell_callback(TellCallback callback);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  // For a stream whose length is unknown at init (an expected total of 0): up to `room` of the
  // template's placeholders become, at finish, points every `spacing` samples of the audio
  // written (every 2, 4, ... times `spacing` when more would be due than there is room for).
  // 0 turns it off, the default.
  [[nodiscard]] bool set_spread_seek_points(std::uint64_t spacing, std::size_t room);
  // Passed on to the stream encoder (as the transport arranges them); the first SEEKTABLE block
  // among them becomes the template filled in place (the blocks are borrowed until finish).
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks);
  // As the StreamEncoder's (velk/threads.h): 0 automatic, more than kMaxThreads refused.
  [[nodiscard]] bool set_threads(unsigned threads);
  unsigned get_threads() const;

  // ---- getters ----
  std::span<StreamMetadata* const> get_metadata() const { return inner().get_metadata(); }
  // Where the pieces landed in the output (0 until seen; not kept when nothing is rewritten).
  std::uint64_t get_streaminfo_offset() const;
  std::uint64_t get_seektable_offset() const;
  std::uint64_t get_audio_offset() const;

  // ---- state ----
  // The stream encoder's resolved state name when the state says the stream encoder failed.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("seek callback", ...).
  const char* get_missing_callback() const;
  StreamEncoderState get_inner_encoder_state() const { return inner().get_state(); }
  StreamDecoderState get_verify_state() const { return inner().get_verify_state(); }
  const VerifyMismatch& get_verify_mismatch() const { return inner().get_verify_mismatch(); }
  // The last finish()'s resolved state name, and the stream encoder's state then.
  const char* get_finish_state_string() const;
  StreamEncoderState get_inner_finish_state() const { return inner().get_finish_state(); }

  // ---- encoding, only while OK ----
  // As the StreamEncoder's; a refusal of the stream encoder is this layer's stream encoder error.
  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);
  // As the StreamEncoder's.
  [[nodiscard]] bool write_pending_frames();

 protected:
  explicit SeekableEncoderBase(std::unique_ptr<SeekableEncoderCore> core);
  ~SeekableEncoderBase();  // finishes without coding the partial block or rewriting
  SeekableEncoderCore& core() { return *core_; }
  const SeekableEncoderCore& core() const { return *core_; }

 private:
  friend class EncoderSettingsAccess<SeekableEncoderBase>;
  bool settable() const;
  const EncoderSettings& settings_record() const { return inner().get_settings(); }
  [[nodiscard]] bool replace_settings(const EncoderSettings& settings);
  const StreamEncoder& inner() const;

  std::unique_ptr<SeekableEncoderCore> core_;
};

}  // namespace velk
