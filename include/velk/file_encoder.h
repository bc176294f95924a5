// FileEncoder: a SeekableStreamEncoder writing into a file it creates (or into standard output),
// reporting progress after every frame.
//
// Usage: set_filename() (or set_standard_output(true)), the progress callback and any
// encoder settings, init(), encode, finish(). The file is created or truncated at init and
// closed by finish(), after the header rewrite. finish() returns true only if every byte of the
// stream, the rewrite included, reached the file and the file closed cleanly: a full disk often
// shows only at the close.
//
// A file name is used as given: "-" names a file called "-". Standard output is written
// strictly forward and nothing is rewritten (it may be a pipe, or a file opened for appending),
// so its STREAMINFO keeps the total estimate, no MD5 signature and no frame sizes, and its seek
// table is written as given; it is flushed at finish, never closed.
//
// The callbacks installed below refer to this object, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velk/seekable_stream_encoder.h"

namespace velk {

enum class FileEncoderState : unsigned {
  OK = 0,
  NO_FILENAME = 1,
  SEEKABLE_STREAM_ENCODER_ERROR = 2,
  FATAL_ERROR_WHILE_WRITING = 3,  // the file refused bytes: a write, flush or close failed
  ERROR_OPENING_FILE = 4,
  MEMORY_ALLOCATION_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  UNINITIALIZED = 7,
};
inline constexpr std::array<const char*, 8> FileEncoderStateString = {
    "VELK__FILE_ENCODER_OK",
    "VELK__FILE_ENCODER_NO_FILENAME",
    "VELK__FILE_ENCODER_SEEKABLE_STREAM_ENCODER_ERROR",
    "VELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING",
    "VELK__FILE_ENCODER_ERROR_OPENING_FILE",
    "VELK__FILE_ENCODER_MEMORY_ALLOCATION_ERROR",
    "VELK__FILE_ENCODER_ALREADY_INITIALIZED",
    "VELK__FILE_ENCODER_UNINITIALIZED",
};

class FileEncoder : public EncoderSettingsAccess<FileEncoder> {
 public:
  // After every frame the file accepted: bytes and samples written so far, one more than the
  // highest frame number written, and the frames the total estimate makes (0 without one).
  using ProgressCallback = std::function<void(std::uint64_t bytes_written, std::uint64_t samples_written,
                                              std::uint32_t frames_written, std::uint32_t total_frames_estimate)>;

  FileEncoder();
  ~FileEncoder();  // closes the file without coding the partial block or rewriting the header
  FileEncoder(const FileEncoder&) = delete;
  FileEncoder& operator=(const FileEncoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] FileEncoderState init();
  // Codes the last frame, rewrites the header and closes the file; true only if all of it
  // succeeded. The state reached stays readable through get_finish_state() until the next init.
  [[nodiscard]] bool finish();

  // ---- settings of this layer, only while UNINITIALIZED ----
  // False, with MEMORY_ALLOCATION_ERROR, when the copy cannot be made.
  [[nodiscard]] bool set_filename(std::string_view name);
  [[nodiscard]] bool set_standard_output(bool value);  // write to standard output instead of a named file
  [[nodiscard]] bool set_progress_callback(ProgressCallback callback);
  // Threads the coding may use besides the caller's: 1 (the default) codes every frame on the
  // caller's thread; with more, one hashes the input and the others (at least one) code and
  // verify frames, which go to the file in stream order. The output is the same byte for byte
  // whatever the number; callbacks still run on the caller's thread.
  [[nodiscard]] bool set_threads(unsigned threads);
  // Passed on to the seekable encoder (see there).
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks) { return settable() && below().set_metadata(blocks); }
  [[nodiscard]] bool set_spread_seek_points(std::uint64_t spacing, std::size_t room) {
    return settable() && below().set_spread_seek_points(spacing, room);
  }

  // ---- getters ----
  const std::optional<std::string>& get_filename() const { return filename_; }
  unsigned get_threads() const { return threads_; }
  bool get_standard_output() const { return standard_output_; }
  std::span<StreamMetadata* const> get_metadata() const { return below().get_metadata(); }
  std::uint64_t get_streaminfo_offset() const { return below().get_streaminfo_offset(); }
  std::uint64_t get_seektable_offset() const { return below().get_seektable_offset(); }
  std::uint64_t get_audio_offset() const { return below().get_audio_offset(); }

  // ---- state ----
  FileEncoderState get_state() const { return state_; }
  // The seekable encoder's resolved state name when the state is SEEKABLE_STREAM_ENCODER_ERROR.
  const char* get_state_string() const;
  SeekableStreamEncoderState get_seekable_stream_encoder_state() const { return below().get_state(); }
  StreamEncoderState get_stream_encoder_state() const { return below().get_inner_encoder_state(); }
  StreamDecoderState get_verify_state() const { return below().get_verify_state(); }
  const VerifyMismatch& get_verify_mismatch() const { return below().get_verify_mismatch(); }
  // What the last finish() left: this layer's state (OK when it returned true), its resolved
  // name, and the states of the layers below; UNINITIALIZED before any finish.
  FileEncoderState get_finish_state() const { return finish_state_; }
  const char* get_finish_state_string() const { return finish_state_string_; }
  // The system's reason (an errno value) for the first failure of this run, or the last, to
  // create, write or close the file; 0 when there was none. get_system_error_string() is its
  // text ("Permission denied", "No space left on device"), "" for none. Cleared by init.
  int get_system_error() const { return system_error_; }
  const char* get_system_error_string() const;
  SeekableStreamEncoderState get_seekable_stream_encoder_finish_state() const { return below().get_finish_state(); }
  StreamEncoderState get_stream_encoder_finish_state() const { return below().get_inner_finish_state(); }

  // ---- encoding, only while OK ----
  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);
  // Waits until every frame of the full blocks handed so far is coded and written; false when
  // that failed, as an encode call would. With more than one thread a failure can otherwise
  // show only in a later call: a caller that reports something of its own (its input ending
  // early, say) calls this first, so that what it reports comes in the order of one thread.
  [[nodiscard]] bool write_pending_frames();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  friend class EncoderSettingsAccess<FileEncoder>;
  bool settable() const { return state_ == FileEncoderState::UNINITIALIZED; }
  const EncoderSettings& settings_record() const { return below().get_settings(); }
  [[nodiscard]] bool replace_settings(const EncoderSettings& settings) { return below().set_settings(settings); }
  SeekableStreamEncoder& below() { return *seekable_; }
  const SeekableStreamEncoder& below() const { return *seekable_; }
  std::FILE* output() const { return standard_output_ ? stdout : file_.get(); }
  [[nodiscard]] bool encoded(bool result);
  [[nodiscard]] bool close_output();

  // The seekable encoder's callbacks.
  SeekableStreamEncoderSeekStatus on_seek(std::uint64_t offset);
  SeekableStreamEncoderTellStatus on_tell(std::uint64_t& offset);
  StreamEncoderWriteStatus on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                    std::uint32_t current_frame);

  FileEncoderState state_ = FileEncoderState::UNINITIALIZED;
  std::optional<std::string> filename_;
  bool standard_output_ = false;
  ProgressCallback progress_callback_;
  unsigned threads_ = 1;

  // The run: from init to finish. The stdio buffer of a named file is declared first so that
  // it outlives the file.
  std::unique_ptr<char[]> file_buffer_;
  std::unique_ptr<std::FILE, FileCloser> file_;  // none for standard output
  std::uint64_t file_position_ = 0;              // of a named file: where the next byte goes
  int system_error_ = 0;  // errno of the first failed file operation of the run
  bool output_failed_ = false;  // the file refused bytes
  std::uint64_t bytes_written_ = 0;
  std::uint64_t samples_written_ = 0;
  std::uint32_t frames_written_ = 0;
  std::uint32_t total_frames_estimate_ = 0;

  FileEncoderState finish_state_ = FileEncoderState::UNINITIALIZED;
  const char* finish_state_string_ = FileEncoderStateString[static_cast<unsigned>(FileEncoderState::UNINITIALIZED)];
  // Remade at finish when it was never initialised, so its settings return to the defaults.
  std::optional<SeekableStreamEncoder> seekable_;
};

}  // namespace velk
