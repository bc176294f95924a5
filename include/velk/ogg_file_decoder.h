// OggFileDecoder: an OggSeekableStreamDecoder over a named file or standard input. It supplies
// the input callbacks from the C library's buffered files, with 64-bit offsets, and passes
// decoded frames, metadata and errors on to its client.
//
// Usage: set_filename() ("-" or no name: standard input), the write, metadata and error
// callbacks, md5 checking, the threads, the serial number and the metadata filter; init();
// decode_metadata(), decode_all() or the other decode operations and seek_to_sample() (named
// files only); finish(), whose result is false exactly for an MD5 mismatch. Setters succeed
// only while UNINITIALIZED; finish() closes the file (never standard input) and restores every
// default of this layer and the layers below. The operations are those of the file layer both
// transports share (velk/file_decoding.h); this face adds the serial number.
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
#include "velk/ogg_seekable_stream_decoder.h"
#include "velk/stream_decoder.h"

namespace velk {

// The order differs from the FileDecoder's.
enum class OggFileDecoderState : unsigned {
  OK = 0,
  END_OF_FILE = 1,
  ERROR_OPENING_FILE = 2,
  SEEK_ERROR = 3,
  SEEKABLE_STREAM_DECODER_ERROR = 4,
  MEMORY_ALLOCATION_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  INVALID_CALLBACK = 7,
  UNINITIALIZED = 8,
};
inline constexpr std::array<const char*, 9> OggFileDecoderStateString = {
    "OggVELK__FILE_DECODER_OK",
    "OggVELK__FILE_DECODER_END_OF_FILE",
    "OggVELK__FILE_DECODER_ERROR_OPENING_FILE",
    "OggVELK__FILE_DECODER_SEEK_ERROR",
    "OggVELK__FILE_DECODER_SEEKABLE_STREAM_DECODER_ERROR",
    "OggVELK__FILE_DECODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__FILE_DECODER_ALREADY_INITIALIZED",
    "OggVELK__FILE_DECODER_INVALID_CALLBACK",
    "OggVELK__FILE_DECODER_UNINITIALIZED",
};

struct OggFileDecoderTraits {
  using State = OggFileDecoderState;
  using Seekable = OggSeekableStreamDecoder;
  static constexpr const auto& kStateStrings = OggFileDecoderStateString;
};

extern template class FileDecoding<OggFileDecoderTraits>;

class OggFileDecoder : public FileDecoding<OggFileDecoderTraits> {
 public:
  OggFileDecoder() = default;
  ~OggFileDecoder() = default;

  // ---- settings, only while UNINITIALIZED ----
  [[nodiscard]] bool set_serial_number(std::int32_t value) { return settable() && seekable().set_serial_number(value); }

  // ---- queries ----
  OggStreamDecoderState get_ogg_stream_decoder_state() const { return seekable().get_inner_decoder_state(); }
  StreamDecoderState get_stream_decoder_state() const { return seekable().get_stream_decoder_state(); }
  // The serial number given, or the one taken from the input once a page was read.
  std::int32_t get_serial_number() const { return seekable().get_serial_number(); }
};

}  // namespace velk
