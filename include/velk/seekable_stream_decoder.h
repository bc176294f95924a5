// SeekableStreamDecoder: a StreamDecoder over input that can be repositioned. It checks the
// decoded audio against the MD5 signature in STREAMINFO and can position decoding on any
// sample: seek_to_sample() delivers the frame that holds the sample, cut so that it starts
// exactly there, and decoding goes on after it.
//
// Usage: set the eight callbacks (and md5 checking and the metadata filter), init(), then the
// decode operations and seek_to_sample() in any order, and finish(), whose result is false
// exactly when MD5 checking was on to the end and the signature disagreed. Checking is off
// after any seek or flush() until reset(), and for a stream whose stored signature is all zero.
// Setters and filter operations succeed only while UNINITIALIZED; finish() restores defaults.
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
#include "velk/seekable_decoding.h"
#include "velk/stream_decoder.h"
#include "velk/unread_input.h"

namespace velk {

enum class SeekableStreamDecoderState : unsigned {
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
inline constexpr std::array<const char*, 10> SeekableStreamDecoderStateString = {
    "VELK__SEEKABLE_STREAM_DECODER_OK",
    "VELK__SEEKABLE_STREAM_DECODER_SEEKING",
    "VELK__SEEKABLE_STREAM_DECODER_END_OF_STREAM",
    "VELK__SEEKABLE_STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_STREAM_DECODER_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_READ_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_SEEK_ERROR",
    "VELK__SEEKABLE_STREAM_DECODER_ALREADY_INITIALIZED",
    "VELK__SEEKABLE_STREAM_DECODER_INVALID_CALLBACK",
    "VELK__SEEKABLE_STREAM_DECODER_UNINITIALIZED",
};

enum class SeekableStreamDecoderReadStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderReadStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_READ_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_READ_STATUS_ERROR",
};

enum class SeekableStreamDecoderSeekStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderSeekStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_ERROR",
};

enum class SeekableStreamDecoderTellStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderTellStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_ERROR",
};

enum class SeekableStreamDecoderLengthStatus : unsigned { OK = 0, ERROR = 1 };
inline constexpr std::array<const char*, 2> SeekableStreamDecoderLengthStatusString = {
    "VELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_OK",
    "VELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_ERROR",
};

class StreamDecoderCore;

// The native stream's own bytes, decoded by the stream decoder's core.
struct SeekableStreamTraits {
  using State = SeekableStreamDecoderState;
  using Inner = StreamDecoderCore;
  using InnerState = StreamDecoderState;
  using ReadStatus = SeekableStreamDecoderReadStatus;
  using SeekStatus = SeekableStreamDecoderSeekStatus;
  using TellStatus = SeekableStreamDecoderTellStatus;
  using LengthStatus = SeekableStreamDecoderLengthStatus;
  static constexpr const auto& kStateStrings = SeekableStreamDecoderStateString;
  static constexpr InnerState kInnerReady = StreamDecoderState::SEARCH_FOR_METADATA;
  static constexpr bool kEmptyReadEnds = false;
  static constexpr bool kSkipFaultyAtGuess = true;
  static constexpr bool kBoundaryAfterFrame = false;
  static bool inner_ended(const Inner& inner);
  static StreamDecoderCore* stream_core(Inner& inner) { return &inner; }
  static AheadSource* hold_stream(Inner&, std::size_t) { return nullptr; }  // the input's own bytes
};

extern template class SeekableDecoding<SeekableStreamTraits>;

class SeekableStreamDecoder : public SeekableDecoding<SeekableStreamTraits> {
 public:
  // The callbacks (SeekableDecoding): read stores up to buffer.size() bytes at the front of
  // buffer and sets `bytes` (buffer.size() on entry) to the number stored, 0 bytes with OK being
  // fine at the end, which the eof callback tells; seek moves the input to an absolute byte
  // offset; tell gives the absolute offset of the next byte read would store; length the total
  // length of the input in bytes; eof is true when no more bytes can be read.
  SeekableStreamDecoder() = default;
  ~SeekableStreamDecoder() = default;

  // ---- queries ----
  // The input offset of the next stream byte the decoder will consume; false when the tell
  // callback fails.
  bool get_stream_position(std::uint64_t& offset) const;
  // Once the stream has ended at its last frame: what the input holds after it. Reads on
  // through the callbacks (input of a known length is measured, and only its first and last
  // bytes read), so nothing but finish() may follow. False before the end, and when the
  // input cannot be read.
  [[nodiscard]] bool get_unread_input(UnreadInput& unread);

  // ---- driving ----
  // Positions decoding on `sample`: the frame holding it is delivered to the write callback cut
  // to start there. False with SEEK_ERROR when the sample is not in the stream or the input
  // cannot be repositioned; the decoder stays usable either way.
  // Damage is reported as a plain decode from the start reports it, for the samples the seek
  // delivers: the errors of the frame holding the sample reach the error callback before the
  // frame (which a CRC-16 mismatch delivers silent). When damage has cost the sample's frame,
  // the errors met where it should be are reported and the seek lands where a plain decode
  // goes on: on the next frame, delivered whole, or at the end of the stream (END_OF_STREAM).
  // Errors met elsewhere while seeking, such as the lost sync of a probe that lands inside a
  // frame, go nowhere.
  [[nodiscard]] bool seek_to_sample(std::uint64_t sample);

 private:
  // seekable_stream_decoder_seek.cpp
  [[nodiscard]] bool search(std::uint64_t target, std::uint64_t stream_length);
  [[nodiscard]] bool probe(bool& found);
  // The seek points around a target: the last one at or before it, the first one after.
  struct SeekPointsAround {
    const SeekPoint* below = nullptr;
    const SeekPoint* above = nullptr;
  };
  SeekPointsAround seek_points_around(std::uint64_t target, std::int64_t first_frame_offset,
                                      std::int64_t stream_length) const;
  [[nodiscard]] bool point_lands_on_its_frame(const SeekPoint& point, std::int64_t first_frame_offset, bool& lands);
  std::int64_t first_estimate(std::uint64_t target, const SeekPointsAround& points, std::int64_t first_frame_offset,
                              std::int64_t stream_length, std::int64_t& lower, std::int64_t& upper,
                              std::int64_t& known_upper, std::uint32_t frame_estimate, bool& seek_first);
};

}  // namespace velk
