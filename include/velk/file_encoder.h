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
// The settings, getters and encode calls it shares with OggFileEncoder are in
// velk/file_encoder_base.h. The callbacks installed below refer to this object, so it can be
// neither copied nor moved.
#pragma once

#include <array>

#include "velk/file_encoder_base.h"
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

class FileEncoder : public FileEncoderBase {
 public:
  FileEncoder();
  ~FileEncoder();  // closes the file without coding the partial block or rewriting the header

  // ---- life cycle (finish(): see FileEncoderBase) ----
  [[nodiscard]] FileEncoderState init();

  // ---- settings of this layer, only while UNINITIALIZED (the others: FileEncoderBase) ----
  [[nodiscard]] bool set_standard_output(bool value);  // write to standard output instead of a named file
  bool get_standard_output() const;

  // ---- state ----
  FileEncoderState get_state() const;
  SeekableStreamEncoderState get_seekable_stream_encoder_state() const;
  // What the last finish() left: this layer's state (OK when it returned true) and the
  // seekable encoder's; UNINITIALIZED before any finish.
  FileEncoderState get_finish_state() const;
  SeekableStreamEncoderState get_seekable_stream_encoder_finish_state() const;
};

}  // namespace velk
