// FileDecoder: a SeekableStreamDecoder over a named file or standard input. It supplies the
// input callbacks from the C library's buffered files, with 64-bit offsets, and passes decoded
// frames, metadata and errors on to its client.
//
// Usage: set_filename() ("-" or no name: standard input), the write, metadata and error
// callbacks, md5 checking, the threads and the metadata filter; init(); decode_metadata(),
// decode_all() or the other decode operations and seek_to_sample() (not on a pipe); finish(),
// whose result is false exactly for an MD5 mismatch. The operations are those of the file
// layer both transports share (velk/file_decoding.h); this face adds the stream position. Setters succeed only while
// UNINITIALIZED; finish() closes the file (never standard input) and restores every default of this layer and the
// layers below.
//
// The decoder's callbacks refer to it, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velk/file_decoding.h"
#include "velk/format.h"
#include "velk/seekable_stream_decoder.h"
#include "velk/stream_decoder.h"
#include "velk/unread_input.h"

namespace velk {

enum class FileDecoderState : unsigned {
  OK = 0,
  END_OF_FILE = 1,
  ERROR_OPENING_FILE = 2,
  MEMORY_ALLOCATION_ERROR = 3,
  SEEK_ERROR = 4,
  SEEKABLE_STREAM_DECODER_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  INVALID_CALLBACK = 7,
  UNINITIALIZED = 8,
};
inline constexpr std::array<const char*, 9> FileDecoderStateString = {
    "VELK__FILE_DECODER_OK",
    "VELK__FILE_DECODER_END_OF_FILE",
    "VELK__FILE_DECODER_ERROR_OPENING_FILE",
    "VELK__FILE_DECODER_MEMORY_ALLOCATION_ERROR",
    "VELK__FILE_DECODER_SEEK_ERROR",
    "VELK__FILE_DECODER_SEEKABLE_STREAM_DECODER_ERROR",
    "VELK__FILE_DECODER_ALREADY_INITIALIZED",
    "VELK__FILE_DECODER_INVALID_CALLBACK",
    "VELK__FILE_DECODER_UNINITIALIZED",
};

struct FileDecoderTraits {
  using State = FileDecoderState;
  using Seekable = SeekableStreamDecoder;
  static constexpr const auto& kStateStrings = FileDecoderStateString;
};

extern template class FileDecoding<FileDecoderTraits>;

class FileDecoder : public FileDecoding<FileDecoderTraits> {
 public:
  FileDecoder() = default;
  ~FileDecoder() = default;

  // ---- queries ----
  StreamDecoderState get_stream_decoder_state() const { return seekable().get_inner_decoder_state(); }
  bool get_stream_position(std::uint64_t& offset) const { return seekable().get_stream_position(offset); }
};

}  // namespace velk
