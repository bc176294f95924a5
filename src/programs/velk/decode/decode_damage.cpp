// What a decode passed over: the damage that -F decodes through (frames missing from the
// sample numbering, frames delivered as silence after a CRC mismatch), counted for the
// closing line, and what the input holds after the stream's end, which nothing decodes.
#include <algorithm>

#include "common/console.h"
#include "common/unread_input_text.h"
#include "decode/decode_context.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

namespace {
std::uint64_t frames_in(std::uint64_t samples, std::uint32_t blocksize) {
  return blocksize == 0 ? 1 : (samples + blocksize - 1) / blocksize;
}
}  // namespace

// The frames a gap of lost samples held: exact in a stream of one block size (whose last frame
// alone may be shorter); else counted in the larger block size on either side of the gap.
std::uint64_t DecodeContext::frames_lost(std::uint64_t samples, std::uint32_t blocksize_after) const {
  if (stream_min_blocksize_ == stream_max_blocksize_ && stream_max_blocksize_ > 0)
    return frames_in(samples, stream_max_blocksize_);
  return frames_in(samples, std::max(blocksize_after, last_blocksize_));
}

// Called for every frame delivered: a frame that begins after the one before it ended leaves
// a gap of lost frames.
void DecodeContext::note_frame_damage(const FrameHeader& header) {
  if (header.number > next_sample_) {
    const std::uint64_t gap = header.number - next_sample_;
    lost_samples_ += gap;
    damaged_frames_ += frames_lost(gap, header.blocksize);
  }
  // Only what lies after the skip point counts: on a pipe the frames before it are decoded too.
  const std::uint64_t end = header.number + header.blocksize;
  const auto skip = static_cast<std::uint64_t>(skip_.samples);
  if (silence_pending_ && end > skip) {
    ++damaged_frames_;
    silenced_samples_ += end - std::max(header.number, skip);
  }
  silence_pending_ = false;
  next_sample_ = std::max(next_sample_, end);
  last_blocksize_ = header.blocksize;
}

// The stream ended before the samples it announced, or inside a frame.
void DecodeContext::note_lost_end(bool inside_frame) {
  const std::uint64_t end = static_cast<std::uint64_t>(skip_.samples) + samples_expected_;
  if (samples_expected_ > 0 && next_sample_ < end) {
    const std::uint64_t gap = end - next_sample_;
    lost_samples_ += gap;
    damaged_frames_ += frames_lost(gap, 0);
  } else if (inside_frame) {
    ++damaged_frames_;  // its length is unknown
  }
}

bool DecodeContext::damage_found() const {
  return stream_errors_ || stream_cut_short_ || damaged_frames_ > 0 || lost_samples_ > 0;
}

void DecodeContext::report_damage() const {
  const std::uint64_t samples = lost_samples_ + silenced_samples_;
  file_message(MessageKind::WARNING, base_name_.c_str(),
               ": %llu damaged frame%s; %llu sample%s lost or replaced by silence\n",
               static_cast<unsigned long long>(damaged_frames_), damaged_frames_ == 1 ? "" : "s",
               static_cast<unsigned long long>(samples), samples == 1 ? "" : "s");
}

// Once the stream has ended where it should: anything after it is read too, only to be named.
void DecodeContext::look_past_end() {
  const bool ended = with_decoder(
      [](const auto& decoder) { return decoder.get_stream_decoder_state() == StreamDecoderState::END_OF_STREAM; });
  if (!ended) return;
  unread_unknown_ = !with_decoder([this](auto& decoder) { return decoder.get_unread_input(unread_); });
  report_unread_input();
}

void DecodeContext::report_unread_input() const {
  const char* base = base_name_.c_str();
  if (unread_unknown_) {
    file_message(MessageKind::WARNING, base, ": what follows the end of the stream could not be read\n");
    return;
  }
  for (const std::string& line : program::unread_input_lines(unread_))
    file_message(MessageKind::WARNING, base, ": %s", line.c_str());
}

}  // namespace velk::decode
