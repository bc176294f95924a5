// StreamEncoder: turns blocks of PCM samples into a complete VELK stream handed, piece by
// piece, to a write callback: the stream marker, each metadata block and each frame in a call of
// its own. At finish the completed STREAMINFO block (MD5 signature, sample total, frame-size
// bounds) goes to the metadata callback; rewriting it in place is the caller's business.
//
// Usage: set the write and metadata callbacks and any settings, init(), then any number of
// encode_channels() / encode_interleaved() calls, then finish(). Setters succeed only while the
// encoder is UNINITIALIZED; finish() returns it there with every setting at its default.
//
// In verify mode the encoder decodes every piece it writes with a StreamDecoder of its own and
// compares each decoded frame with the input it was made from; the first difference stops the
// encoding with VERIFY_MISMATCH_IN_AUDIO_DATA and is described by get_verify_mismatch().
//
// Callbacks run inside init(), the encode calls and finish(), on the caller's thread. The
// encoder's verify decoder refers to the encoder, so the encoder can be neither copied nor moved.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "velk/encoder_settings.h"
#include "velk/format.h"
#include "velk/stream_decoder.h"

namespace velk {

enum class StreamEncoderState : unsigned {
  OK = 0,
  VERIFY_DECODER_ERROR = 1,
  VERIFY_MISMATCH_IN_AUDIO_DATA = 2,
  INVALID_CALLBACK = 3,
  INVALID_NUMBER_OF_CHANNELS = 4,
  INVALID_BITS_PER_SAMPLE = 5,
  INVALID_SAMPLE_RATE = 6,
  INVALID_BLOCK_SIZE = 7,
  INVALID_MAX_LPC_ORDER = 8,
  INVALID_QLP_COEFF_PRECISION = 9,
  MID_SIDE_CHANNELS_MISMATCH = 10,
  MID_SIDE_SAMPLE_SIZE_MISMATCH = 11,  // never entered
  ILLEGAL_MID_SIDE_FORCE = 12,
  BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER = 13,
  NOT_STREAMABLE = 14,
  FRAMING_ERROR = 15,
  INVALID_METADATA = 16,
  FATAL_ERROR_WHILE_ENCODING = 17,
  FATAL_ERROR_WHILE_WRITING = 18,
  MEMORY_ALLOCATION_ERROR = 19,
  ALREADY_INITIALIZED = 20,
  UNINITIALIZED = 21,
  SAMPLE_OUT_OF_RANGE = 22,  // a sample given to encode does not fit the bits per sample
};
inline constexpr std::array<const char*, 23> StreamEncoderStateString = {
    "VELK__STREAM_ENCODER_OK",
    "VELK__STREAM_ENCODER_VERIFY_DECODER_ERROR",
    "VELK__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA",
    "VELK__STREAM_ENCODER_INVALID_CALLBACK",
    "VELK__STREAM_ENCODER_INVALID_NUMBER_OF_CHANNELS",
    "VELK__STREAM_ENCODER_INVALID_BITS_PER_SAMPLE",
    "VELK__STREAM_ENCODER_INVALID_SAMPLE_RATE",
    "VELK__STREAM_ENCODER_INVALID_BLOCK_SIZE",
    "VELK__STREAM_ENCODER_INVALID_MAX_LPC_ORDER",
    "VELK__STREAM_ENCODER_INVALID_QLP_COEFF_PRECISION",
    "VELK__STREAM_ENCODER_MID_SIDE_CHANNELS_MISMATCH",
    "VELK__STREAM_ENCODER_MID_SIDE_SAMPLE_SIZE_MISMATCH",
    "VELK__STREAM_ENCODER_ILLEGAL_MID_SIDE_FORCE",
    "VELK__STREAM_ENCODER_BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER",
    "VELK__STREAM_ENCODER_NOT_STREAMABLE",
    "VELK__STREAM_ENCODER_FRAMING_ERROR",
    "VELK__STREAM_ENCODER_INVALID_METADATA",
    "VELK__STREAM_ENCODER_FATAL_ERROR_WHILE_ENCODING",
    "VELK__STREAM_ENCODER_FATAL_ERROR_WHILE_WRITING",
    "VELK__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR",
    "VELK__STREAM_ENCODER_ALREADY_INITIALIZED",
    "VELK__STREAM_ENCODER_UNINITIALIZED",
    "VELK__STREAM_ENCODER_SAMPLE_OUT_OF_RANGE",
};

enum class StreamEncoderWriteStatus : unsigned { OK = 0, FATAL_ERROR = 1 };
inline constexpr std::array<const char*, 2> StreamEncoderWriteStatusString = {
    "VELK__STREAM_ENCODER_WRITE_STATUS_OK",
    "VELK__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR",
};

// The first difference verify mode found between a decoded frame and the encoder's input.
struct VerifyMismatch {
  std::uint64_t absolute_sample = 0;  // in the whole stream
  std::uint32_t frame_number = 0;
  unsigned channel = 0;
  unsigned sample = 0;  // within the frame
  std::int32_t expected = 0;
  std::int32_t got = 0;
  bool operator==(const VerifyMismatch&) const = default;
};

// The highest extra effort level (set_extra_effort); a higher value is taken as this one.
inline constexpr unsigned kMaxExtraEffort = 6;

struct StreamEncoderRun;  // the run-time record, alive from init to finish
struct FrameJob;          // frames coded on a worker thread

class StreamEncoder : public EncoderSettingsAccess<StreamEncoder> {
 public:
  // One piece of the stream: the marker, one metadata block or one frame. `samples` is 0 for
  // the marker and metadata and the frame's block size for a frame; `current_frame` is the
  // number of the frame being written (0 during init). The bytes are valid during the call.
  using WriteCallback = std::function<StreamEncoderWriteStatus(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t samples, std::uint32_t current_frame)>;
  // Called once, by a finish() that found everything in order, with the completed STREAMINFO.
  using MetadataCallback = std::function<void(const StreamMetadata& stream_info)>;

  StreamEncoder();
  ~StreamEncoder();  // finishes without coding the partial block or calling the metadata callback
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] StreamEncoderState init();
  // Codes the partial block as the last frame, completes the MD5 signature and hands the
  // final STREAMINFO to the metadata callback. True if the encoder was OK throughout and still
  // is afterwards (also true when it was UNINITIALIZED). The state it reached before returning
  // to UNINITIALIZED stays readable through get_finish_state() until the next init.
  [[nodiscard]] bool finish();

  // ---- settings, only while UNINITIALIZED (the coding settings: EncoderSettingsAccess) ----
  // Blocks written after STREAMINFO, in order. The encoder borrows them until finish and sets
  // their is_last flags; the pointer list itself is copied. False also when memory runs out.
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);

  std::span<StreamMetadata* const> get_metadata() const { return metadata_; }

  // ---- state ----
  StreamEncoderState get_state() const { return state_; }
  // The verify decoder's state name when the state is VERIFY_DECODER_ERROR, else the state's.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("write callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  // The verify decoder's state in verify mode, else UNINITIALIZED.
  StreamDecoderState get_verify_state() const;
  // Zero until a mismatch is found; cleared by init, kept by finish.
  const VerifyMismatch& get_verify_mismatch() const { return mismatch_; }
  // The state the last finish() left the encoding in (OK when it returned true) and its
  // resolved name; UNINITIALIZED before any finish.
  StreamEncoderState get_finish_state() const { return finish_state_; }
  const char* get_finish_state_string() const { return finish_state_string_; }

  // ---- encoding, only while OK ----
  // channels[c] points at `samples` samples of channel c, each within the configured width
  // (-2^(bps-1) to 2^(bps-1)-1). False when encoding failed (see the state); a sample outside
  // the width fails with SAMPLE_OUT_OF_RANGE before any sample of the call is taken. False,
  // doing nothing, when the encoder is not OK or fewer channel arrays than channels are given.
  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  // The same from one array holding `samples` samples of every channel, interleaved; false,
  // doing nothing, when the array is shorter than that.
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);
  // Waits until every frame of the full blocks handed so far is written (with one thread they
  // are by the time the encode call returns); false when that failed, as an encode call would.
  [[nodiscard]] bool write_pending_frames();

  // ---- threads, only while UNINITIALIZED ----
  // Threads the coding may use, by the rule of velk/threads.h: 1 (the default, and again after
  // finish) codes every frame on the caller's thread; 0 takes as many as the CPUs allow, at
  // most kMaxAutoThreads; more than kMaxThreads is refused. With two or more, one hashes the
  // input and the others code (and verify) frames; the frames are written in stream order and
  // every callback still runs on the caller's thread, so the output is the same byte for byte.
  [[nodiscard]] bool set_threads(unsigned threads);
  unsigned get_threads() const { return threads_; }  // as set; init resolves 0

 private:
  friend class EncoderSettingsAccess<StreamEncoder>;
  bool settable() const { return state_ == StreamEncoderState::UNINITIALIZED; }
  const EncoderSettings& settings_record() const { return settings_; }
  [[nodiscard]] bool replace_settings(const EncoderSettings& settings) {
    settings_ = settings;
    return true;
  }
  void restore_default_settings();

  // stream_encoder_settings.cpp: init's checks, in order; OK or the first failure.
  StreamEncoderState check_settings();
  bool metadata_acceptable() const;

  // stream_encoder.cpp: init from the run-time record on, the write path and the frames.
  StreamEncoderState start();
  [[nodiscard]] bool write_stream_header();
  [[nodiscard]] bool write_block(const StreamMetadata& block);
  [[nodiscard]] bool emit(std::span<const std::uint8_t> bytes, std::uint32_t samples);
  [[nodiscard]] bool emit_verified(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> verify_bytes,
                                   std::uint32_t samples);
  [[nodiscard]] bool encode_frame(bool is_last_frame);
  [[nodiscard]] bool encode_parts(bool is_last_frame);
  [[nodiscard]] bool emit_frame(std::span<const std::uint8_t> bytes, std::uint32_t blocksize);
  template <typename TakeSamples>
  [[nodiscard]] bool encode_samples(std::uint32_t samples, TakeSamples take);
  [[nodiscard]] bool write_piece(std::span<const std::uint8_t> bytes, std::uint32_t samples);

  // stream_encoder_pipeline.cpp: with more than one thread, the frames coded by workers.
  // `take(job, from, count)` appends input samples from..from+count to the job being filled.
  void start_pipeline();
  template <typename TakeSamples>
  [[nodiscard]] bool queue_samples(std::uint32_t samples, TakeSamples take);
  // The job being filled; when it is empty, once the MD5 thread is done with what it held.
  FrameJob& fresh_job();
  [[nodiscard]] bool submit_job();
  // Writes the jobs done, oldest first; with `wait`, waits for the oldest one at least.
  [[nodiscard]] bool write_done_jobs(bool wait);
  [[nodiscard]] bool write_job(const FrameJob& job);
  [[nodiscard]] bool write_all_jobs();
  bool fail(StreamEncoderState state) {
    state_ = state;
    return false;
  }

  StreamEncoderState state_ = StreamEncoderState::UNINITIALIZED;
  EncoderSettings settings_;
  unsigned threads_ = 1;      // as set
  unsigned run_threads_ = 1;  // as init resolved them
  std::vector<StreamMetadata*> metadata_;
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  const char* missing_callback_ = nullptr;

  StreamInfo stream_info_;  // as written at init, completed while encoding
  VerifyMismatch mismatch_;
  StreamEncoderState finish_state_ = StreamEncoderState::UNINITIALIZED;
  const char* finish_state_string_ = StreamEncoderStateString[static_cast<unsigned>(StreamEncoderState::UNINITIALIZED)];
  bool being_deleted_ = false;
  std::unique_ptr<StreamEncoderRun> run_;
};

}  // namespace velk
