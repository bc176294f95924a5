// OggFileEncoder: an OggSeekableStreamEncoder writing into a file it creates, open for reading
// as well (the header page rewrite at finish reads the pages back), reporting progress as the
// audio pages reach the file.
//
// Usage: set_filename(), the progress callback, the serial number and any encoder settings,
// init(), encode, finish(). The file is created or truncated at init and closed by finish(),
// after the last pages and the header page rewrite. finish() returns true only if every byte of
// the stream, the rewrite included, reached the file and the file closed cleanly.
//
// The settings, getters and encode calls it shares with FileEncoder are in
// velk/file_encoder_base.h; its progress callback is called after every audio page the file
// accepted that completes a frame, with the samples and frames completed on the pages written
// so far. The callbacks installed below refer to this object, so it can be neither copied nor
// moved.
#pragma once

#include <array>
#include <cstdint>

#include "velk/file_encoder_base.h"
#include "velk/ogg_seekable_stream_encoder.h"

namespace velk {

enum class OggFileEncoderState : unsigned {
  OK = 0,
  NO_FILENAME = 1,
  SEEKABLE_STREAM_ENCODER_ERROR = 2,
  FATAL_ERROR_WHILE_WRITING = 3,  // the file refused bytes: a write, flush or close failed
  ERROR_OPENING_FILE = 4,
  MEMORY_ALLOCATION_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  UNINITIALIZED = 7,
};
inline constexpr std::array<const char*, 8> OggFileEncoderStateString = {
    "OggVELK__FILE_ENCODER_OK",
    "OggVELK__FILE_ENCODER_NO_FILENAME",
    "OggVELK__FILE_ENCODER_SEEKABLE_STREAM_ENCODER_ERROR",
    "OggVELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING",
    "OggVELK__FILE_ENCODER_ERROR_OPENING_FILE",
    "OggVELK__FILE_ENCODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__FILE_ENCODER_ALREADY_INITIALIZED",
    "OggVELK__FILE_ENCODER_UNINITIALIZED",
};

class OggTransport;

class OggFileEncoder : public FileEncoderBase {
 public:
  OggFileEncoder();
  ~OggFileEncoder();  // closes the file without coding the partial block or rewriting the headers

  // ---- life cycle ----
  [[nodiscard]] OggFileEncoderState init();
  // finish() (FileEncoderBase) codes the last frame, writes the last pages, rewrites the header
  // pages and closes the file.

  // ---- settings of this layer, only while UNINITIALIZED (the others: FileEncoderBase) ----
  [[nodiscard]] bool set_serial_number(std::int32_t value);
  std::int32_t get_serial_number() const;

  // ---- state ----
  OggFileEncoderState get_state() const;
  OggSeekableStreamEncoderState get_seekable_stream_encoder_state() const;
  // What the last finish() left: this layer's state (OK when it returned true) and the
  // seekable encoder's; UNINITIALIZED before any finish.
  OggFileEncoderState get_finish_state() const;
  OggSeekableStreamEncoderState get_seekable_stream_encoder_finish_state() const;

 private:
  OggTransport* transport_;  // the core's
};

}  // namespace velk
