// The encoder object the driver feeds, behind one interface: a stream encoder writing to an
// open stream (standard output), or a file encoder writing a named file it creates, each
// writing the native stream or the stream carried in Ogg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "encode/encoder_state.h"
#include "common/output_file.h"
#include "velk/encoder_settings.h"
#include "velk/format.h"
#include "velk/stream_encoder.h"

namespace velk::encode {

// Seek points for a stream whose length is known only at its end (see
// SeekableStreamEncoder::set_spread_seek_points); a file target alone can write them.
struct SpreadSeekPoints {
  std::uint64_t spacing = 0;
  std::size_t room = 0;
};

class EncodeTarget {
 public:
  // Called after every frame written, with its number counted from 0.
  using FrameWritten = std::function<void(std::uint32_t frame_number)>;

  virtual ~EncodeTarget() = default;

  // Configures the encoder (metadata blocks borrowed until the end) and initialises it. True
  // when the encoder is ready for samples; the stream header has then been written.
  [[nodiscard]] virtual bool start(const EncoderSettings& settings, const SpreadSeekPoints& spread,
                                   std::span<StreamMetadata* const> metadata, FrameWritten on_frame) = 0;
  [[nodiscard]] virtual bool encode(std::span<const std::int32_t* const> channels, std::uint32_t samples) = 0;
  // Waits until the frames of every full block handed so far are written; false when the
  // encoding failed (the encode calls' result, which threads can otherwise delay).
  [[nodiscard]] virtual bool write_pending_frames() = 0;
  // Codes the last block and completes the output. True only when every step succeeded, the
  // output included.
  [[nodiscard]] virtual bool finish() = 0;
  // Ends an encoding that failed: closes what is open without completing it.
  virtual void abandon() = 0;

  // The name of the state that failed first: the current one, or after finish or abandon the
  // one the encoding ended in.
  virtual const char* state_string() const = 0;
  // The same state as a value, for choosing what to say of it.
  virtual EncoderStateValue failed_state() const = 0;
  // The encoding stopped because verification found decoded samples differing from the input.
  virtual bool verify_mismatch_found() const = 0;
  virtual const VerifyMismatch& verify_mismatch() const = 0;

  // After finish: the MD5 signature of the audio is in the stream's header. A stream that
  // cannot be rewritten keeps the all-zero signature written before the audio was known.
  virtual bool signature_stored() const { return true; }

  // A failed write's cause when the target knows it (errno), else 0.
  virtual int write_error() const { return 0; }
  // Why the output file could not be created or opened (errno), else 0.
  virtual int open_error() const { return 0; }

  virtual std::uint64_t bytes_written() const = 0;
  virtual std::uint64_t samples_written() const = 0;
  // After a failure: removes what this encoding wrote (never a file it did not create).
  virtual void discard_output() = 0;
  // After finish (or a verify mismatch, whose output stays for inspection): puts the output
  // under its name. False, with errno, when that fails; nothing is left then.
  [[nodiscard]] virtual bool keep_output() = 0;
};

// A stream encoder writing to `output` (not owned; flushed at finish). A reader of `output`
// that goes away makes writes fail (a broken pipe) instead of ending the process.
std::unique_ptr<EncodeTarget> make_stream_target(std::FILE* output);

// A file encoder writing the file `path`, coding on `threads` threads. At start it writes a
// temporary file beside it (a device or pipe directly), which keep_output() renames to `path`,
// over a file found there only when `existing` says so.
std::unique_ptr<EncodeTarget> make_file_target(const std::string& path, unsigned threads, program::Existing existing);

// Their Ogg counterparts, writing one logical stream with this serial number.
std::unique_ptr<EncodeTarget> make_ogg_stream_target(std::FILE* output, std::int32_t serial_number);
std::unique_ptr<EncodeTarget> make_ogg_file_target(const std::string& path, std::int32_t serial_number,
                                                   unsigned threads, program::Existing existing);

// The state text of a failed write to a stream, as the stream encoder names it.
inline constexpr const char* kWriteFailureStateString =
    StreamEncoderStateString[static_cast<unsigned>(StreamEncoderState::FATAL_ERROR_WHILE_WRITING)];

}  // namespace velk::encode
