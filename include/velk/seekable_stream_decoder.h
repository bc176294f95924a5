// SeekableStreamDecoder: a StreamDecoder over input that can be repositioned. It checks the
// decoded audio against the MD5 signature in STREAMINFO and can position decoding on any
// sample: seek_to_sample() delivers the frame that holds the sample, cut so that it starts
// exactly there, and decoding goes on after it.
//
// Usage: set the eight callbacks (and md5 checking and the metadata filter), init(), then the
// decode operations and seek_to_sample() in any order, and finish(), whose result is false
// exactly when MD5 checking was on to the end and the signature disagreed. Checking is off
// after any seek or flush() until reset(), and for a stream whose stored signature is all zero.
// Setters and filter operations succeed only while UNINITIALIZED; finish() restores defaults.
//
// Callbacks run inside the decode operations and seek_to_sample() only. The decoder's own
// callbacks refer to it, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "velk/format.h"
#include "velk/stream_decoder.h"
#include "velk/unread_input.h"

namespace velk {

class SignatureHasher;

enum class SeekableStreamDecoderState : unsigned {
  OK = 0,
  SEEKING = 1,
  END_OF_STREAM = 2,
  MEMORY_ALLOCATION_ERROR = 3,  // no room to keep the errors met while seeking (an MD5 one aborts the stream decoder)
  STREAM_DECODER_ERROR = 4,
  READ_ERROR = 5,
  SEEK_ERROR = 6,
  ALREADY_INITIALIZED = 7,
  INVALID_CALLBACK = 8,
  UNINITIALIZED = 9,
};
inline constexpr std::array<const char*, 10> SeekableStreamDecoderStateString = {
    "VELK__SEEKABLE_STREAM_DECODER_OK",
    "VELK__SEEKABLE_STREAM_DECODER_SEEKING",
    "VELK__SEEKABLE_STREAM_DECODER_END_OF_STREAM",
    "VELK__SEEKABLE_STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_STREAM_DECODER_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_READ_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_SEEK_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_ALREADY_INITIALIZED",
    "VELK__SEEKABLE_STREAM_DECODER_INVALID_CALLBACK",
    "VELK__SEEKABLE_STREAM_DECODER_UNINITIALIZED",
};

enum class SeekableStreamDecoderReadStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderReadStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_READ_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_READ_STATUS_ERROR",
};

enum class SeekableStreamDecoderSeekStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderSeekStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_ERROR",
};

enum class SeekableStreamDecoderTellStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderTellStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_ERROR",
};

enum class SeekableStreamDecoderLengthStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderLengthStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_ERROR",
};

class SeekableStreamDecoder {
 public:
  // Store up to buffer.size() bytes at the front of buffer and set `bytes` (buffer.size() on
  // entry) to the number stored; 0 bytes with OK is fine at the end, which the eof callback tells.
  using ReadCallback =
      std::function<SeekableStreamDecoderReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;
  // Move the input to an absolute byte offset.
  using SeekCallback = std::function<SeekableStreamDecoderSeekStatus(std::uint64_t offset)>;
  // The absolute byte offset of the next byte the read callback would store.
  using TellCallback = std::function<SeekableStreamDecoderTellStatus(std::uint64_t& offset)>;
  // The total length of the input in bytes.
  using LengthCallback = std::function<SeekableStreamDecoderLengthStatus(std::uint64_t& length)>;
  // True when no more bytes can be read.
  using EofCallback = std::function<bool()>;
  using WriteCallback = StreamDecoder::WriteCallback;
  using MetadataCallback = StreamDecoder::MetadataCallback;
  using ErrorCallback = StreamDecoder::ErrorCallback;

  SeekableStreamDecoder();
  ~SeekableStreamDecoder();
  SeekableStreamDecoder(const SeekableStreamDecoder&) = delete;
  SeekableStreamDecoder& operator=(const SeekableStreamDecoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] SeekableStreamDecoderState init();
  [[nodiscard]] bool finish();  // false exactly for an MD5 mismatch found with checking still on

  // ---- settings, only while UNINITIALIZED ----
  [[nodiscard]] bool set_md5_check(bool value);
  [[nodiscard]] bool set_read_callback(ReadCallback callback);
  [[nodiscard]] bool set_seek_callback(SeekCallback callback);
  [[nodiscard]] bool set_tell_callback(TellCallback callback);
  [[nodiscard]] bool set_length_callback(LengthCallback callback);
  [[nodiscard]] bool set_eof_callback(EofCallback callback);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  [[nodiscard]] bool set_error_callback(ErrorCallback callback);

  // The metadata filter, as the StreamDecoder's (default: STREAMINFO only). STREAMINFO and
  // SEEKTABLE are always read, for the signature and the seek; the filter only decides whether
  // they reach the client.
  [[nodiscard]] bool respond_to_type(MetadataType type);
  [[nodiscard]] bool ignore_type(MetadataType type);
  [[nodiscard]] bool respond_to_all();
  [[nodiscard]] bool ignore_all();
  [[nodiscard]] bool respond_to_application(std::span<const std::uint8_t, 4> id);
  [[nodiscard]] bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  SeekableStreamDecoderState get_state() const { return state_; }
  StreamDecoderState get_inner_decoder_state() const { return decoder_.get_state(); }
  // The stream decoder's state name when it failed, otherwise this layer's.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("seek callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  bool get_md5_check() const { return md5_check_; }
  // Values of the last frame decoded (0 before any).
  unsigned get_channels() const { return decoder_.get_channels(); }
  ChannelAssignment get_channel_assignment() const { return decoder_.get_channel_assignment(); }
  unsigned get_bits_per_sample() const { return decoder_.get_bits_per_sample(); }
  unsigned get_sample_rate() const { return decoder_.get_sample_rate(); }
  unsigned get_blocksize() const { return decoder_.get_blocksize(); }
  // The input offset of the next stream byte the decoder will consume; false when the tell
  // callback fails.
  bool get_stream_position(std::uint64_t& offset) const;
  // Once the stream has ended at its last frame: what the input holds after it. Reads on
  // through the callbacks (input of a known length is measured, and only its first and last
  // bytes read), so nothing but finish() may follow. False before the end, and when the
  // input cannot be read.
  [[nodiscard]] bool get_unread_input(UnreadInput& unread);

  // ---- the signature ----
  // Only inside the write callback, for the frame being delivered: its samples as the MD5
  // signature takes them, every sample of the whole block interleaved by channel, each as its
  // low (bits per sample + 7) / 8 bytes little-endian. A client that has just packed exactly
  // these bytes for its own output hands them over, and the decoder hashes them instead of
  // packing the samples a second time. False, with nothing taken, when no check is running,
  // outside the callback, or when the byte count is not the block's; the decoder then hashes
  // the frame itself once the callback returns. Bytes that are not the samples make the check
  // fail.
  [[nodiscard]] bool hash_frame_bytes(std::span<const std::uint8_t> bytes);

  // ---- driving ----
  [[nodiscard]] bool flush();  // after the client moved the input; ends MD5 checking
  [[nodiscard]] bool reset();  // start over with the stream marker; MD5 checking as set, from nothing
  [[nodiscard]] bool decode_next();
  [[nodiscard]] bool decode_metadata();
  [[nodiscard]] bool decode_all();
  [[nodiscard]] bool skip_next_frame();
  // Positions decoding on `sample`: the frame holding it is delivered to the write callback cut
  // to start there. False with SEEK_ERROR when the sample is not in the stream or the input
  // cannot be repositioned; the decoder stays usable either way.
  // Damage is reported as a plain decode from the start reports it, for the samples the seek
  // delivers: the errors of the frame holding the sample reach the error callback before the
  // frame (which a CRC-16 mismatch delivers silent). When damage has cost the sample's frame,
  // the errors met where it should be are reported and the seek lands where a plain decode
  // goes on: on the next frame, delivered whole, or at the end of the stream (END_OF_STREAM).
  // Errors met elsewhere while seeking, such as the lost sync of a probe that lands inside a
  // frame, go nowhere.
  [[nodiscard]] bool seek_to_sample(std::uint64_t sample);

 private:
  // The file decoder, when given more than one thread, has the signature hashed on a thread of
  // its own (from the next init); this object stays single-threaded to its clients.
  friend class FileDecoder;
  void set_md5_threaded(bool value) { md5_threaded_ = value; }

  // seekable_stream_decoder.cpp
  void restore_default_settings();
  bool settable() const { return state_ == SeekableStreamDecoderState::UNINITIALIZED; }
  template <typename Operation>
  [[nodiscard]] bool run_decoder(Operation operation);
  StreamDecoderReadStatus read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes);
  StreamDecoderWriteStatus write_bridge(const Frame& frame, std::span<const std::int32_t* const> channels);
  void metadata_bridge(const StreamMetadata& block);
  void error_bridge(StreamDecoderErrorStatus status);
  // seekable_stream_decoder_seek.cpp
  bool fail_seek(SeekableStreamDecoderState state);
  [[nodiscard]] bool search(std::uint64_t target, std::uint64_t stream_length);
  [[nodiscard]] bool probe(bool& found_frame);
  void report_seek_errors(std::size_t from);
  // The seek points around a target: the last one at or before it, the first one after.
  struct SeekPointsAround {
    const SeekPoint* below = nullptr;
    const SeekPoint* above = nullptr;
  };
  SeekPointsAround seek_points_around(std::uint64_t target, std::int64_t first_frame_offset,
                                      std::int64_t stream_length) const;
  [[nodiscard]] bool point_lands_on_its_frame(const SeekPoint& point, std::int64_t first_frame_offset, bool& lands);
  std::int64_t first_estimate(std::uint64_t target, const SeekPointsAround& points, std::int64_t first_frame_offset,
                              std::int64_t stream_length, std::int64_t& lower, std::int64_t& upper,
                              std::int64_t& known_upper, std::uint32_t frame_estimate, bool& seek_first);

  SeekableStreamDecoderState state_ = SeekableStreamDecoderState::UNINITIALIZED;
  StreamDecoder decoder_;

  // Settings.
  bool md5_check_ = false;
  bool md5_threaded_ = false;
  const char* missing_callback_ = nullptr;
  ReadCallback read_callback_;
  SeekCallback seek_callback_;
  TellCallback tell_callback_;
  LengthCallback length_callback_;
  EofCallback eof_callback_;
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  ErrorCallback error_callback_;
  bool ignore_stream_info_ = false;
  bool ignore_seek_table_ = true;

  // The run.
  bool md5_running_ = false;
  std::unique_ptr<SignatureHasher> md5_;  // made with the decoder
  // In the write callback: the frame's samples are still to be hashed (until hash_frame_bytes
  // takes them), and their size in signature bytes.
  bool frame_bytes_wanted_ = false;
  std::size_t frame_bytes_ = 0;
  bool has_stored_signature_ = false;
  std::array<std::uint8_t, 16> stored_signature_{};
  StreamInfo stream_info_;
  const SeekTable* seek_table_ = nullptr;  // the stream decoder's own block

  // The seek in progress.
  std::uint64_t target_sample_ = 0;
  bool target_delivered_ = false;
  bool frame_in_probe_ = false;  // the write bridge took a frame since the probe began
  FrameHeader last_frame_;       // header of the last frame taken while seeking
  // The probe began where a frame begins (the first frame, a seek point, the end of a frame
  // taken), so that it meets what a plain decode meets; otherwise it began at a guess, inside
  // a frame, where sync patterns in the audio data can look like frames.
  bool probe_from_boundary_ = false;
  std::vector<StreamDecoderErrorStatus> seek_errors_;  // met by the probe under way
  bool seek_errors_lost_ = false;                      // one of them found no room
};

}  // namespace velk
