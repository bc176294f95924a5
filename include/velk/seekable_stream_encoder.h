// SeekableStreamEncoder: a StreamEncoder over output that can be repositioned. It watches every
// piece go by, notes where STREAMINFO, the seek table and the first frame landed, fills the
// caller's seek table template as frames pass, and at finish seeks back and overwrites the MD5
// signature, the sample total, the frame-size bounds and the sorted seek table in place.
//
// Usage: set the seek, tell and write callbacks and any StreamEncoder settings, init(), encode,
// finish(). finish() returns true only if every frame and the whole rewrite reached the output.
//
// Forward-only output (a pipe) can use set_forward_only(true): then only the write callback is
// needed, the template is written as given and nothing is rewritten, so STREAMINFO keeps the
// total estimate, no MD5 signature and no frame sizes.
//
// Callbacks run inside init(), the encode calls and finish(). The callbacks installed on the
// inner encoder refer to this object, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "velk/format.h"
#include "velk/stream_encoder.h"

namespace velk {

enum class SeekableStreamEncoderState : unsigned {
  OK = 0,
  STREAM_ENCODER_ERROR = 1,
  MEMORY_ALLOCATION_ERROR = 2,
  WRITE_ERROR = 3,
  READ_ERROR = 4,  // never entered
  SEEK_ERROR = 5,
  TELL_ERROR = 6,
  ALREADY_INITIALIZED = 7,
  INVALID_CALLBACK = 8,
  INVALID_SEEKTABLE = 9,
  UNINITIALIZED = 10,
};
inline constexpr std::array<const char*, 11> SeekableStreamEncoderStateString = {
    "VELK__SEEKABLE_STREAM_ENCODER_OK",
    "VELK__SEEKABLE_STREAM_ENCODER_STREAM_ENCODER_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_MEMORY_ALLOCATION_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_READ_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_SEEK_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_ALREADY_INITIALIZED",
    "VELK__SEEKABLE_STREAM_ENCODER_INVALID_CALLBACK",
    "VELK__SEEKABLE_STREAM_ENCODER_INVALID_SEEKTABLE",
    "VELK__SEEKABLE_STREAM_ENCODER_UNINITIALIZED",
};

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

class SeekPointSpreader;

class SeekableStreamEncoder : public EncoderSettingsAccess<SeekableStreamEncoder> {
 public:
  // Position the output at this many bytes from its start.
  using SeekCallback = std::function<SeekableStreamEncoderSeekStatus(std::uint64_t offset)>;
  // Store the output's current position, in bytes from its start.
  using TellCallback = std::function<SeekableStreamEncoderTellStatus(std::uint64_t& offset)>;
  // Every piece the stream encoder writes, and every piece of the rewrite at finish (samples
  // and current frame 0 for those).
  using WriteCallback = StreamEncoder::WriteCallback;

  SeekableStreamEncoder();
  ~SeekableStreamEncoder();  // finishes without coding the partial block or rewriting
  SeekableStreamEncoder(const SeekableStreamEncoder&) = delete;
  SeekableStreamEncoder& operator=(const SeekableStreamEncoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] SeekableStreamEncoderState init();
  // Codes the last frame and rewrites the header. True only if this layer and the stream
  // encoder were OK throughout and the rewrite was completed (or not wanted, forward only).
  // The state reached stays readable through get_finish_state() until the next init.
  [[nodiscard]] bool finish();

  // ---- settings of this layer, only while UNINITIALIZED ----
  [[nodiscard]] bool set_seek_callback(SeekCallback callback);
  [[nodiscard]] bool set_tell_callback(TellCallback callback);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_forward_only(bool value);
  // For a stream whose length is unknown at init (an expected total of 0): up to `room` of the
  // template's placeholders become, at finish, points every `spacing` samples of the audio
  // written (every 2, 4, ... times `spacing` when more would be due than there is room for).
  // 0 turns it off, the default.
  [[nodiscard]] bool set_spread_seek_points(std::uint64_t spacing, std::size_t room);
  // Passed on to the stream encoder; the first SEEKTABLE block among them becomes the template
  // filled in place (the blocks are borrowed until finish).
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks);

  // ---- getters ----
  bool get_forward_only() const { return forward_only_; }
  std::span<StreamMetadata* const> get_metadata() const { return inner().get_metadata(); }

  // Where the pieces landed in the output (0 until seen; not kept when forward only).
  std::uint64_t get_streaminfo_offset() const { return streaminfo_offset_; }
  std::uint64_t get_seektable_offset() const { return seektable_offset_; }
  std::uint64_t get_audio_offset() const { return audio_offset_; }

  // ---- state ----
  SeekableStreamEncoderState get_state() const { return state_; }
  // The stream encoder's resolved state name when the state is STREAM_ENCODER_ERROR.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("seek callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  StreamEncoderState get_inner_encoder_state() const { return inner().get_state(); }
  StreamDecoderState get_verify_state() const { return inner().get_verify_state(); }
  const VerifyMismatch& get_verify_mismatch() const { return inner().get_verify_mismatch(); }
  // The state the last finish() left this layer in (OK when it returned true), its resolved
  // name, and the stream encoder's; UNINITIALIZED before any finish.
  SeekableStreamEncoderState get_finish_state() const { return finish_state_; }
  const char* get_finish_state_string() const { return finish_state_string_; }
  StreamEncoderState get_inner_finish_state() const { return inner().get_finish_state(); }

  // ---- encoding, only while OK ----
  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);

 private:
  enum class Phase { MARKER, METADATA, AUDIO };

  friend class EncoderSettingsAccess<SeekableStreamEncoder>;
  friend class FileEncoder;  // sets the threads of the stream encoder (see there)
  [[nodiscard]] bool set_threads(unsigned threads) { return settable() && inner().set_threads(threads); }
  unsigned get_threads() const { return inner().get_threads(); }
  [[nodiscard]] bool write_pending_frames();
  bool settable() const { return state_ == SeekableStreamEncoderState::UNINITIALIZED; }
  const EncoderSettings& settings_record() const { return inner().get_settings(); }
  [[nodiscard]] bool replace_settings(const EncoderSettings& settings) { return inner().set_settings(settings); }
  StreamEncoder& inner() { return *stream_encoder_; }
  const StreamEncoder& inner() const { return *stream_encoder_; }
  void restore_default_settings();
  [[nodiscard]] bool encoded(bool result);

  // The stream encoder's callbacks.
  StreamEncoderWriteStatus on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                    std::uint32_t current_frame);
  void fill_seek_points(std::uint64_t frame_offset, std::uint32_t samples);
  void fill_spread_points();
  void on_final_stream_info(const StreamMetadata& block);

  // seekable_stream_encoder_rewrite.cpp: the header rewrite at finish.
  [[nodiscard]] bool rewrite_header(const StreamInfo& info);
  [[nodiscard]] bool overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  bool fail(SeekableStreamEncoderState state) {
    state_ = state;
    return false;
  }

  SeekableStreamEncoderState state_ = SeekableStreamEncoderState::UNINITIALIZED;
  SeekCallback seek_callback_;
  TellCallback tell_callback_;
  WriteCallback write_callback_;
  bool forward_only_ = false;
  const char* missing_callback_ = nullptr;
  SeekTable* seek_table_ = nullptr;  // the caller's template, borrowed until finish
  std::uint64_t spread_spacing_ = 0;
  std::size_t spread_room_ = 0;
  std::unique_ptr<SeekPointSpreader> spreader_;  // the run's, when spreading

  // The run: from init to finish.
  Phase phase_ = Phase::MARKER;
  bool streaminfo_seen_ = false, seektable_seen_ = false;
  std::uint64_t streaminfo_offset_ = 0, seektable_offset_ = 0, audio_offset_ = 0;
  std::size_t seek_points_written_ = 0;  // the template's size when init wrote it
  std::size_t first_point_to_check_ = 0;
  std::uint64_t samples_written_ = 0;
  bool finishing_ = false;  // frames written now are the last
  bool header_rewritten_ = false;

  SeekableStreamEncoderState finish_state_ = SeekableStreamEncoderState::UNINITIALIZED;
  const char* finish_state_string_ =
      SeekableStreamEncoderStateString[static_cast<unsigned>(SeekableStreamEncoderState::UNINITIALIZED)];
  // Remade at finish when it was never initialised, so its settings return to the defaults.
  std::optional<StreamEncoder> stream_encoder_;
};

}  // namespace velk
