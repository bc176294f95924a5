// seek_to_sample: the metadata is read again from the start, a first probe position is
// estimated from the seek table or by interpolation over the stream, and probes follow until
// the frame holding the target is decoded. A probe decodes the first frame at or after its
// position: a frame past the target steps back (twice as far when the step met the same frame
// again), a frame before it decodes on. Each probe starts from a clean decoder and must narrow
// the range the target frame can start in; one that cannot ends the seek, so no stream, however
// damaged or misdescribed, keeps a seek going for ever.
//
// A probe at a guessed position lands inside a frame, where the audio data can hold any number
// of sync patterns: headers that pass their CRC-8 by chance and then name reserved codes, or
// whole false frames. There, whatever is not a frame passing all its checks is passed over.
// From where a frame begins, the probe meets what a plain decode meets, damage included.
#include <array>
#include <cmath>
#include <cstdint>

#include "velk/seekable_stream_decoder.h"

#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {
constexpr std::uint64_t kNoFrame = ~std::uint64_t{0};  // the first sample of "no frame found"
constexpr std::int64_t kUnbounded = INT64_MAX;
// Offsets are held below 2^62 so that sums of two of them cannot overflow.
constexpr std::uint64_t kLargestOffset = std::uint64_t{1} << 62;
constexpr std::uint32_t kFrameHeaderAllowance = 64;  // bytes added to an uncompressed frame size
constexpr std::uint32_t kEndAllowance = 130;         // bytes kept clear of the end for a last frame
constexpr std::uint32_t kLargestBlocksize = 65535;
constexpr std::uint32_t kUnknownBlocksize = 4608;

std::int64_t to_offset(std::uint64_t value) {
  return static_cast<std::int64_t>(value < kLargestOffset ? value : kLargestOffset);
}

// An uncompressed frame of `blocksize` samples with room for its header, in 32-bit arithmetic.
std::uint32_t frame_bytes_estimate(std::uint32_t blocksize, std::uint32_t channels, std::uint32_t bits) {
  return blocksize * channels * bits / 8 + kFrameHeaderAllowance;
}

// trunc(part / whole * span) in double precision, kept within the offset range.
std::int64_t interpolate(std::int64_t part, std::int64_t whole, std::int64_t span) {
  const double value = std::trunc(static_cast<double>(part) / static_cast<double>(whole) * static_cast<double>(span));
  constexpr auto kLimit = static_cast<double>(kLargestOffset);
  if (!(value > -kLimit)) return -static_cast<std::int64_t>(kLargestOffset);
  if (!(value < kLimit)) return static_cast<std::int64_t>(kLargestOffset);
  return static_cast<std::int64_t>(value);
}
}  // namespace

bool SeekableStreamDecoder::seek_to_sample(std::uint64_t sample) {
  std::uint64_t length = 0;
  return begin_seek(sample, length) && search(sample, length);
}

// Placeholders and points that lie outside the stream are passed over.
SeekableStreamDecoder::SeekPointsAround SeekableStreamDecoder::seek_points_around(std::uint64_t target,
                                                                                  std::int64_t first_frame_offset,
                                                                                  std::int64_t stream_length) const {
  SeekPointsAround around;
  if (!seek_table_) return around;
  const std::int64_t frames_length = stream_length - first_frame_offset;
  for (const SeekPoint& point : seek_table_->points) {
    if (point.sample_number == kSeekPointPlaceholder) continue;
    if (frames_length <= 0 || point.stream_offset >= static_cast<std::uint64_t>(frames_length)) continue;
    if (point.sample_number <= target)
      around.below = &point;
    else if (!around.above)
      around.above = &point;
  }
  if (around.below && around.above && around.below->stream_offset >= around.above->stream_offset)
    around = {};  // contradictory
  return around;
}

// Whether a frame with the point's sample number starts exactly at the point's offset: the
// first frame found from there, with no byte passed over on the way. A table that says
// otherwise was written wrong or damaged, and the search goes by the stream alone.
bool SeekableStreamDecoder::point_lands_on_its_frame(const SeekPoint& point, std::int64_t first_frame_offset,
                                                     bool& lands) {
  const std::int64_t pos = first_frame_offset + static_cast<std::int64_t>(point.stream_offset);
  if (seek_callback_(static_cast<std::uint64_t>(pos)) != SeekableStreamDecoderSeekStatus::OK)
    return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
  if (!decoder_->flush_for_new_position()) return fail_seek(SeekableStreamDecoderState::STREAM_DECODER_ERROR);
  // As at a guess: what lies there may be no frame at all.
  from_boundary_ = false;
  bool found = false;
  if (!probe(found)) return false;
  lands = found && seek_errors_.empty() && last_frame_.number == point.sample_number;
  return true;
}

std::int64_t SeekableStreamDecoder::first_estimate(std::uint64_t target, const SeekPointsAround& points,
                                                   std::int64_t first_frame_offset, std::int64_t stream_length,
                                                   std::int64_t& lower, std::int64_t& upper, std::int64_t& known_upper,
                                                   std::uint32_t frame_estimate, bool& seek_first) {
  const SeekPoint* below = points.below;
  const SeekPoint* above = points.above;
  if (below) lower = first_frame_offset + static_cast<std::int64_t>(below->stream_offset);
  if (above) known_upper = upper = first_frame_offset + static_cast<std::int64_t>(above->stream_offset);

  std::int64_t pos = -1;
  if (below) {
    if (target - below->sample_number < std::uint64_t{4} * below->frame_samples) {
      pos = lower;
    } else if (above) {
      const std::int64_t room = upper > lower ? upper - lower - 1 : 0;
      pos = lower +
            interpolate(static_cast<std::int64_t>(target - below->sample_number),
                        static_cast<std::int64_t>(above->sample_number - below->sample_number), room - 1) -
            frame_estimate;
    }
  }
  const std::uint64_t total = stream_info_.total_samples;
  if (pos < 0 && total > 0)
    pos = first_frame_offset +
          interpolate(static_cast<std::int64_t>(target), static_cast<std::int64_t>(total),
                      stream_length - first_frame_offset) -
          frame_estimate;
  seek_first = true;
  if (pos < 0) {
    // Nothing to go by: decode on from the first frame, where the decoder stands.
    pos = first_frame_offset;
    seek_first = false;
  }
  if (pos >= upper) {
    pos = upper - 1;
    seek_first = true;
  }
  if (pos < lower) {  // last, so that the lower bound wins
    pos = lower;
    seek_first = true;
  }
  return pos;
}

bool SeekableStreamDecoder::search(std::uint64_t target, std::uint64_t stream_length) {
  const std::uint32_t channels = decoder_->get_channels();
  const std::uint32_t bits = decoder_->get_bits_per_sample();
  const StreamInfo& info = stream_info_;
  std::uint32_t frame_estimate = 0;
  if (info.max_framesize > 0)
    frame_estimate = info.max_framesize;
  else if (info.min_blocksize == info.max_blocksize && info.min_blocksize != 0)
    frame_estimate = frame_bytes_estimate(info.min_blocksize, channels, bits);
  else
    frame_estimate = frame_bytes_estimate(kUnknownBlocksize, channels, bits);

  std::uint64_t first_frame = 0;
  if (!get_stream_position(first_frame)) return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
  const std::int64_t first_frame_offset = to_offset(first_frame);
  const std::int64_t length = to_offset(stream_length);
  const std::uint32_t end_allowance = info.max_framesize > 0 ? info.max_framesize + kEndAllowance
                                                             : channels * bits * kLargestBlocksize / 8 + kEndAllowance;
  // The target frame starts at or after `lower`; probes at or after `known_upper` found only
  // frames past the target (or none). A seek point after the target is such a bound too.
  std::int64_t lower = first_frame_offset;
  std::int64_t upper = length - end_allowance;
  std::int64_t known_upper = kUnbounded;
  target_sample_ = target;
  std::uint64_t previous_sample = kNoFrame;
  std::int64_t previous_pos = -1;

  // The points go first to where they say. The one below comes first when its frame should
  // hold the target, and is then likely the only one looked at; otherwise last, so that the
  // decoder stands after its frame.
  SeekPointsAround points = seek_points_around(target, first_frame_offset, length);
  const bool in_frame_below = points.below && target - points.below->sample_number < points.below->frame_samples;
  const std::array<const SeekPoint*, 2> order =
      in_frame_below ? std::array{points.below, points.above} : std::array{points.above, points.below};
  bool lands = true;
  for (const SeekPoint* point : order) {
    if (point == nullptr || !lands) continue;
    if (!point_lands_on_its_frame(*point, first_frame_offset, lands)) return false;
    if (target_delivered_) return true;
  }
  const bool checked = points.above || points.below;
  if (!lands) points = {};
  bool seek = true;
  std::int64_t pos =
      first_estimate(target, points, first_frame_offset, length, lower, upper, known_upper, frame_estimate, seek);
  if (checked) {
    seek = true;  // the decoder no longer stands at the first frame
    if (points.below && pos == lower && (order[1] == points.below || !points.above)) {
      // It has just taken the frame there, which ends before the target: on from its end.
      std::uint64_t frame_end = 0;
      if (!get_stream_position(frame_end)) return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
      previous_pos = pos;
      previous_sample = points.below->sample_number;
      lower = pos = to_offset(frame_end);
      seek = false;
    }
  }
  for (;;) {
    if (seek) {
      if (seek_callback_(static_cast<std::uint64_t>(pos)) != SeekableStreamDecoderSeekStatus::OK)
        return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
      if (!decoder_->flush_for_new_position()) return fail_seek(SeekableStreamDecoderState::STREAM_DECODER_ERROR);
    }
    // `lower` is always where a frame begins: the first frame, a seek point or the end of a
    // frame taken.
    from_boundary_ = pos == lower;
    bool found = false;
    if (!probe(found)) return false;
    if (target_delivered_) return true;
    if (from_boundary_ && !(found && last_frame_.number < target)) {
      // Decoding on from the last frame before the target found nothing holding it. When
      // damage was met on the way, the target was lost to it, and with a known total the
      // stream has simply ended after it: the seek ends there, as a plain decode does.
      if (!found && !seek_errors_.empty() && stream_info_.total_samples > 0) {
        report_seek_errors(0);
        state_ = SeekableStreamDecoderState::END_OF_STREAM;
        return true;
      }
      return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
    }

    const std::uint64_t first = found ? last_frame_.number : kNoFrame;
    if (first < target) {
      // The frame ends before the target: decode on from its end.
      std::uint64_t frame_end = 0;
      if (!get_stream_position(frame_end)) return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
      const std::int64_t end = to_offset(frame_end);
      if (end <= lower) return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
      lower = end;
      previous_pos = pos;
      pos = end;
      seek = false;
    } else {
      // The frame found starts past the target, or nothing was found: step back.
      if (pos >= known_upper) return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
      known_upper = pos;
      if (first == previous_sample && pos < previous_pos) {
        pos -= previous_pos - pos;  // the last step back was too short
      } else {
        previous_pos = pos;
        // One frame like the one found; its own format, as the decoder may not have had one
        // when the search began.
        if (found)
          frame_estimate =
              frame_bytes_estimate(last_frame_.blocksize, last_frame_.channels, last_frame_.bits_per_sample);
        pos -= frame_estimate;
      }
      if (pos < lower) pos = lower;
      seek = true;
    }
    previous_sample = first;
  }
}

// Decodes on to the first frame the search can go by, or to the end of the input. Every step
// consumes input, so a probe ends, however many sync patterns the audio data holds.
bool SeekableStreamDecoder::probe(bool& found) {
  frame_in_probe_ = false;
  seek_errors_.clear();
  for (;;) {
    const bool ok = decoder_->decode_next();
    if (state_ == SeekableStreamDecoderState::READ_ERROR) return false;
    if (seek_errors_lost_) return fail_seek(SeekableStreamDecoderState::MEMORY_ALLOCATION_ERROR);
    if (target_delivered_ && !ok)  // the client refused the target frame
      return fail_seek(SeekableStreamDecoderState::STREAM_DECODER_ERROR);
    const StreamDecoderState inner = decoder_->get_state();
    if (ok && !frame_in_probe_ && inner == StreamDecoderState::SEARCH_FOR_FRAME_SYNC) {
      decoder_->forget_samples_decoded();  // a frame passed over; its number counts for nothing
      continue;
    }
    // The end of the input, even in the middle of what looked like a frame, means that
    // nothing starts at or after the probe position.
    if (ok || inner == StreamDecoderState::END_OF_STREAM) {
      found = frame_in_probe_;
      return true;
    }
    if (inner == StreamDecoderState::MEMORY_ALLOCATION_ERROR)
      return fail_seek(SeekableStreamDecoderState::STREAM_DECODER_ERROR);
    if (from_boundary_) {
      // A reserved code where a frame begins stops a plain decode too, after the same errors.
      report_seek_errors(0);
      return fail_seek(SeekableStreamDecoderState::STREAM_DECODER_ERROR);
    }
    // A false sync whose header passed its CRC-8 and named a reserved code: the search goes on
    // past it, over the bytes already read.
    if (!decoder_->resume_after_unparseable()) return fail_seek(SeekableStreamDecoderState::SEEK_ERROR);
  }
}

}  // namespace velk
