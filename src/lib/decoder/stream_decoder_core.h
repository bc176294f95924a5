// The stream decoder's working part behind StreamDecoder: its state, settings, input buffer,
// the stream's kept blocks and the frame being decoded, and the parsing steps over them.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "format/bitbuffer.h"
#include "format/md5.h"
#include "decoder/frames_ahead.h"
#include "velk/format.h"
#include "velk/stream_decoder.h"

namespace velk {

class StreamDecoderCore {
 public:
  // Store up to buffer.size() bytes at the front of buffer and set `bytes` (buffer.size() on
  // entry) to the number stored. At the end of the input return END_OF_STREAM, never CONTINUE
  // with no bytes: CONTINUE makes the decoder ask again.
  using ReadCallback = StreamDecoder::ReadCallback;
  // One decoded frame: channels[c] points at frame.header.blocksize samples of channel c, after
  // the stereo decorrelation has been undone. Valid during the call only.
  using WriteCallback = StreamDecoder::WriteCallback;
  // STREAMINFO and SEEKTABLE are the decoder's own blocks, valid until the next block of that
  // type or finish(); every other block is valid during the call only.
  using MetadataCallback = StreamDecoder::MetadataCallback;
  // A recoverable error; decoding goes on with a search for the next frame sync.
  using ErrorCallback = StreamDecoder::ErrorCallback;

  StreamDecoderCore();
  ~StreamDecoderCore();
  StreamDecoderCore(const StreamDecoderCore&) = delete;
  StreamDecoderCore& operator=(const StreamDecoderCore&) = delete;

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
  StreamDecoderState get_state() const { return state_; }
  const char* get_state_string() const { return name_of(StreamDecoderStateString, state_); }
  const char* get_missing_callback() const { return missing_callback_; }
  // Values of the last frame decoded (0 before any).
  unsigned get_channels() const { return channels_; }
  ChannelAssignment get_channel_assignment() const { return channel_assignment_; }
  unsigned get_bits_per_sample() const { return bits_per_sample_; }
  unsigned get_sample_rate() const { return sample_rate_; }
  unsigned get_blocksize() const { return blocksize_; }
  // Whole bytes read from the client and not yet consumed; the stream position of the next
  // byte the decoder consumes is the client's position minus this.
  std::size_t get_unconsumed_byte_count() const;
  std::size_t take_unconsumed_bytes(std::span<std::uint8_t> out);
  // First sample number of the last frame plus its block size; 0 after reset().
  std::uint64_t get_samples_decoded() const { return samples_decoded_; }
  unsigned get_frame_error_count() const { return frame_errors_; }
  void forget_samples_decoded() { samples_decoded_ = 0; }
  // The stream's STREAMINFO and SEEKTABLE blocks as kept by the decoder, or null if none has
  // been read.
  const StreamMetadata* get_stream_info() const { return has_stream_info_ ? &stream_info_ : nullptr; }
  const StreamMetadata* get_seek_table() const { return has_seek_table_ ? &seek_table_ : nullptr; }

  // ---- frames decoded elsewhere (see FramesAhead) ----
  // Bytes consumed since init or the last flush: the stream offset of the next byte, from
  // where the input was then.
  std::uint64_t get_consumed_byte_count() const { return bytes_from_client_ - input_.unconsumed_bytes(); }
  // Of the frame being read or just delivered, in that count: its sync, the end of its header.
  std::uint64_t get_frame_offset() const { return frame_offset_; }
  std::uint64_t get_frame_header_end() const { return frame_header_end_; }
  // Asked for each frame read in full, once its header is read: a copy of the frame decoded
  // elsewhere from these very bytes, which is delivered instead (its bytes are skipped), or
  // null. Dropped by any flush, since the offsets no longer hold then.
  using AheadLookup =
      std::function<const AheadFrame*(std::uint64_t offset, std::uint64_t header_end, const FrameHeader& header)>;
  void set_ahead_lookup(AheadLookup lookup) { ahead_lookup_ = std::move(lookup); }
  // A signature's bytes for the residual and restore loops to hash a block at a time (see
  // Md5Backlog), or null; it must outlive its use here.
  void set_signature_backlog(Md5Backlog* backlog) { backlog_ = backlog; }
  // For a decoder of frames alone, after init, any number of times (each time on input moved
  // to a new position): goes on as after this STREAMINFO block, with a search for a frame sync.
  [[nodiscard]] bool start_at_frames(const StreamMetadata& stream_info);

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

  [[nodiscard]] bool decode_next();      // at most one metadata block or one frame
  [[nodiscard]] bool decode_metadata();  // up to the first frame sync
  [[nodiscard]] bool decode_all();       // to the end of the stream
  [[nodiscard]] bool skip_next_frame();  // parse and check one frame without rebuilding its samples

 private:
  // stream_decoder.cpp
  void restore_default_settings();
  [[nodiscard]] bool read_from_client(std::span<std::uint8_t> room, std::size_t& stored);
  void report_error(StreamDecoderErrorStatus status);
  bool settable() const { return state_ == StreamDecoderState::UNINITIALIZED; }
  void release_working_storage();

  // stream_marker.cpp
  [[nodiscard]] bool take_byte(std::uint8_t& byte);
  [[nodiscard]] bool find_stream_marker();
  [[nodiscard]] bool skip_id3v2_tag();
  // frame_sync.cpp
  [[nodiscard]] bool find_frame_sync();

  // metadata_reader.cpp
  [[nodiscard]] bool read_metadata_block();
  [[nodiscard]] bool deliver_other_block(const StreamMetadata& header, std::uint32_t remaining);

  // frame_reader.cpp
  [[nodiscard]] bool read_frame(bool full_decode, bool& got_frame);
  [[nodiscard]] bool ensure_output_storage(std::uint32_t blocksize, std::uint32_t channels);
  [[nodiscard]] bool deliver_ahead(const AheadFrame& ahead, bool& got_frame);
  [[nodiscard]] bool frame_done(const Frame& frame, bool full_decode, std::span<const std::int32_t* const> channels,
                                bool& got_frame);
  void undo_decorrelation();
  // frame_header_reader.cpp
  [[nodiscard]] bool read_frame_header();
  void abandon_frame(StreamDecoderErrorStatus status);
  // subframe_reader.cpp
  [[nodiscard]] bool read_subframe(unsigned channel, unsigned bits_per_sample, bool full_decode);
  [[nodiscard]] bool read_subframe_constant(unsigned channel, unsigned bits, bool full_decode);
  [[nodiscard]] bool read_subframe_verbatim(unsigned channel, unsigned bits, bool full_decode);
  [[nodiscard]] bool read_subframe_fixed(unsigned channel, unsigned bits, unsigned order);
  [[nodiscard]] bool read_subframe_lpc(unsigned channel, unsigned bits, unsigned order);
  [[nodiscard]] bool read_residual_coding(unsigned channel, unsigned order, EntropyCodingMethod& method,
                                          std::span<const std::int32_t>& residual);
  // residual_reader.cpp
  [[nodiscard]] bool read_partitioned_rice(unsigned channel, unsigned order, unsigned partition_order);
  // channel_restore.cpp: rebuilds the predicted channels of the frame just read and shifts back
  // the wasted bits of every channel.
  void restore_channels();

  // The state and the public values of the last frame.
  StreamDecoderState state_ = StreamDecoderState::UNINITIALIZED;
  const char* missing_callback_ = nullptr;  // what the last init found unset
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
  unsigned frame_errors_ = 0;            // reported since the current frame's sync
  std::uint64_t bytes_from_client_ = 0;  // since init or the last flush
  std::uint64_t frame_offset_ = 0;
  std::uint64_t frame_header_end_ = 0;
  AheadLookup ahead_lookup_;
  Md5Backlog* backlog_ = nullptr;

  // The frame being read and its working arrays (capacity in samples per channel).
  Frame frame_;
  std::array<std::vector<std::int32_t>, kMaxChannels> output_;
  std::array<std::vector<std::int32_t>, kMaxChannels> residual_;
  std::array<RiceContents, kMaxChannels> partition_parameters_;
  std::array<unsigned, kMaxChannels> subframe_bits_{};  // each subframe's sample size, wasted bits taken off
  std::size_t output_capacity_ = 0;
  unsigned output_channels_ = 0;
};

}  // namespace velk
