// OggSeekableStreamEncoder: a StreamEncoder whose stream is carried in one Ogg logical stream,
// over output that can be read back and repositioned. It notes where the page holding the
// first packet, the page holding the SEEKTABLE packet and the first audio page start, fills
// the caller's seek table template as frames pass (offsets of Ogg pages, counted from the first
// audio page), and at finish, after the last page went out, reads those header pages back,
// puts the MD5 signature, the sample total, the frame-size bounds and the sorted seek table in,
// and writes them again with their checksums made right.
//
// A SEEKTABLE packet too large for one page could not be rewritten in place: it is written as
// placeholders from the start, so that no offset in it is ever wrong.
//
// Usage: set the read, seek, tell and write callbacks, the serial number and any StreamEncoder
// settings, init(), encode, finish(). finish() returns true only if every page and the whole
// rewrite reached the output. The VORBIS_COMMENT block is moved to the front of the metadata,
// as in OggStreamEncoder.
//
// Callbacks run inside init(), the encode calls and finish(). The callbacks installed on the
// stream encoder refer to this object, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velk/format.h"
#include "velk/seekable_stream_encoder.h"
#include "velk/stream_encoder.h"

namespace velk {

enum class OggSeekableStreamEncoderState : unsigned {
  OK = 0,
  OGG_ERROR = 1,
  VELK_STREAM_ENCODER_ERROR = 2,
  MEMORY_ALLOCATION_ERROR = 3,
  WRITE_ERROR = 4,
  READ_ERROR = 5,
  SEEK_ERROR = 6,
  TELL_ERROR = 7,
  ALREADY_INITIALIZED = 8,
  INVALID_CALLBACK = 9,
  INVALID_SEEKTABLE = 10,
  UNINITIALIZED = 11,
};
inline constexpr std::array<const char*, 12> OggSeekableStreamEncoderStateString = {
    "OggVELK__SEEKABLE_STREAM_ENCODER_OK",
    "OggVELK__SEEKABLE_STREAM_ENCODER_OGG_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_VELK_STREAM_ENCODER_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_SEEK_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_ALREADY_INITIALIZED",
    "OggVELK__SEEKABLE_STREAM_ENCODER_INVALID_CALLBACK",
    "OggVELK__SEEKABLE_STREAM_ENCODER_INVALID_SEEKTABLE",
    "OggVELK__SEEKABLE_STREAM_ENCODER_UNINITIALIZED",
};

enum class OggSeekableStreamEncoderReadStatus : unsigned { CONTINUE = 0, END_OF_STREAM = 1, ABORT = 2 };
inline constexpr std::array<const char*, 3> OggSeekableStreamEncoderReadStatusString = {
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_STATUS_CONTINUE",
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_STATUS_END_OF_STREAM",
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_STATUS_ABORT",
};

class OggMappingWriter;
class SeekPointSpreader;

class OggSeekableStreamEncoder : public EncoderSettingsAccess<OggSeekableStreamEncoder> {
 public:
  // Store up to buffer.size() bytes of the output from its current position and set `bytes`
  // (buffer.size() on entry) to the number stored: CONTINUE when some were, END_OF_STREAM at
  // the end of the output, ABORT when reading failed.
  using ReadCallback =
      std::function<OggSeekableStreamEncoderReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;
  // As the SeekableStreamEncoder's.
  using SeekCallback = SeekableStreamEncoder::SeekCallback;
  using TellCallback = SeekableStreamEncoder::TellCallback;
  // One part of an Ogg page: its header or its body, with 0 samples; the rewritten pages at
  // finish come the same way, each after a seek.
  using WriteCallback = StreamEncoder::WriteCallback;

  OggSeekableStreamEncoder();
  ~OggSeekableStreamEncoder();  // writes nothing more: neither the partial block nor the last pages
  OggSeekableStreamEncoder(const OggSeekableStreamEncoder&) = delete;
  OggSeekableStreamEncoder& operator=(const OggSeekableStreamEncoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] OggSeekableStreamEncoderState init();
  // Codes the last frame, writes the last pages and rewrites the header pages. True only if
  // this layer and the stream encoder were OK throughout and the rewrite was completed. The
  // state reached stays readable through get_finish_state() until the next init.
  [[nodiscard]] bool finish();

  // ---- settings of this layer, only while UNINITIALIZED ----
  [[nodiscard]] bool set_serial_number(std::int32_t value);
  [[nodiscard]] bool set_read_callback(ReadCallback callback);
  [[nodiscard]] bool set_seek_callback(SeekCallback callback);
  [[nodiscard]] bool set_tell_callback(TellCallback callback);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  // As the SeekableStreamEncoder's: for a stream whose length is unknown at init, up to `room`
  // of the template's placeholders become points every `spacing` samples at finish.
  [[nodiscard]] bool set_spread_seek_points(std::uint64_t spacing, std::size_t room);
  // Passed on with the first VORBIS_COMMENT block moved to the front (the caller's list is left
  // as it is; the blocks are borrowed until finish); the first SEEKTABLE block becomes the
  // template filled in place. False also when the first packet could not count the header
  // packets (more than 65535) or memory runs out.
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks);

  // ---- getters ----
  std::int32_t get_serial_number() const { return serial_number_; }
  std::span<StreamMetadata* const> get_metadata() const { return inner().get_metadata(); }
  // Where the pages start in the output (0 until seen): the first packet's, the SEEKTABLE
  // packet's and the first audio page's.
  std::uint64_t get_streaminfo_offset() const { return streaminfo_offset_; }
  std::uint64_t get_seektable_offset() const { return seektable_offset_; }
  std::uint64_t get_audio_offset() const { return audio_offset_; }
  // Samples of the frames handed to the Ogg stream so far (some may still wait in a page), and
  // of those completed on the pages handed to the write callback, which a page's body brings
  // up to date as it is written (0 outside init and finish).
  std::uint64_t get_samples_written() const { return samples_written_; }
  std::uint64_t get_samples_on_pages() const;

  // ---- state ----
  OggSeekableStreamEncoderState get_state() const { return state_; }
  // The stream encoder's resolved state name when the state is VELK_STREAM_ENCODER_ERROR.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("read callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  StreamEncoderState get_inner_encoder_state() const { return inner().get_state(); }
  StreamDecoderState get_verify_state() const { return inner().get_verify_state(); }
  const VerifyMismatch& get_verify_mismatch() const { return inner().get_verify_mismatch(); }
  // The state the last finish() left this layer in (OK when it returned true), its resolved
  // name, and the stream encoder's; UNINITIALIZED before any finish.
  OggSeekableStreamEncoderState get_finish_state() const { return finish_state_; }
  const char* get_finish_state_string() const { return finish_state_string_; }
  StreamEncoderState get_inner_finish_state() const { return inner().get_finish_state(); }

  // ---- encoding, only while OK ----
  // As the StreamEncoder's; a refusal of the stream encoder sets VELK_STREAM_ENCODER_ERROR.
  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);

 private:
  enum class Phase { MARKER, METADATA, AUDIO };

  friend class EncoderSettingsAccess<OggSeekableStreamEncoder>;
  friend class OggFileEncoder;  // sets the threads of the stream encoder (see there)
  [[nodiscard]] bool set_threads(unsigned threads) { return settable() && inner().set_threads(threads); }
  unsigned get_threads() const { return inner().get_threads(); }
  [[nodiscard]] bool write_pending_frames();
  bool settable() const { return state_ == OggSeekableStreamEncoderState::UNINITIALIZED; }
  const EncoderSettings& settings_record() const { return inner().get_settings(); }
  [[nodiscard]] bool replace_settings(const EncoderSettings& settings) { return inner().set_settings(settings); }
  StreamEncoder& inner() { return *stream_encoder_; }
  const StreamEncoder& inner() const { return *stream_encoder_; }
  void restore_default_settings();
  [[nodiscard]] bool encoded(bool result);

  // The stream encoder's callbacks.
  StreamEncoderWriteStatus on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                    std::uint32_t current_frame);
  [[nodiscard]] bool note_header_block(std::span<const std::uint8_t> bytes, std::uint64_t position,
                                       std::span<const std::uint8_t>& piece);
  void fill_seek_points(std::uint64_t frame_offset, std::uint32_t samples);
  StreamEncoderWriteStatus write_page_part(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                           std::uint32_t current_frame);
  void on_final_stream_info(const StreamMetadata& block);

  // ogg_seekable_stream_encoder_rewrite.cpp: the header page rewrite at finish.
  [[nodiscard]] bool rewrite_headers(const StreamInfo& info);
  [[nodiscard]] bool rewrite_seek_table();
  struct PageBytes {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> body;
  };
  [[nodiscard]] bool read_page_at(std::uint64_t offset, PageBytes& page);
  [[nodiscard]] bool read_exactly(std::span<std::uint8_t> buffer);
  [[nodiscard]] bool write_page_at(std::uint64_t offset, PageBytes& page);
  bool fail(OggSeekableStreamEncoderState state) {
    state_ = state;
    return false;
  }

  OggSeekableStreamEncoderState state_ = OggSeekableStreamEncoderState::UNINITIALIZED;
  std::int32_t serial_number_ = 0;
  const char* missing_callback_ = nullptr;
  ReadCallback read_callback_;
  SeekCallback seek_callback_;
  TellCallback tell_callback_;
  WriteCallback write_callback_;
  SeekTable* seek_table_ = nullptr;  // the caller's template, borrowed until finish
  std::uint64_t spread_spacing_ = 0;
  std::size_t spread_room_ = 0;

  // The run: from init to finish.
  std::unique_ptr<OggMappingWriter> writer_;
  WriteCallback write_page_;                     // the writer's page-write callback: write_page_part
  std::unique_ptr<SeekPointSpreader> spreader_;  // when spreading
  Phase phase_ = Phase::MARKER;
  bool streaminfo_seen_ = false, seektable_seen_ = false;
  bool seek_table_in_one_page_ = false;  // its packet can be rewritten in place
  std::vector<std::uint8_t> placeholder_table_;  // the SEEKTABLE block written in its place
  std::uint64_t streaminfo_offset_ = 0, seektable_offset_ = 0, audio_offset_ = 0;
  std::size_t seek_points_written_ = 0;  // the template's size when init wrote it
  std::size_t first_point_to_check_ = 0;
  std::uint64_t samples_written_ = 0;
  bool finishing_ = false;            // frames written now are the last
  bool client_write_failed_ = false;  // the client refused a page
  bool header_rewritten_ = false;

  OggSeekableStreamEncoderState finish_state_ = OggSeekableStreamEncoderState::UNINITIALIZED;
  const char* finish_state_string_ =
      OggSeekableStreamEncoderStateString[static_cast<unsigned>(OggSeekableStreamEncoderState::UNINITIALIZED)];
  // Remade at finish when it was never initialised, so its settings return to the defaults.
  std::optional<StreamEncoder> stream_encoder_;
};

}  // namespace velk
