// OggSeekableStreamEncoder: a StreamEncoder whose stream is carried in one Ogg logical stream,
// over output that can be read back and repositioned. It notes where the page holding the
// first packet, the page holding the SEEKTABLE packet and the first audio page start, fills
// the caller's seek table template as frames pass (offsets of Ogg pages, counted from the first
// audio page), and at finish, after the last page went out, reads those header pages back,
// puts the MD5 signature, the sample total, the frame-size bounds and the sorted seek table in,
// and writes them again with their checksums made right.
//
// A SEEKTABLE packet too large for one page could not be rewritten in place: it is written as
// placeholders from the start, so that no offset in it is ever wrong.
//
// Usage: set the read, seek, tell and write callbacks, the serial number and any StreamEncoder
// settings, init(), encode, finish(). finish() returns true only if every page and the whole
// rewrite reached the output. The VORBIS_COMMENT block is moved to the front of the metadata,
// as in OggStreamEncoder.
//
// The settings, getters and encode calls it shares with SeekableStreamEncoder are in
// velk/seekable_encoder_base.h (the write callback gets one part of an Ogg page at a time: its
// header or its body, with 0 samples; the rewritten pages at finish come the same way, each
// after a seek). Callbacks run inside init(), the encode calls and finish(). The callbacks
// installed on the stream encoder refer to this object, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "velk/seekable_encoder_base.h"
#include "velk/seekable_stream_encoder.h"

namespace velk {

enum class OggSeekableStreamEncoderState : unsigned {
  OK = 0,
  OGG_ERROR = 1,
  VELK_STREAM_ENCODER_ERROR = 2,
  MEMORY_ALLOCATION_ERROR = 3,
  WRITE_ERROR = 4,
  READ_ERROR = 5,
  SEEK_ERROR = 6,
  TELL_ERROR = 7,
  ALREADY_INITIALIZED = 8,
  INVALID_CALLBACK = 9,
  INVALID_SEEKTABLE = 10,
  UNINITIALIZED = 11,
};
inline constexpr std::array<const char*, 12> OggSeekableStreamEncoderStateString = {
    "OggVELK__SEEKABLE_STREAM_ENCODER_OK",
    "OggVELK__SEEKABLE_STREAM_ENCODER_OGG_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_VELK_STREAM_ENCODER_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_SEEK_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR",
    "OggVELK__SEEKABLE_STREAM_ENCODER_ALREADY_INITIALIZED",
    "OggVELK__SEEKABLE_STREAM_ENCODER_INVALID_CALLBACK",
    "OggVELK__SEEKABLE_STREAM_ENCODER_INVALID_SEEKTABLE",
    "OggVELK__SEEKABLE_STREAM_ENCODER_UNINITIALIZED",
};

enum class OggSeekableStreamEncoderReadStatus : unsigned { CONTINUE = 0, END_OF_STREAM = 1, ABORT = 2 };
inline constexpr std::array<const char*, 3> OggSeekableStreamEncoderReadStatusString = {
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_STATUS_CONTINUE",
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_STATUS_END_OF_STREAM",
    "OggVELK__SEEKABLE_STREAM_ENCODER_READ_STATUS_ABORT",
};

class OggTransport;

class OggSeekableStreamEncoder : public SeekableEncoderBase {
 public:
  // Store up to buffer.size() bytes of the output from its current position and set `bytes`
  // (buffer.size() on entry) to the number stored: CONTINUE when some were, END_OF_STREAM at
  // the end of the output, ABORT when reading failed.
  using ReadCallback =
      std::function<OggSeekableStreamEncoderReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;

  OggSeekableStreamEncoder();
  ~OggSeekableStreamEncoder();  // writes nothing more: neither the partial block nor the last pages

  // ---- life cycle ----
  [[nodiscard]] OggSeekableStreamEncoderState init();
  // finish() (SeekableEncoderBase) codes the last frame, writes the last pages and rewrites the
  // header pages.

  // ---- settings of this layer, only while UNINITIALIZED (the others: SeekableEncoderBase) ----
  [[nodiscard]] bool set_serial_number(std::int32_t value);
  [[nodiscard]] bool set_read_callback(ReadCallback callback);
  // set_metadata() passes the blocks on with the first VORBIS_COMMENT block moved to the front
  // (the caller's list is left as it is); it is false also when the first packet could not
  // count the header packets (more than 65535) or memory runs out.

  // ---- getters ----
  std::int32_t get_serial_number() const;
  // get_streaminfo_offset() and the others give where the pages start: the first packet's, the
  // SEEKTABLE packet's and the first audio page's. Samples of the frames handed to the Ogg
  // stream so far (some may still wait in a page), and of those completed on the pages handed
  // to the write callback, which a page's body brings up to date as it is written (0 outside
  // init and finish).
  std::uint64_t get_samples_written() const;
  std::uint64_t get_samples_on_pages() const;

  // ---- state ----
  OggSeekableStreamEncoderState get_state() const;
  // The state the last finish() left this layer in (OK when it returned true); UNINITIALIZED
  // before any finish.
  OggSeekableStreamEncoderState get_finish_state() const;

 private:
  OggTransport* transport_;  // the core's
};

}  // namespace velk
