// OggStreamEncoder: a StreamEncoder whose stream is carried in one Ogg logical stream. Every
// piece the stream encoder writes goes through the Ogg mapping: STREAMINFO becomes the first
// packet, each further metadata block and each frame a packet of its own, and what reaches the
// write callback are whole Ogg pages, each in two calls: its header, then its body. The
// VORBIS_COMMENT block is moved to the front of the metadata, so that in Ogg it always follows
// the first packet.
//
// Usage: as the StreamEncoder (write and metadata callbacks, settings, init(), encode calls,
// finish()), plus set_serial_number(). The header pages are on the output when init() returns;
// finish() codes the last frame and writes the last pages, the last one marked end of stream
// even when the total estimate was missing or wrong, then hands the final STREAMINFO to the
// metadata callback. The stream is written strictly forward: nothing is rewritten, so the first
// packet's STREAMINFO keeps the total estimate and carries no MD5 signature or frame sizes.
//
// Callbacks run inside init(), the encode calls and finish(). The callbacks installed on the
// stream encoder refer to this object, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

#include "velk/format.h"
#include "velk/stream_encoder.h"

namespace velk {

enum class OggStreamEncoderState : unsigned {
  OK = 0,
  OGG_ERROR = 1,
  VELK_STREAM_ENCODER_ERROR = 2,
  INVALID_CALLBACK = 3,
  MEMORY_ALLOCATION_ERROR = 4,
  ALREADY_INITIALIZED = 5,
  UNINITIALIZED = 6,
};
inline constexpr std::array<const char*, 7> OggStreamEncoderStateString = {
    "OggVELK__STREAM_ENCODER_OK",
    "OggVELK__STREAM_ENCODER_OGG_ERROR",
    "OggVELK__STREAM_ENCODER_VELK_STREAM_ENCODER_ERROR",
    "OggVELK__STREAM_ENCODER_INVALID_CALLBACK",
    "OggVELK__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__STREAM_ENCODER_ALREADY_INITIALIZED",
    "OggVELK__STREAM_ENCODER_UNINITIALIZED",
};

class OggMappingWriter;

class OggStreamEncoder : public EncoderSettingsAccess<OggStreamEncoder> {
 public:
  // One part of an Ogg page: its header or its body. `samples` is always 0; `current_frame` is
  // the number of the frame whose writing made the page go out.
  using WriteCallback = StreamEncoder::WriteCallback;
  // Called once, by a finish() that found everything in order, with the completed STREAMINFO,
  // after the last page was written.
  using MetadataCallback = StreamEncoder::MetadataCallback;

  OggStreamEncoder();
  ~OggStreamEncoder();  // writes nothing more: neither the partial block nor the last pages
  OggStreamEncoder(const OggStreamEncoder&) = delete;
  OggStreamEncoder& operator=(const OggStreamEncoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] OggStreamEncoderState init();
  // Codes the last frame, writes the last pages and hands over the final STREAMINFO. True only
  // if this layer and the stream encoder were OK throughout and every page was written. The
  // state reached stays readable through get_finish_state() until the next init.
  [[nodiscard]] bool finish();

  // ---- settings of this layer, only while UNINITIALIZED ----
  [[nodiscard]] bool set_serial_number(std::int32_t value);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  // Passed on with the first VORBIS_COMMENT block moved to the front (the caller's list is left
  // as it is; the blocks are borrowed until finish). False also when the first packet could not
  // count the header packets (more than 65535) or memory runs out.
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks);

  // The stream encoder's settings: EncoderSettingsAccess, only while UNINITIALIZED.

  // ---- getters ----
  std::int32_t get_serial_number() const { return serial_number_; }
  // The samples of the frames completed on the pages handed to the write callback, which a
  // page's body brings up to date as it is written (0 outside init and finish).
  std::uint64_t get_samples_on_pages() const;
  // The blocks as passed on: the VORBIS_COMMENT block first.
  std::span<StreamMetadata* const> get_metadata() const { return inner().get_metadata(); }

  // ---- state ----
  OggStreamEncoderState get_state() const { return state_; }
  // The stream encoder's resolved state name when the state is VELK_STREAM_ENCODER_ERROR.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("write callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  StreamEncoderState get_inner_encoder_state() const { return inner().get_state(); }
  StreamDecoderState get_verify_state() const { return inner().get_verify_state(); }
  const VerifyMismatch& get_verify_mismatch() const { return inner().get_verify_mismatch(); }
  // The state the last finish() left this layer in (OK when it returned true), its resolved
  // name, and the stream encoder's; UNINITIALIZED before any finish.
  OggStreamEncoderState get_finish_state() const { return finish_state_; }
  const char* get_finish_state_string() const { return finish_state_string_; }
  StreamEncoderState get_inner_finish_state() const { return inner().get_finish_state(); }

  // ---- encoding, only while OK ----
  // As the StreamEncoder's; a refusal of the stream encoder sets VELK_STREAM_ENCODER_ERROR.
  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);

 private:
  friend class EncoderSettingsAccess<OggStreamEncoder>;
  bool settable() const { return state_ == OggStreamEncoderState::UNINITIALIZED; }
  const EncoderSettings& settings_record() const { return inner().get_settings(); }
  [[nodiscard]] bool replace_settings(const EncoderSettings& settings) { return inner().set_settings(settings); }
  StreamEncoder& inner() { return *stream_encoder_; }
  const StreamEncoder& inner() const { return *stream_encoder_; }
  void restore_default_settings();
  [[nodiscard]] bool encoded(bool result);

  // The stream encoder's callbacks.
  StreamEncoderWriteStatus on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                    std::uint32_t current_frame);
  void on_final_stream_info(const StreamMetadata& block);

  OggStreamEncoderState state_ = OggStreamEncoderState::UNINITIALIZED;
  std::int32_t serial_number_ = 0;
  const char* missing_callback_ = nullptr;
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;

  std::unique_ptr<OggMappingWriter> writer_;  // from init to finish

  OggStreamEncoderState finish_state_ = OggStreamEncoderState::UNINITIALIZED;
  const char* finish_state_string_ =
      OggStreamEncoderStateString[static_cast<unsigned>(OggStreamEncoderState::UNINITIALIZED)];
  // Remade at finish when it was never initialised, so its settings return to the defaults.
  std::optional<StreamEncoder> stream_encoder_;
};

}  // namespace velk
