// FileEncoderBase: what FileEncoder and OggFileEncoder share, the whole file layer but for the
// transport, which the derived class chooses: a seekable encoder writing into a file it
// creates (open for reading as well, for a transport that reads its pages back), reporting
// progress as frames reach the file. The derived classes add their own state values and the
// transport's settings.
//
// The file is created or truncated at init and closed by finish(), after the header rewrite.
// finish() returns true only if every byte of the stream, the rewrite included, reached the
// file and the file closed cleanly: a full disk often shows only at the close. A file name is
// used as given: "-" names a file called "-".
//
// The callbacks installed below refer to this object, so it can be neither copied nor moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velk/encoder_settings.h"
#include "velk/format.h"
#include "velk/stream_encoder.h"

namespace velk {

class FileEncoderCore;

class FileEncoderBase : public EncoderSettingsAccess<FileEncoderBase> {
 public:
  // After every write to the file that completes frames: bytes and samples written so far, the
  // frames written so far (one more than the highest frame number written, or those completed
  // on the pages written), and the frames the total estimate makes (0 without one).
  using ProgressCallback = std::function<void(std::uint64_t bytes_written, std::uint64_t samples_written,
                                              std::uint32_t frames_written, std::uint32_t total_frames_estimate)>;

  FileEncoderBase(const FileEncoderBase&) = delete;
  FileEncoderBase& operator=(const FileEncoderBase&) = delete;

  // Codes the last frame, completes the stream and its header and closes the file; true only if
  // all of it succeeded. The state reached stays readable through get_finish_state() until the
  // next init.
  [[nodiscard]] bool finish();

  // ---- settings of this layer, only while UNINITIALIZED ----
  // False, with MEMORY_ALLOCATION_ERROR, when the copy cannot be made.
  [[nodiscard]] bool set_filename(std::string_view name);
  [[nodiscard]] bool set_progress_callback(ProgressCallback callback);
  // Threads the coding may use, by the rule of velk/threads.h: 1 (the default, and again after
  // finish) codes every frame on the caller's thread; 0 takes as many as the CPUs allow, at
  // most kMaxAutoThreads; more than kMaxThreads is refused. With two or more, one hashes the
  // input and the others (at least one) code and verify frames, which go to the file in stream
  // order. The output is the same byte for byte whatever the number; callbacks still run on the
  // caller's thread.
  [[nodiscard]] bool set_threads(unsigned threads);
  // Passed on to the seekable encoder (see velk/seekable_encoder_base.h).
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks);
  [[nodiscard]] bool set_spread_seek_points(std::uint64_t spacing, std::size_t room);

  // ---- getters ----
  const std::optional<std::string>& get_filename() const;
  unsigned get_threads() const;  // as set; init resolves 0
  std::span<StreamMetadata* const> get_metadata() const { return inner().get_metadata(); }
  std::uint64_t get_streaminfo_offset() const;
  std::uint64_t get_seektable_offset() const;
  std::uint64_t get_audio_offset() const;

  // ---- state ----
  // The seekable encoder's resolved state name when the state is SEEKABLE_STREAM_ENCODER_ERROR.
  const char* get_state_string() const;
  StreamEncoderState get_stream_encoder_state() const { return inner().get_state(); }
  StreamDecoderState get_verify_state() const { return inner().get_verify_state(); }
  const VerifyMismatch& get_verify_mismatch() const { return inner().get_verify_mismatch(); }
  // The last finish()'s resolved state name, and the stream encoder's state then.
  const char* get_finish_state_string() const;
  StreamEncoderState get_stream_encoder_finish_state() const { return inner().get_finish_state(); }
  // The system's reason (an errno value) for the first failure of this run, or the last, to
  // create, write or close the file; 0 when there was none. get_system_error_string() is its
  // text ("Permission denied", "No space left on device"), "" for none. Cleared by init.
  int get_system_error() const;
  const char* get_system_error_string() const;

  // ---- encoding, only while OK ----
  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);
  // Waits until every frame of the full blocks handed so far is coded and written; false when
  // that failed, as an encode call would. With more than one thread a failure can otherwise
  // show only in a later call: a caller that reports something of its own (its input ending
  // early, say) calls this first, so that what it reports comes in the order of one thread.
  [[nodiscard]] bool write_pending_frames();

 protected:
  explicit FileEncoderBase(std::unique_ptr<FileEncoderCore> core);
  ~FileEncoderBase();  // closes the file without coding the partial block or rewriting the header
  FileEncoderCore& core() { return *core_; }
  const FileEncoderCore& core() const { return *core_; }

 private:
  friend class EncoderSettingsAccess<FileEncoderBase>;
  bool settable() const;
  const EncoderSettings& settings_record() const { return inner().get_settings(); }
  [[nodiscard]] bool replace_settings(const EncoderSettings& settings);
  const StreamEncoder& inner() const;

  std::unique_ptr<FileEncoderCore> core_;
};

}  // namespace velk
