// StreamDecoder: turns a VELK byte stream, pulled through a read callback, into metadata blocks
// and decoded frames pushed to a metadata and a write callback. Damaged data is reported to the
// error callback and skipped by searching for the next frame sync; only a stream that cannot be
// parsed, exhausted memory or the client's own abort stop it.
//
// Usage: set the four callbacks (and the metadata filter), init(), then decode_metadata() and
// decode_all() (or decode_next() one unit at a time), and finish(). Setters and filter
// operations succeed only while the decoder is UNINITIALIZED; finish() restores every default.
//
// The decoder calls its callbacks from inside the driver operations only. Callbacks that hold
// on to the decoder capture it themselves; the decoder must not be moved once its callbacks
// refer to it, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "velk/format.h"

namespace velk {

enum class StreamDecoderState : unsigned {
  SEARCH_FOR_METADATA = 0,
  READ_METADATA = 1,
  SEARCH_FOR_FRAME_SYNC = 2,
  READ_FRAME = 3,
  END_OF_STREAM = 4,
  ABORTED = 5,
  UNPARSEABLE_STREAM = 6,
  MEMORY_ALLOCATION_ERROR = 7,
  ALREADY_INITIALIZED = 8,
  INVALID_CALLBACK = 9,
  UNINITIALIZED = 10,
};
inline constexpr std::array<const char*, 11> StreamDecoderStateString = {
    "VELK__STREAM_DECODER_SEARCH_FOR_METADATA",   "VELK__STREAM_DECODER_READ_METADATA",
    "VELK__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC", "VELK__STREAM_DECODER_READ_FRAME",
    "VELK__STREAM_DECODER_END_OF_STREAM",         "VELK__STREAM_DECODER_ABORTED",
    "VELK__STREAM_DECODER_UNPARSEABLE_STREAM",    "VELK__STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
    "VELK__STREAM_DECODER_ALREADY_INITIALIZED",   "VELK__STREAM_DECODER_INVALID_CALLBACK",
    "VELK__STREAM_DECODER_UNINITIALIZED",
};

enum class StreamDecoderReadStatus : unsigned { CONTINUE = 0, END_OF_STREAM = 1, ABORT = 2 };
inline constexpr std::array<const char*, 3> StreamDecoderReadStatusString = {
    "VELK__STREAM_DECODER_READ_STATUS_CONTINUE",
    "VELK__STREAM_DECODER_READ_STATUS_END_OF_STREAM",
    "VELK__STREAM_DECODER_READ_STATUS_ABORT",
};

enum class StreamDecoderWriteStatus : unsigned { CONTINUE = 0, ABORT = 1 };
inline constexpr std::array<const char*, 2> StreamDecoderWriteStatusString = {
    "VELK__STREAM_DECODER_WRITE_STATUS_CONTINUE",
    "VELK__STREAM_DECODER_WRITE_STATUS_ABORT",
};

// LOST_SYNC: bytes skipped in search of a frame. NO_STREAM_MARKER: bytes skipped where the
// stream marker belongs (at the start of the input, or after reset()), or the input ending
// there; input that has only these is not a stream at all.
enum class StreamDecoderErrorStatus : unsigned {
  LOST_SYNC = 0,
  BAD_HEADER = 1,
  FRAME_CRC_MISMATCH = 2,
  NO_STREAM_MARKER = 3
};
inline constexpr std::array<const char*, 4> StreamDecoderErrorStatusString = {
    "VELK__STREAM_DECODER_ERROR_STATUS_LOST_SYNC",
    "VELK__STREAM_DECODER_ERROR_STATUS_BAD_HEADER",
    "VELK__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH",
    "VELK__STREAM_DECODER_ERROR_STATUS_NO_STREAM_MARKER",
};

class StreamDecoderCore;

class StreamDecoder {
 public:
  // Store up to buffer.size() bytes at the front of buffer and set `bytes` (buffer.size() on
  // entry) to the number stored. At the end of the input return END_OF_STREAM, never CONTINUE
  // with no bytes: CONTINUE makes the decoder ask again.
  using ReadCallback = std::function<StreamDecoderReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;
  // One decoded frame: channels[c] points at frame.header.blocksize samples of channel c, after
  // the stereo decorrelation has been undone. Valid during the call only.
  using WriteCallback =
      std::function<StreamDecoderWriteStatus(const Frame& frame, std::span<const std::int32_t* const> channels)>;
  // STREAMINFO and SEEKTABLE are the decoder's own blocks, valid until the next block of that
  // type or finish(); every other block is valid during the call only.
  using MetadataCallback = std::function<void(const StreamMetadata& block)>;
  // A recoverable error; decoding goes on with a search for the next frame sync (or, after
  // NO_STREAM_MARKER, for the marker or a frame sync).
  using ErrorCallback = std::function<void(StreamDecoderErrorStatus status)>;

  StreamDecoder();
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] StreamDecoderState init();
  bool finish();  // always true: nothing of a decoder's work is left to complete

  // ---- settings, only while UNINITIALIZED ----
  [[nodiscard]] bool set_read_callback(ReadCallback callback);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  [[nodiscard]] bool set_error_callback(ErrorCallback callback);

  // The metadata filter: which block types reach the metadata callback (default: STREAMINFO
  // only). STREAMINFO and SEEKTABLE are parsed and kept whether delivered or not.
  [[nodiscard]] bool respond_to_type(MetadataType type);  // false for a code above 126
  [[nodiscard]] bool ignore_type(MetadataType type);
  [[nodiscard]] bool respond_to_all();
  [[nodiscard]] bool ignore_all();
  [[nodiscard]] bool respond_to_application(std::span<const std::uint8_t, 4> id);  // an exception to the filter
  [[nodiscard]] bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  StreamDecoderState get_state() const;
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("read callback", ...).
  const char* get_missing_callback() const;
  // Values of the last frame decoded (0 before any).
  unsigned get_channels() const;
  ChannelAssignment get_channel_assignment() const;
  unsigned get_bits_per_sample() const;
  unsigned get_sample_rate() const;
  unsigned get_blocksize() const;
  // Whole bytes read from the client and not yet consumed; the stream position of the next
  // byte the decoder consumes is the client's position minus this.
  std::size_t get_unconsumed_byte_count() const;
  // At END_OF_STREAM: moves up to out.size() of those bytes into out, consuming them, and
  // returns how many; 0 in any other state. A client that looks at what follows the stream
  // takes these first.
  std::size_t take_unconsumed_bytes(std::span<std::uint8_t> out);
  // First sample number of the last frame plus its block size; 0 after reset().
  std::uint64_t get_samples_decoded() const;
  // Errors reported since the sync of the frame being read; inside the write callback, those
  // of the frame delivered (non-zero padding, a CRC-16 mismatch).
  unsigned get_frame_error_count() const;
  // The stream's STREAMINFO and SEEKTABLE blocks as kept by the decoder, or null if none has
  // been read.
  const StreamMetadata* get_stream_info() const;
  const StreamMetadata* get_seek_table() const;

  // ---- driving ----
  // Forget buffered input and search for the next frame sync (after the client repositioned
  // the input). The held lookahead byte, samples decoded, STREAMINFO and SEEKTABLE stay.
  [[nodiscard]] bool flush();
  // flush() for input the client moved to an unrelated offset (a seek): also drops the held
  // lookahead byte, which came from the old position, and sets samples decoded to 0, so that a
  // known total reached before is not taken for the end of the stream at the new position.
  [[nodiscard]] bool flush_for_new_position();
  // flush(), then start over with a search for the stream marker; samples decoded becomes 0.
  [[nodiscard]] bool reset();
  // After UNPARSEABLE_STREAM, search for the next frame sync over the bytes already buffered
  // (used when probing for a frame at an arbitrary position). False in any other state.
  [[nodiscard]] bool resume_after_unparseable();
  // Sets samples decoded back to 0 and nothing else, after a frame that the client took for a
  // false one (a sync pattern inside audio data), so that its number cannot end the stream.
  void forget_samples_decoded();

  [[nodiscard]] bool decode_next();      // at most one metadata block or one frame
  [[nodiscard]] bool decode_metadata();  // up to the first frame sync
  [[nodiscard]] bool decode_all();       // to the end of the stream
  [[nodiscard]] bool skip_next_frame();  // parse and check one frame without rebuilding its samples

 protected:
  // The working part, for the layers that build on this decoder (the Ogg one gives it the
  // signature's backlog to hash in its loops).
  StreamDecoderCore& core() { return *core_; }

 private:
  std::unique_ptr<StreamDecoderCore> core_;
};

}  // namespace velk
