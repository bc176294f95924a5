// The file layer, the same over every transport: the seekable layer's read, seek, tell and
// write callbacks over a stdio file (or standard output, written forward only), with 64-bit
// offsets, the checks of every write, flush and close, and progress as frames reach the file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "encoder/encode_transport.h"
#include "encoder/seekable_core.h"
#include "velk/file_encoder_base.h"

namespace velk {

// The file layer's states, in the order (and with the values) of both faces' states.
enum class FileCoreState : unsigned {
  OK = 0,
  NO_FILENAME = 1,
  SEEKABLE_STREAM_ENCODER_ERROR = 2,
  FATAL_ERROR_WHILE_WRITING = 3,
  ERROR_OPENING_FILE = 4,
  MEMORY_ALLOCATION_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  UNINITIALIZED = 7,
};
using FileStateNames = std::array<const char*, 8>;

// Whether a face's file states are the layer's, value for value, so that one casts to the other.
template <typename FaceState>
constexpr bool same_as_file_core_states() {
  using C = FileCoreState;
  const auto same = [](FaceState face, C core) { return static_cast<unsigned>(face) == static_cast<unsigned>(core); };
  return same(FaceState::OK, C::OK) && same(FaceState::NO_FILENAME, C::NO_FILENAME) &&
         same(FaceState::SEEKABLE_STREAM_ENCODER_ERROR, C::SEEKABLE_STREAM_ENCODER_ERROR) &&
         same(FaceState::FATAL_ERROR_WHILE_WRITING, C::FATAL_ERROR_WHILE_WRITING) &&
         same(FaceState::ERROR_OPENING_FILE, C::ERROR_OPENING_FILE) &&
         same(FaceState::MEMORY_ALLOCATION_ERROR, C::MEMORY_ALLOCATION_ERROR) &&
         same(FaceState::ALREADY_INITIALIZED, C::ALREADY_INITIALIZED) &&
         same(FaceState::UNINITIALIZED, C::UNINITIALIZED);
}

class FileEncoderCore {
 public:
  // The names (the face's, of its states and of the seekable face's) are kept for its life.
  FileEncoderCore(std::unique_ptr<EncodeTransport> transport, const SeekableStateNames& seekable_names,
                  const FileStateNames& names);
  ~FileEncoderCore();  // the seekable layer goes first and writes nothing more; then the file closes
  FileEncoderCore(const FileEncoderCore&) = delete;
  FileEncoderCore& operator=(const FileEncoderCore&) = delete;

  [[nodiscard]] FileCoreState init();
  [[nodiscard]] bool finish();

  bool settable() const { return state_ == FileCoreState::UNINITIALIZED; }
  [[nodiscard]] bool set_filename(std::string_view name);
  [[nodiscard]] bool set_standard_output(bool value);
  [[nodiscard]] bool set_progress_callback(FileEncoderBase::ProgressCallback callback);
  [[nodiscard]] bool set_threads(unsigned threads);

  SeekableEncoderCore& seekable() { return seekable_; }
  const SeekableEncoderCore& seekable() const { return seekable_; }
  const std::optional<std::string>& filename() const { return filename_; }
  bool standard_output() const { return standard_output_; }
  unsigned threads() const { return threads_; }
  int system_error() const { return system_error_; }

  FileCoreState state() const { return state_; }
  FileCoreState finish_state() const { return finish_state_; }
  const char* state_string() const;
  const char* finish_state_string() const { return finish_state_string_; }

  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);
  [[nodiscard]] bool write_pending_frames();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  const char* name(FileCoreState state) const { return names_[static_cast<unsigned>(state)]; }
  std::FILE* output() const { return standard_output_ ? stdout : file_.get(); }
  [[nodiscard]] bool open_file();
  [[nodiscard]] bool encoded(bool result);
  [[nodiscard]] bool close_output();

  // The seekable layer's callbacks.
  TransportReadStatus on_read(std::span<std::uint8_t> buffer, std::size_t& bytes);
  SeekableStreamEncoderSeekStatus on_seek(std::uint64_t offset);
  SeekableStreamEncoderTellStatus on_tell(std::uint64_t& offset);
  StreamEncoderWriteStatus on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                    std::uint32_t current_frame);

  const FileStateNames& names_;
  FileCoreState state_ = FileCoreState::UNINITIALIZED;
  std::optional<std::string> filename_;
  bool standard_output_ = false;
  FileEncoderBase::ProgressCallback progress_callback_;
  unsigned threads_ = 1;

  // The run: from init to finish. The stdio buffer of a named file is declared first so that
  // it outlives the file.
  std::unique_ptr<char[]> file_buffer_;
  std::unique_ptr<std::FILE, FileCloser> file_;  // none for standard output
  std::uint64_t file_position_ = 0;              // of a named file: where the next byte goes or comes from
  int system_error_ = 0;                         // errno of the first failed file operation of the run
  bool output_failed_ = false;                   // the file refused bytes
  std::uint64_t bytes_written_ = 0;
  EncodeTransport::Progress written_;  // samples and frames on the file
  std::uint32_t total_frames_estimate_ = 0;

  FileCoreState finish_state_ = FileCoreState::UNINITIALIZED;
  const char* finish_state_string_;
  SeekableEncoderCore seekable_;  // last, so that it goes first
};

}  // namespace velk
