// OggStreamDecoder: a StreamDecoder whose input is carried in one Ogg logical stream. The read
// callback supplies raw Ogg bytes; the pages of the logical stream are taken apart into packets
// and the native stream they carry goes to the stream decoder, which decodes it as usual.
//
// The logical stream is the one with the serial number given, or by default the first stream
// in the input that begins with a first packet of this mapping; pages of other logical streams
// are skipped, and the stream ends at its end-of-stream page (later links of a chained file are
// not decoded). Once it has ended, get_unread_input() counts what was passed over. Damaged and missing pages are
// skipped, with the packets they held a part of; each gap is told to the error callback as LOST_SYNC, and decoding goes
// on with the next frame. A stream cut short ends with its last whole packet. A first packet that is not of this
// mapping's form, or of another major version, stops decoding with READ_ERROR.
//
// Usage: as the StreamDecoder (four callbacks, the metadata filter, init(), decode operations,
// finish()), plus set_serial_number(). Setters and filter operations succeed only while
// UNINITIALIZED; finish() restores every default.
//
// The callbacks installed on the stream decoder refer to this object, so it can be neither
// copied nor moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velk/format.h"
#include "velk/stream_decoder.h"
#include "velk/unread_input.h"

namespace velk {

enum class OggStreamDecoderState : unsigned {
  OK = 0,
  END_OF_STREAM = 1,
  OGG_ERROR = 2,
  READ_ERROR = 3,
  VELK_STREAM_DECODER_ERROR = 4,
  MEMORY_ALLOCATION_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  INVALID_CALLBACK = 7,
  UNINITIALIZED = 8,
};
inline constexpr std::array<const char*, 9> OggStreamDecoderStateString = {
    "OggVELK__STREAM_DECODER_OK",
    "OggVELK__STREAM_DECODER_END_OF_STREAM",
    "OggVELK__STREAM_DECODER_OGG_ERROR",
    "OggVELK__STREAM_DECODER_READ_ERROR",
    "OggVELK__STREAM_DECODER_VELK_STREAM_DECODER_ERROR",
    "OggVELK__STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__STREAM_DECODER_ALREADY_INITIALIZED",
    "OggVELK__STREAM_DECODER_INVALID_CALLBACK",
    "OggVELK__STREAM_DECODER_UNINITIALIZED",
};

class AheadSource;
enum class MappingReadStatus : unsigned;
class OggMappingReader;
class OggReadAhead;
class StreamDecoderCore;

class OggStreamDecoder {
 public:
  // Raw Ogg bytes, in the StreamDecoder's form: store up to buffer.size() bytes and set `bytes`
  // to the number stored; at the end of the input return END_OF_STREAM (bytes stored with it
  // are not used), never CONTINUE with no bytes. ABORT stops decoding with READ_ERROR.
  using ReadCallback = StreamDecoder::ReadCallback;
  using WriteCallback = StreamDecoder::WriteCallback;
  using MetadataCallback = StreamDecoder::MetadataCallback;
  using ErrorCallback = StreamDecoder::ErrorCallback;

  OggStreamDecoder();
  ~OggStreamDecoder();
  OggStreamDecoder(const OggStreamDecoder&) = delete;
  OggStreamDecoder& operator=(const OggStreamDecoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] OggStreamDecoderState init();
  bool finish();  // always true: nothing of a decoder's work is left to complete

  // ---- settings, only while UNINITIALIZED ----
  // Decode the logical stream with this serial number only, instead of the first one met.
  [[nodiscard]] bool set_serial_number(std::int32_t value);
  [[nodiscard]] bool set_read_callback(ReadCallback callback);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  [[nodiscard]] bool set_error_callback(ErrorCallback callback);
  // The stream decoder's metadata filter.
  [[nodiscard]] bool respond_to_type(MetadataType type);
  [[nodiscard]] bool ignore_type(MetadataType type);
  [[nodiscard]] bool respond_to_all();
  [[nodiscard]] bool ignore_all();
  [[nodiscard]] bool respond_to_application(std::span<const std::uint8_t, 4> id);
  [[nodiscard]] bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  OggStreamDecoderState get_state() const { return state_; }
  StreamDecoderState get_inner_decoder_state() const { return decoder_.get_state(); }
  // The stream decoder's state name when the state is VELK_STREAM_DECODER_ERROR.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("read callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  // As the StreamDecoder's: errors it reported since the sync of the frame being read (the
  // gaps between pages, which this layer tells, are not among them).
  unsigned get_frame_error_count() const { return decoder_.get_frame_error_count(); }
  // The serial number given, or the one taken from the input once a page was read.
  std::int32_t get_serial_number() const;
  bool get_use_first_serial_number() const { return use_first_serial_number_; }
  // Values of the last frame decoded (0 before any).
  unsigned get_channels() const { return decoder_.get_channels(); }
  ChannelAssignment get_channel_assignment() const { return decoder_.get_channel_assignment(); }
  unsigned get_bits_per_sample() const { return decoder_.get_bits_per_sample(); }
  unsigned get_sample_rate() const { return decoder_.get_sample_rate(); }
  unsigned get_blocksize() const { return decoder_.get_blocksize(); }
  std::uint64_t get_samples_decoded() const { return decoder_.get_samples_decoded(); }
  const StreamMetadata* get_stream_info() const { return decoder_.get_stream_info(); }
  const StreamMetadata* get_seek_table() const { return decoder_.get_seek_table(); }
  // Once the stream has ended: what the input holds beyond it (its own bytes after the last
  // frame, bytes outside any page, the other logical streams met and those after it). Reads
  // the input on to its end, so nothing but finish() may follow; false before the end and
  // when the input cannot be read.
  [[nodiscard]] bool get_unread_input(UnreadInput& unread);

  // ---- driving ----
  // Forget buffered input, pages and packets included, and search for the next frame (after
  // the client moved the input).
  [[nodiscard]] bool flush();
  // flush() for input moved to an unrelated offset: as the StreamDecoder's.
  [[nodiscard]] bool flush_for_new_position();
  // Start over from the beginning of the stream; with no serial number given it is taken afresh.
  [[nodiscard]] bool reset();
  // As the StreamDecoder's: after its UNPARSEABLE_STREAM, search on for the next frame sync
  // over the bytes already buffered (when probing at an arbitrary position). False otherwise.
  [[nodiscard]] bool resume_after_unparseable();
  [[nodiscard]] bool decode_next();
  [[nodiscard]] bool decode_metadata();
  [[nodiscard]] bool decode_all();
  [[nodiscard]] bool skip_next_frame();

 protected:
  // The native stream decoder doing the work, for the seekable layer over this one.
  StreamDecoderCore& stream_core() { return decoder_.core(); }
  // After init: from now on the native stream is taken out of the pages ahead of the stream
  // decoder, and held, in room for `bytes`, where workers can read it; null when there was no
  // room. Dropped by any flush or reset, and by finish().
  AheadSource* hold_stream(std::size_t bytes);

 private:
  struct Inner : StreamDecoder {
    using StreamDecoder::core;
  };
  bool settable() const { return state_ == OggStreamDecoderState::UNINITIALIZED; }
  void restore_default_settings();
  template <typename Operation>
  [[nodiscard]] bool run_decoder(Operation operation);
  StreamDecoderReadStatus read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes);
  StreamDecoderReadStatus read_held(std::span<std::uint8_t> buffer, std::size_t& bytes);
  StreamDecoderReadStatus handle_read(MappingReadStatus status, std::size_t bytes);
  void note_gap(std::uint64_t position);
  void tell_next_gap();
  void tell_gaps_passed();
  void forget_gaps();

  OggStreamDecoderState state_ = OggStreamDecoderState::UNINITIALIZED;
  Inner decoder_;

  // Settings.
  std::int32_t serial_number_ = 0;
  bool use_first_serial_number_ = true;
  const char* missing_callback_ = nullptr;
  ReadCallback read_callback_;
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  ErrorCallback error_callback_;

  std::unique_ptr<OggMappingReader> reader_;  // from init to finish
  std::unique_ptr<OggReadAhead> held_;        // the stream held ahead, once asked for
  // The gaps between pages not yet told, as offsets in the native stream delivered: each is
  // told as a LOST_SYNC once the stream decoder has consumed bytes beyond it.
  std::uint64_t bytes_delivered_ = 0;
  std::vector<std::uint64_t> gaps_;
  std::optional<std::uint64_t> last_gap_;
};

}  // namespace velk
