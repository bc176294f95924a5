// seek_to_sample over Ogg input: the metadata is read again from the start, then probes search
// over byte positions. A probe moves the input, starts the decoder afresh there and decodes the
// first frame whose packet begins on a page at or after the position; since that frame only
// moves forward as the position does, the lower bound (a position whose frame lies at or before
// the target) and the upper bound (one whose frame lies past it, or that finds none) close in on
// the target's frame. Every probe lies strictly between the bounds and replaces one of them, so
// the bounds only move inwards; once they are close, or a probe lands a little before the
// target, decoding goes on forward from there to the target, which ends at the target or past
// it. No input, however damaged or misdescribed, keeps a seek going for ever.
//
// Probes begin where packets begin, so every frame they meet is a frame of the stream. What
// decoding on from a frame meets (gaps between pages, damaged frames) is what a plain decode
// meets there; what a probe meets before its first frame is only its landing inside a page.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "velk/ogg_seekable_stream_decoder.h"

namespace velk {

namespace {

using State = OggSeekableStreamDecoderState;

// Bounds this close are not worth probing between: decoding on from the lower one costs about
// what a probe costs.
constexpr std::uint64_t kScanSpan = 64 * 1024;
// A probe whose frame starts at most this far before the target (twice the largest block)
// decodes on forward instead of probing again.
constexpr std::uint64_t kForwardSamples = 131070;
// While the sample total is known, the first probes are placed in proportion to the samples.
constexpr unsigned kProportionalProbes = 2;
constexpr int kFrameAttempts = 10;

// trunc(part / whole * span) in double precision, within [0, span].
std::uint64_t interpolate(std::uint64_t part, std::uint64_t whole, std::uint64_t span) {
  const double value = std::trunc(static_cast<double>(part) / static_cast<double>(whole) * static_cast<double>(span));
  if (!(value > 0)) return 0;
  if (!(value < static_cast<double>(span))) return span;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

bool OggSeekableStreamDecoder::seek_to_sample(std::uint64_t sample) {
  std::uint64_t length = 0;
  return begin_seek(sample, length) && search(sample, length);
}

bool OggSeekableStreamDecoder::search(std::uint64_t target, std::uint64_t stream_length) {
  const std::uint64_t total = stream_info_.total_samples;
  std::uint64_t lower = 0;
  std::uint64_t upper = stream_length;
  std::uint64_t lower_sample = 0;
  std::uint64_t upper_sample = total > 0 ? total : UINT64_MAX;  // always past the target
  unsigned proportional = total > 0 ? kProportionalProbes : 0;
  target_sample_ = target;

  for (;;) {
    bool found = false;
    if (upper - lower <= kScanSpan) {
      // The target's frame is among those that follow the lower bound's.
      if (!probe_at(lower, found)) return false;
      if (target_delivered_) return true;
      if (!found || last_frame_.number > target) return end_without_target();
      return decode_on_to_target();
    }
    std::uint64_t position = lower + (upper - lower) / 2;
    if (proportional > 0) {
      --proportional;
      position = lower + interpolate(target - lower_sample, upper_sample - lower_sample, upper - lower);
    }
    position = std::clamp(position, lower + 1, upper - 1);  // strictly inside, so a bound moves
    if (!probe_at(position, found)) return false;
    if (target_delivered_) return true;
    if (!found || last_frame_.number > target) {
      upper = position;
      if (found) upper_sample = std::min(upper_sample, last_frame_.number);
    } else {
      lower = position;
      lower_sample = last_frame_.number;
      if (target - lower_sample <= kForwardSamples) return decode_on_to_target();
    }
  }
}

bool OggSeekableStreamDecoder::probe_at(std::uint64_t position, bool& found) {
  if (seek_callback_(position) != OggSeekableStreamDecoderSeekStatus::OK) return fail_seek(State::SEEK_ERROR);
  if (!decoder_->flush_for_new_position()) return fail_seek(State::STREAM_DECODER_ERROR);
  seek_errors_.clear();
  from_boundary_ = position == 0;
  return probe(found);
}

// Frames in stream order from where the decoder stands, until the one holding the target; a
// frame past it, or the end, means that the target is not there (the write bridge has already
// landed on a frame that follows a target lost to damage).
bool OggSeekableStreamDecoder::decode_on_to_target() {
  for (;;) {
    bool found = false;
    if (!probe(found)) return false;
    if (target_delivered_) return true;
    if (!found || last_frame_.number > target_sample_) return end_without_target();
  }
}

// Decoding on found nothing holding the target. When damage was met on the way, the target was
// lost to it, and with a known total the stream has simply ended after it: the seek ends there,
// as a plain decode does.
bool OggSeekableStreamDecoder::end_without_target() {
  if (from_boundary_ && !seek_errors_.empty() && stream_info_.total_samples > 0 &&
      decoder_->get_inner_decoder_state() == StreamDecoderState::END_OF_STREAM) {
    report_seek_errors(0);
    state_ = State::END_OF_STREAM;
    return true;
  }
  return fail_seek(State::SEEK_ERROR);
}

// Up to kFrameAttempts tries at one frame: a false sync whose header looked like a reserved
// code makes the stream decoder give up on the stream, and the search goes on past it.
bool OggSeekableStreamDecoder::probe(bool& found) {
  frame_in_probe_ = false;
  for (int attempt = 0; attempt < kFrameAttempts; ++attempt) {
    const bool ok = decoder_->decode_next();
    if (state_ == State::READ_ERROR) return false;
    if (seek_errors_lost_) return fail_seek(State::MEMORY_ALLOCATION_ERROR);
    if (target_delivered_ && !ok)  // the client refused the target frame
      return fail_seek(State::STREAM_DECODER_ERROR);
    const StreamDecoderState inner = decoder_->get_inner_decoder_state();
    // The end of the input, even in the middle of what looked like a frame, means that
    // nothing starts at or after the probe position.
    if (ok || inner == StreamDecoderState::END_OF_STREAM) {
      found = frame_in_probe_;
      return true;
    }
    if (inner == StreamDecoderState::MEMORY_ALLOCATION_ERROR ||
        decoder_->get_state() == OggStreamDecoderState::MEMORY_ALLOCATION_ERROR ||
        decoder_->get_state() == OggStreamDecoderState::READ_ERROR)
      return fail_seek(State::STREAM_DECODER_ERROR);
    if (from_boundary_) {
      // A reserved code where a frame begins stops a plain decode too, after the same errors.
      report_seek_errors(0);
      return fail_seek(State::STREAM_DECODER_ERROR);
    }
    if (!decoder_->resume_after_unparseable()) break;
  }
  return fail_seek(State::SEEK_ERROR);
}

}  // namespace velk
