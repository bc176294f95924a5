// OggSeekableStreamDecoder: an OggStreamDecoder over input that can be repositioned. As the
// SeekableStreamDecoder, it checks the decoded audio against the MD5 signature in STREAMINFO and
// can position decoding on any sample: seek_to_sample() delivers the frame that holds the
// sample, cut so that it starts exactly there, and decoding goes on after it.
//
// The seek searches over byte positions of the Ogg input (seek tables are not needed): each
// probe moves the input, starts the decoder afresh there and decodes the first frame whose
// packet begins at or after it; the positions known to lie before and after the target's frame
// only ever move inwards, and once they are close, or a probe lands close before the target,
// decoding goes on forward to it. A seek therefore always ends, with the target or with
// SEEK_ERROR.
//
// Usage: set the eight callbacks (and md5 checking, the serial number and the metadata filter),
// init(), then the decode operations and seek_to_sample() in any order, and finish(), whose
// result is false exactly when MD5 checking was on to the end and the signature disagreed.
// Checking is off after any seek or flush() until reset(), and for a stream whose stored
// signature is all zero. Setters and filter operations succeed only while UNINITIALIZED;
// finish() restores defaults.
//
// Callbacks run inside the decode operations and seek_to_sample() only. The decoder's own
// callbacks refer to it, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "velk/format.h"
#include "velk/ogg_stream_decoder.h"
#include "velk/seekable_decoding.h"
#include "velk/stream_decoder.h"

namespace velk {

class StreamDecoderCore;

enum class OggSeekableStreamDecoderState : unsigned {
  OK = 0,
  SEEKING = 1,
  END_OF_STREAM = 2,
  MEMORY_ALLOCATION_ERROR = 3,  // no room to keep the errors met while seeking (an MD5 one aborts the stream decoder)
  STREAM_DECODER_ERROR = 4,
  READ_ERROR = 5,
  SEEK_ERROR = 6,
  ALREADY_INITIALIZED = 7,
  INVALID_CALLBACK = 8,
  UNINITIALIZED = 9,
};
inline constexpr std::array<const char*, 10> OggSeekableStreamDecoderStateString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEKING",
    "OggVELK__SEEKABLE_STREAM_DECODER_END_OF_STREAM",
    "OggVELK__SEEKABLE_STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_STREAM_DECODER_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_READ_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_ERROR",
    "OggVELK__SEEKABLE_STREAM_DECODER_ALREADY_INITIALIZED",
    "OggVELK__SEEKABLE_STREAM_DECODER_INVALID_CALLBACK",
    "OggVELK__SEEKABLE_STREAM_DECODER_UNINITIALIZED",
};

enum class OggSeekableStreamDecoderReadStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderReadStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_READ_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_READ_STATUS_ERROR",
};

enum class OggSeekableStreamDecoderSeekStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderSeekStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_ERROR",
};

enum class OggSeekableStreamDecoderTellStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderTellStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_ERROR",
};

enum class OggSeekableStreamDecoderLengthStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> OggSeekableStreamDecoderLengthStatusString = {
    "OggVELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_OK",
    "OggVELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_ERROR",
};

// Ogg packets in pages, taken apart by the Ogg stream decoder.
struct OggSeekableStreamTraits {
  using State = OggSeekableStreamDecoderState;
  struct Inner : OggStreamDecoder {
    using OggStreamDecoder::hold_stream;
    using OggStreamDecoder::stream_core;
  };
  using InnerState = OggStreamDecoderState;
  using ReadStatus = OggSeekableStreamDecoderReadStatus;
  using SeekStatus = OggSeekableStreamDecoderSeekStatus;
  using TellStatus = OggSeekableStreamDecoderTellStatus;
  using LengthStatus = OggSeekableStreamDecoderLengthStatus;
  static constexpr const auto& kStateStrings = OggSeekableStreamDecoderStateString;
  // MEMORY_ALLOCATION_ERROR and OGG_ERROR of the layer below are its own failures to start.
  static constexpr InnerState kInnerReady = OggStreamDecoderState::OK;
  static constexpr bool kEmptyReadEnds = true;
  static constexpr bool kSkipFaultyAtGuess = false;  // probes land where packets begin
  static constexpr bool kBoundaryAfterFrame = true;
  static bool inner_ended(const Inner& inner);
  static StreamDecoderCore* stream_core(Inner& inner);
  static AheadSource* hold_stream(Inner& inner, std::size_t bytes);
};

extern template class SeekableDecoding<OggSeekableStreamTraits>;

class OggSeekableStreamDecoder : public SeekableDecoding<OggSeekableStreamTraits> {
 public:
  // The callbacks (SeekableDecoding): read stores up to buffer.size() bytes of raw Ogg input at
  // the front of buffer and sets `bytes` (buffer.size() on entry) to the number stored, the end
  // being told by the eof callback (a read that stores nothing is taken for the end too); seek
  // moves the input to an absolute byte offset; tell gives the absolute offset of the next byte
  // read would store; length the total length of the input in bytes; eof is true when no more
  // bytes can be read.
  OggSeekableStreamDecoder() = default;
  ~OggSeekableStreamDecoder() = default;

  // ---- settings, only while UNINITIALIZED ----
  // Decode the logical stream with this serial number only, instead of the first one met.
  [[nodiscard]] bool set_serial_number(std::int32_t value);

  // ---- queries ----
  StreamDecoderState get_stream_decoder_state() const { return decoder_->get_inner_decoder_state(); }
  std::int32_t get_serial_number() const { return decoder_->get_serial_number(); }
  // Once the stream has ended: what the input holds beyond it (OggStreamDecoder::get_unread_input).
  [[nodiscard]] bool get_unread_input(UnreadInput& unread) { return decoder_->get_unread_input(unread); }

  // ---- driving ----
  // Positions decoding on `sample`: the frame holding it is delivered to the write callback cut
  // to start there. False with SEEK_ERROR when the sample is not in the stream or the input
  // cannot be repositioned; the decoder stays usable either way.
  // Damage is reported as a plain decode from the start reports it, for the samples the seek
  // delivers: the errors of the frame holding the sample reach the error callback before the
  // frame. When damage (a damaged or missing page) has cost the sample's frame, the errors met
  // where it should be are reported and the seek lands where a plain decode goes on: on the
  // next frame, delivered whole, or at the end of the stream (END_OF_STREAM). Errors met
  // elsewhere while seeking, such as the lost sync of a probe that lands inside a page, go
  // nowhere.
  [[nodiscard]] bool seek_to_sample(std::uint64_t sample);

 private:
  // ogg_seekable_stream_decoder_seek.cpp
  [[nodiscard]] bool search(std::uint64_t target, std::uint64_t stream_length);
  [[nodiscard]] bool probe_at(std::uint64_t position, bool& found);
  [[nodiscard]] bool probe(bool& found);
  [[nodiscard]] bool decode_on_to_target();
  [[nodiscard]] bool end_without_target();
};

}  // namespace velk
