// SeekableDecoding: what SeekableStreamDecoder and OggSeekableStreamDecoder share, whatever
// carries their stream: the settings and the metadata filter, the life cycle, the bridges
// installed on the stream decoder below, MD5 checking, the decode loops and the state a seek
// keeps. A decoder of the stream's own bytes and one of Ogg packets differ only in their traits
// (the stream decoder below, the state and status names) and in how a seek finds a sample,
// which each face adds. Use the faces; this is their common part, never made alone.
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

namespace velk {

class AheadSource;
class SignatureHasher;
class StreamDecoderCore;

template <typename Traits>
class SeekableDecoding {
 public:
  using State = typename Traits::State;
  using Inner = typename Traits::Inner;
  using InnerState = typename Traits::InnerState;
  using ReadCallback = std::function<typename Traits::ReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;
  using SeekCallback = std::function<typename Traits::SeekStatus(std::uint64_t offset)>;
  using TellCallback = std::function<typename Traits::TellStatus(std::uint64_t& offset)>;
  using LengthCallback = std::function<typename Traits::LengthStatus(std::uint64_t& length)>;
  using EofCallback = std::function<bool()>;
  using WriteCallback = StreamDecoder::WriteCallback;
  using MetadataCallback = StreamDecoder::MetadataCallback;
  using ErrorCallback = StreamDecoder::ErrorCallback;

  SeekableDecoding(const SeekableDecoding&) = delete;
  SeekableDecoding& operator=(const SeekableDecoding&) = delete;

  // ---- life cycle ----
  [[nodiscard]] State init();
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
  State get_state() const { return state_; }
  InnerState get_inner_decoder_state() const;
  // The state name of the decoder below when it failed, otherwise this layer's.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("read callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  bool get_md5_check() const { return md5_check_; }
  // Values of the last frame decoded (0 before any).
  unsigned get_channels() const;
  ChannelAssignment get_channel_assignment() const;
  unsigned get_bits_per_sample() const;
  unsigned get_sample_rate() const;
  unsigned get_blocksize() const;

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
  [[nodiscard]] bool reset();  // start over with the stream; MD5 checking as set, from nothing
  [[nodiscard]] bool decode_next();
  [[nodiscard]] bool decode_metadata();
  [[nodiscard]] bool decode_all();
  [[nodiscard]] bool skip_next_frame();

 protected:
  SeekableDecoding();
  ~SeekableDecoding();

  // For the file layer over this one, which hashes the signature on a thread of its own (from
  // the next init) when it has threads to spare; this object stays single-threaded to its
  // clients.
  void set_md5_threaded(bool value) { md5_threaded_ = value; }
  // For the frames decoded ahead: the native stream decoder that decodes the frames, and where
  // workers can read the stream's bytes when they are not the input's own (null: they are).
  // held_stream() starts holding them, in room for `bytes`, after init; null when there was no
  // room, and again after any flush or reset.
  StreamDecoderCore* frames_core() { return Traits::stream_core(*decoder_); }
  AheadSource* held_stream(std::size_t bytes) { return Traits::hold_stream(*decoder_, bytes); }

  bool settable() const { return state_ == State::UNINITIALIZED; }
  bool fail_seek(State state);
  // A seek's first steps: the decoder set back to the start of the input and the metadata read
  // again; false when the sample cannot be in the stream. `length` is the input's.
  [[nodiscard]] bool begin_seek(std::uint64_t sample, std::uint64_t& length);
  void report_seek_errors(std::size_t from);

  State state_ = State::UNINITIALIZED;
  std::unique_ptr<Inner> decoder_;  // made with this object

  // Settings.
  ReadCallback read_callback_;
  SeekCallback seek_callback_;
  TellCallback tell_callback_;
  LengthCallback length_callback_;
  EofCallback eof_callback_;

  StreamInfo stream_info_;
  const SeekTable* seek_table_ = nullptr;  // the stream decoder's own block

  // The seek in progress.
  std::uint64_t target_sample_ = 0;
  bool target_delivered_ = false;
  bool frame_in_probe_ = false;  // the write bridge took a frame since the probe began
  FrameHeader last_frame_;       // header of the last frame taken while seeking
  // The probe began where a frame begins (the first frame, the end of a frame taken, a seek
  // point), so that it meets what a plain decode meets; otherwise it began at a guess, inside
  // a frame or a page.
  bool from_boundary_ = false;
  std::vector<StreamDecoderErrorStatus> seek_errors_;  // met by the probe under way
  bool seek_errors_lost_ = false;                      // one of them found no room

 private:
  void restore_default_settings();
  void start_signature();
  template <typename Operation>
  [[nodiscard]] bool run_decoder(Operation operation);
  StreamDecoderReadStatus read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes);
  StreamDecoderWriteStatus write_bridge(const Frame& frame, std::span<const std::int32_t* const> channels);
  StreamDecoderWriteStatus seek_bridge(const Frame& frame, std::span<const std::int32_t* const> channels);
  void metadata_bridge(const StreamMetadata& block);
  void error_bridge(StreamDecoderErrorStatus status);

  bool md5_check_ = false;
  bool md5_threaded_ = false;
  const char* missing_callback_ = nullptr;
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  ErrorCallback error_callback_;
  bool ignore_stream_info_ = false;
  bool ignore_seek_table_ = true;

  // The run.
  bool md5_running_ = false;
  std::unique_ptr<SignatureHasher> md5_;  // made with this object
  // In the write callback: the frame's samples are still to be hashed (until hash_frame_bytes
  // takes them), and their size in signature bytes.
  bool frame_bytes_wanted_ = false;
  std::size_t frame_bytes_ = 0;
  bool has_stored_signature_ = false;
  std::array<std::uint8_t, 16> stored_signature_{};
};

}  // namespace velk
