// OggSeekableStreamDecoder: an OggStreamDecoder over input that can be repositioned. As the
// SeekableStreamDecoder, it checks the decoded audio against the MD5 signature in STREAMINFO and
// can position decoding on any sample: seek_to_sample() delivers the frame that holds the
// sample, cut so that it starts exactly there, and decoding goes on after it.
//
// The seek searches over byte positions of the Ogg input (seek tables are not needed): each
// probe moves the input, starts the decoder afresh there and decodes the first frame whose
// packet begins at or after it; the positions known to lie before and after the target's frame
// only ever move inwards, and once they are close, or a probe lands close before the target,
// decoding goes on forward to it. A seek therefore always ends, with the target or with
// SEEK_ERROR.
//
// Usage: set the eight callbacks (and md5 checking, the serial number and the metadata filter),
// init(), then the decode operations and seek_to_sample() in any order, and finish(), whose
// result is false exactly when MD5 checking was on to the end and the signature disagreed.
// Checking is off after any seek or flush() until reset(), and for a stream whose stored
// signature is all zero. Setters and filter operations succeed only while UNINITIALIZED;
// finish() restores defaults.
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
#include "velk/ogg_stream_decoder.h"
#include "velk/stream_decoder.h"

namespace velk {

class SignatureHasher;

enum class OggSeekableStreamDecoderState : unsigned {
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
inline constexpr std::array<const char*, 10> OggSeekableStreamDecoderStateString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEKING",
    "OggVELK__SEEKABLE_STREAM_DECODER_END_OF_STREAM",
    "OggVELK__SEEKABLE_STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_STREAM_DECODER_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_READ_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_ALREADY_INITIALIZED",
    "OggVELK__SEEKABLE_STREAM_DECODER_INVALID_CALLBACK",
    "OggVELK__SEEKABLE_STREAM_DECODER_UNINITIALIZED",
};

enum class OggSeekableStreamDecoderReadStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderReadStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_READ_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_READ_STATUS_ERROR",
};

enum class OggSeekableStreamDecoderSeekStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderSeekStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_ERROR",
};

enum class OggSeekableStreamDecoderTellStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderTellStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_ERROR",
};

enum class OggSeekableStreamDecoderLengthStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderLengthStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_ERROR",
};

class OggSeekableStreamDecoder {
 public:
  // Store up to buffer.size() bytes of raw Ogg input at the front of buffer and set `bytes`
  // (buffer.size() on entry) to the number stored. The end is told by the eof callback; a read
  // that stores nothing is taken for the end too.
  using ReadCallback =
      std::function<OggSeekableStreamDecoderReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;
  // Move the input to an absolute byte offset.
  using SeekCallback = std::function<OggSeekableStreamDecoderSeekStatus(std::uint64_t offset)>;
  // The absolute byte offset of the next byte the read callback would store.
  using TellCallback = std::function<OggSeekableStreamDecoderTellStatus(std::uint64_t& offset)>;
  // The total length of the input in bytes.
  using LengthCallback = std::function<OggSeekableStreamDecoderLengthStatus(std::uint64_t& length)>;
  // True when no more bytes can be read.
  using EofCallback = std::function<bool()>;
  using WriteCallback = StreamDecoder::WriteCallback;
  using MetadataCallback = StreamDecoder::MetadataCallback;
  using ErrorCallback = StreamDecoder::ErrorCallback;

  OggSeekableStreamDecoder();
  ~OggSeekableStreamDecoder();
  OggSeekableStreamDecoder(const OggSeekableStreamDecoder&) = delete;
  OggSeekableStreamDecoder& operator=(const OggSeekableStreamDecoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] OggSeekableStreamDecoderState init();
  [[nodiscard]] bool finish();  // false exactly for an MD5 mismatch found with checking still on

  // ---- settings, only while UNINITIALIZED ----
  // Decode the logical stream with this serial number only, instead of the first one met.
  [[nodiscard]] bool set_serial_number(std::int32_t value);
  [[nodiscard]] bool set_md5_check(bool value);
  [[nodiscard]] bool set_read_callback(ReadCallback callback);
  [[nodiscard]] bool set_seek_callback(SeekCallback callback);
  [[nodiscard]] bool set_tell_callback(TellCallback callback);
  [[nodiscard]] bool set_length_callback(LengthCallback callback);
  [[nodiscard]] bool set_eof_callback(EofCallback callback);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  [[nodiscard]] bool set_error_callback(ErrorCallback callback);

  // The metadata filter, as the SeekableStreamDecoder's (default: STREAMINFO only).
  [[nodiscard]] bool respond_to_type(MetadataType type);
  [[nodiscard]] bool ignore_type(MetadataType type);
  [[nodiscard]] bool respond_to_all();
  [[nodiscard]] bool ignore_all();
  [[nodiscard]] bool respond_to_application(std::span<const std::uint8_t, 4> id);
  [[nodiscard]] bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  OggSeekableStreamDecoderState get_state() const { return state_; }
  OggStreamDecoderState get_inner_decoder_state() const { return decoder_.get_state(); }
  StreamDecoderState get_stream_decoder_state() const { return decoder_.get_inner_decoder_state(); }
  // The Ogg stream decoder's resolved state name when it failed, otherwise this layer's.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("seek callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  bool get_md5_check() const { return md5_check_; }
  std::int32_t get_serial_number() const { return decoder_.get_serial_number(); }
  // Values of the last frame decoded (0 before any).
  unsigned get_channels() const { return decoder_.get_channels(); }
  ChannelAssignment get_channel_assignment() const { return decoder_.get_channel_assignment(); }
  unsigned get_bits_per_sample() const { return decoder_.get_bits_per_sample(); }
  unsigned get_sample_rate() const { return decoder_.get_sample_rate(); }
  unsigned get_blocksize() const { return decoder_.get_blocksize(); }
  // Once the stream has ended: what the input holds beyond it (OggStreamDecoder::get_unread_input).
  [[nodiscard]] bool get_unread_input(UnreadInput& unread) { return decoder_.get_unread_input(unread); }

  // ---- driving ----
  [[nodiscard]] bool flush();  // after the client moved the input; ends MD5 checking
  [[nodiscard]] bool reset();  // start over with the first page; MD5 checking as set, from nothing
  [[nodiscard]] bool decode_next();
  [[nodiscard]] bool decode_metadata();
  [[nodiscard]] bool decode_all();
  [[nodiscard]] bool skip_next_frame();
  // Positions decoding on `sample`: the frame holding it is delivered to the write callback cut
  // to start there. False with SEEK_ERROR when the sample is not in the stream or the input
  // cannot be repositioned; the decoder stays usable either way.
  // Damage is reported as a plain decode from the start reports it, for the samples the seek
  // delivers: the errors of the frame holding the sample reach the error callback before the
  // frame. When damage (a damaged or missing page) has cost the sample's frame, the errors met
  // where it should be are reported and the seek lands where a plain decode goes on: on the
  // next frame, delivered whole, or at the end of the stream (END_OF_STREAM). Errors met
  // elsewhere while seeking, such as the lost sync of a probe that lands inside a page, go
  // nowhere.
  [[nodiscard]] bool seek_to_sample(std::uint64_t sample);
  // Inside the write callback: the frame's samples as the signature hashes them, taken instead
  // of packing them again (as SeekableStreamDecoder::hash_frame_bytes).
  [[nodiscard]] bool hash_frame_bytes(std::span<const std::uint8_t> bytes);

 private:
  // The file decoder, when given more than one thread, has the signature hashed on a thread of
  // its own (from the next init); this object stays single-threaded to its clients.
  friend class OggFileDecoder;
  void set_md5_threaded(bool value) { md5_threaded_ = value; }

  // ogg_seekable_stream_decoder.cpp
  void restore_default_settings();
  bool settable() const { return state_ == OggSeekableStreamDecoderState::UNINITIALIZED; }
  template <typename Operation>
  [[nodiscard]] bool run_decoder(Operation operation);
  StreamDecoderReadStatus read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes);
  StreamDecoderWriteStatus write_bridge(const Frame& frame, std::span<const std::int32_t* const> channels);
  void metadata_bridge(const StreamMetadata& block);
  void error_bridge(StreamDecoderErrorStatus status);
  // ogg_seekable_stream_decoder_seek.cpp
  bool fail_seek(OggSeekableStreamDecoderState state);
  [[nodiscard]] bool search(std::uint64_t target, std::uint64_t stream_length);
  [[nodiscard]] bool probe_at(std::uint64_t position, bool& found);
  [[nodiscard]] bool probe(bool& found);
  [[nodiscard]] bool decode_on_to_target();
  [[nodiscard]] bool end_without_target();
  void report_seek_errors(std::size_t from);

  OggSeekableStreamDecoderState state_ = OggSeekableStreamDecoderState::UNINITIALIZED;
  OggStreamDecoder decoder_;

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
  bool frame_bytes_wanted_ = false;  // in the write callback, until hash_frame_bytes takes them
  std::size_t frame_bytes_ = 0;
  std::unique_ptr<SignatureHasher> md5_;  // made with the decoder
  bool has_stored_signature_ = false;
  std::array<std::uint8_t, 16> stored_signature_{};
  StreamInfo stream_info_;

  // The seek in progress.
  std::uint64_t target_sample_ = 0;
  bool target_delivered_ = false;
  bool frame_in_probe_ = false;  // the write bridge saw a frame since the probe began
  FrameHeader last_frame_;       // header of the last frame decoded while seeking
  // Decoding goes on from where a frame ended, or from the start of the input, so that it
  // meets what a plain decode meets; after a move elsewhere, until the first frame, it meets
  // the lost sync of landing inside a page.
  bool from_boundary_ = false;
  std::vector<StreamDecoderErrorStatus> seek_errors_;  // met since the last frame or the move
  bool seek_errors_lost_ = false;                      // one of them found no room
};

}  // namespace velk
