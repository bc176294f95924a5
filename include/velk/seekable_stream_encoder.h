// SeekableStreamEncoder: a StreamEncoder over output that can be repositioned. It watches every
// piece go by, notes where STREAMINFO, the seek table and the first frame landed, fills the
// caller's seek table template as frames pass, and at finish seeks back and overwrites the MD5
// signature, the sample total, the frame-size bounds and the sorted seek table in place.
//
// Usage: set the seek, tell and write callbacks and any StreamEncoder settings, init(), encode,
// finish(). finish() returns true only if every frame and the whole rewrite reached the output.
//
// Forward-only output (a pipe) can use set_forward_only(true): then only the write callback is
// needed, the template is written as given and nothing is rewritten, so STREAMINFO keeps the
// total estimate, no MD5 signature and no frame sizes.
//
// The settings, getters and encode calls it shares with OggSeekableStreamEncoder are in
// velk/seekable_encoder_base.h. Callbacks run inside init(), the encode calls and finish().
// The callbacks installed on the inner encoder refer to this object, so it can be neither
// copied nor moved.
#pragma once

#include <array>

#include "velk/seekable_encoder_base.h"

namespace velk {

enum class SeekableStreamEncoderState : unsigned {
  OK = 0,
  STREAM_ENCODER_ERROR = 1,
  MEMORY_ALLOCATION_ERROR = 2,
  WRITE_ERROR = 3,
  READ_ERROR = 4,  // never entered
  SEEK_ERROR = 5,
  TELL_ERROR = 6,
  ALREADY_INITIALIZED = 7,
  INVALID_CALLBACK = 8,
  INVALID_SEEKTABLE = 9,
  UNINITIALIZED = 10,
};
inline constexpr std::array<const char*, 11> SeekableStreamEncoderStateString = {
    "VELK__SEEKABLE_STREAM_ENCODER_OK",
    "VELK__SEEKABLE_STREAM_ENCODER_STREAM_ENCODER_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_MEMORY_ALLOCATION_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_READ_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_SEEK_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR",
    "VELK__SEEKABLE_STREAM_ENCODER_ALREADY_INITIALIZED",
    "VELK__SEEKABLE_STREAM_ENCODER_INVALID_CALLBACK",
    "VELK__SEEKABLE_STREAM_ENCODER_INVALID_SEEKTABLE",
    "VELK__SEEKABLE_STREAM_ENCODER_UNINITIALIZED",
};

class SeekableStreamEncoder : public SeekableEncoderBase {
 public:
  SeekableStreamEncoder();
  ~SeekableStreamEncoder();  // finishes without coding the partial block or rewriting

  // ---- life cycle (finish(): see SeekableEncoderBase) ----
  [[nodiscard]] SeekableStreamEncoderState init();

  // ---- settings of this layer, only while UNINITIALIZED (the others: SeekableEncoderBase) ----
  [[nodiscard]] bool set_forward_only(bool value);
  bool get_forward_only() const;

  // ---- state ----
  SeekableStreamEncoderState get_state() const;
  // The state the last finish() left this layer in (OK when it returned true); UNINITIALIZED
  // before any finish.
  SeekableStreamEncoderState get_finish_state() const;
};

}  // namespace velk
