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
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "velk/bitbuffer.h"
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
    "VELK__STREAM_DECODER_SEARCH_FOR_METADATA",
    "VELK__STREAM_DECODER_READ_METADATA",
    "VELK__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC",
    "VELK__STREAM_DECODER_READ_FRAME",
    "VELK__STREAM_DECODER_END_OF_STREAM",
    "VELK__STREAM_DECODER_ABORTED",
    "VELK__STREAM_DECODER_UNPARSEABLE_STREAM",
    "VELK__STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
    "VELK__STREAM_DECODER_ALREADY_INITIALIZED",
    "VELK__STREAM_DECODER_INVALID_CALLBACK",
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

enum class StreamDecoderErrorStatus : unsigned { LOST_SYNC = 0, BAD_HEADER = 1, FRAME_CRC_MISMATCH = 2 };
inline constexpr std::array<const char*, 3> StreamDecoderErrorStatusString = {
    "VELK__STREAM_DECODER_ERROR_STATUS_LOST_SYNC",
    "VELK__STREAM_DECODER_ERROR_STATUS_BAD_HEADER",
    "VELK__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH",
};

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
  // A recoverable error; decoding goes on with a search for the next frame sync.
  using ErrorCallback = std::function<void(StreamDecoderErrorStatus status)>;

  StreamDecoder();
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // ---- life cycle ----
  StreamDecoderState init();
  bool finish();  // always true: nothing of a decoder's work is left to complete

  // ---- settings, only while UNINITIALIZED ----
  bool set_read_callback(ReadCallback callback);
  bool set_write_callback(WriteCallback callback);
  bool set_metadata_callback(MetadataCallback callback);
  bool set_error_callback(ErrorCallback callback);

  // The metadata filter: which block types reach the metadata callback (default: STREAMINFO
  // only). STREAMINFO and SEEKTABLE are parsed and kept whether delivered or not.
  bool respond_to_type(MetadataType type);  // false for a code above 126
  bool ignore_type(MetadataType type);
  bool respond_to_all();
  bool ignore_all();
  bool respond_to_application(std::span<const std::uint8_t, 4> id);  // an exception to the filter
  bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  StreamDecoderState get_state() const { return state_; }
  const char* get_state_string() const { return name_of(StreamDecoderStateString, state_); }
  // Values of the last frame decoded (0 before any).
  unsigned get_channels() const { return channels_; }
  ChannelAssignment get_channel_assignment() const { return channel_assignment_; }
  unsigned get_bits_per_sample() const { return bits_per_sample_; }
  unsigned get_sample_rate() const { return sample_rate_; }
  unsigned get_blocksize() const { return blocksize_; }
  // Whole bytes read from the client and not yet consumed; the stream position of the next
  // byte the decoder consumes is the client's position minus this.
  std::size_t get_unconsumed_byte_count() const;
  // First sample number of the last frame plus its block size; 0 after reset().
  std::uint64_t get_samples_decoded() const { return samples_decoded_; }
  // Errors reported since the sync of the frame being read; inside the write callback, those
  // of the frame delivered (non-zero padding, a CRC-16 mismatch).
  unsigned get_frame_error_count() const { return frame_errors_; }
  // The stream's STREAMINFO and SEEKTABLE blocks as kept by the decoder, or null if none has
  // been read.
  const StreamMetadata* get_stream_info() const { return has_stream_info_ ? &stream_info_ : nullptr; }
  const StreamMetadata* get_seek_table() const { return has_seek_table_ ? &seek_table_ : nullptr; }

  // ---- driving ----
  // Forget buffered input and search for the next frame sync (after the client repositioned
  // the input). The held lookahead byte, samples decoded, STREAMINFO and SEEKTABLE stay.
  bool flush();
  // flush() for input the client moved to an unrelated offset (a seek): also drops the held
  // lookahead byte, which came from the old position, and sets samples decoded to 0, so that a
  // known total reached before is not taken for the end of the stream at the new position.
  bool flush_for_new_position();
  // flush(), then start over with a search for the stream marker; samples decoded becomes 0.
  bool reset();
  // After UNPARSEABLE_STREAM, search for the next frame sync over the bytes already buffered
  // (used when probing for a frame at an arbitrary position). False in any other state.
  bool resume_after_unparseable();
  // Sets samples decoded back to 0 and nothing else, after a frame that the client took for a
  // false one (a sync pattern inside audio data), so that its number cannot end the stream.
  void forget_samples_decoded() { samples_decoded_ = 0; }

  bool decode_next();       // at most one metadata block or one frame
  bool decode_metadata();   // up to the first frame sync
  bool decode_all();        // to the end of the stream
  bool skip_next_frame();   // parse and check one frame without rebuilding its samples

 private:
  // stream_decoder.cpp
  void restore_default_settings();
  bool read_from_client(std::span<std::uint8_t> room, std::size_t& stored);
  void report_error(StreamDecoderErrorStatus status);
  bool settable() const { return state_ == StreamDecoderState::UNINITIALIZED; }
  bool release_working_storage();

  // stream_marker.cpp
  bool take_byte(std::uint8_t& byte);
  bool find_stream_marker();
  bool skip_id3v2_tag();
  // frame_sync.cpp
  bool find_frame_sync();

  // metadata_reader.cpp
  bool read_metadata_block();
  bool deliver_other_block(const StreamMetadata& header, std::uint32_t remaining);

  // frame_reader.cpp
  bool read_frame(bool full_decode, bool& got_frame);
  bool ensure_output_storage(std::uint32_t blocksize, std::uint32_t channels);
  void undo_decorrelation();
  // frame_header_reader.cpp
  bool read_frame_header();
  void abandon_frame(StreamDecoderErrorStatus status);
  // subframe_reader.cpp
  bool read_subframe(unsigned channel, unsigned bits_per_sample, bool full_decode);
  bool read_subframe_constant(unsigned channel, unsigned bits, bool full_decode);
  bool read_subframe_verbatim(unsigned channel, unsigned bits, bool full_decode);
  bool read_subframe_fixed(unsigned channel, unsigned bits, unsigned order, bool full_decode);
  bool read_subframe_lpc(unsigned channel, unsigned bits, unsigned order, bool full_decode);
  bool read_residual_coding(unsigned channel, unsigned order, EntropyCodingMethod& method,
                            std::span<const std::int32_t>& residual);
  // residual_reader.cpp
  bool read_partitioned_rice(unsigned channel, unsigned order, unsigned partition_order);

  // The state and the public values of the last frame.
  StreamDecoderState state_ = StreamDecoderState::UNINITIALIZED;
  unsigned channels_ = 0;
  ChannelAssignment channel_assignment_ = ChannelAssignment::INDEPENDENT;
  unsigned bits_per_sample_ = 0;
  unsigned sample_rate_ = 0;
  unsigned blocksize_ = 0;

  // Settings.
  ReadCallback read_callback_;
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  ErrorCallback error_callback_;
  std::bitset<128> metadata_filter_;
  std::vector<std::array<std::uint8_t, 4>> application_ids_;

  // Input and the byte-wise searches.
  BitBuffer input_;
  std::array<std::uint8_t, 2> sync_bytes_{};
  std::uint8_t lookahead_byte_ = 0;
  bool lookahead_held_ = false;
  std::vector<std::uint8_t> raw_header_;  // the frame header read so far, for its CRC-8

  // What the stream has told so far.
  bool has_stream_info_ = false;
  StreamMetadata stream_info_;
  bool has_seek_table_ = false;
  StreamMetadata seek_table_;
  std::uint32_t last_block_size_ = 0;
  std::uint64_t samples_decoded_ = 0;
  unsigned frame_errors_ = 0;  // reported since the current frame's sync

  // The frame being read and its working arrays (capacity in samples per channel).
  Frame frame_;
  std::array<std::vector<std::int32_t>, kMaxChannels> output_;
  std::array<std::vector<std::int32_t>, kMaxChannels> residual_;
  std::array<RiceContents, kMaxChannels> partition_parameters_;
  std::size_t output_capacity_ = 0;
  unsigned output_channels_ = 0;
};

}  // namespace velk
