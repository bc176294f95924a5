/*
 * Decodes a stream from start to end to learn whether it is intact and where its frames lie, then
 * maps wanted seek targets onto those frames. scan_stream steps the decoder one frame at a time,
 * and the callbacks leave what they see in one ScanState: the frames, the running sample total and
 * the first problem. The frames are returned only when the end was reached without a problem and
 * finish() accepted the signature. resolve_seek_points searches that list by halves, so it must
 * stay in ascending sample order, as on_frame appends it.
 */
#include "tag/stream_scan.h"

#include <algorithm>

#include "program/console.h"
#include "program/replaygain_messages.h"
#include "velk/file_decoder.h"
#include "velk/replaygain.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

namespace {

// What the callbacks saw; the first problem ends the decode.
struct ScanState {
  const StreamInfo& info;
  ReplayGain* gain;
  StreamScan scan;
  std::uint64_t frame_start = 0;  // of the frame being decoded, from the first frame
  bool gain_warned = false;
  const char* problem = nullptr;
  std::optional<StreamDecoderErrorStatus> damage;
};

StreamDecoderWriteStatus on_frame(ScanState& state, const Frame& frame, std::span<const std::int32_t* const> channels,
                                  std::string_view name) {
  const FrameHeader& header = frame.header;
  if (header.channels != state.info.channels || header.bits_per_sample != state.info.bits_per_sample ||
      header.sample_rate != state.info.sample_rate) {
    state.problem = ", a frame's format differs from STREAMINFO's\n";
    return StreamDecoderWriteStatus::ABORT;
  }
  // Added before the total grows, so first_sample counts the samples before this frame: two frames
  // of 4096 start at 0 and 4096.
  state.scan.frames.push_back(FrameSpan{state.scan.total_samples, state.frame_start, header.blocksize});
  state.scan.total_samples += header.blocksize;
  // A failed analysis does not end the scan. The warning flag is tested last, so later frames are
  // still analyzed but the message comes once.
  if (state.gain != nullptr &&
      !state.gain->analyze(channels, header.channels == 2, header.bits_per_sample, header.blocksize) &&
      !state.gain_warned) {
    state.gain_warned = true;
    program::warn_replaygain_analysis_failed(name);
  }
  return StreamDecoderWriteStatus::CONTINUE;
}

void report_decoder(std::string_view name, const char* what, const FileDecoder& decoder) {
  // A read that failed says why, as the system gives it.
  const char* reason = decoder.get_system_error_string();
  file_message(MessageKind::ERROR, name, " %s%s%s\n", what, *reason != '\0' ? ": " : "", reason);
  program::file_state_line(name, decoder.get_state_string());
}

}  // namespace

std::optional<StreamScan> scan_stream(const std::string& path, std::string_view name, const StreamInfo& info,
                                      ReplayGain* gain) {
  // Filled by position: the values must follow the order of the fields.
  ScanState state{info, gain, {}, 0, false, nullptr, std::nullopt};
  FileDecoder decoder;
  // A new decoder takes every setting; what init() makes of them is checked.
  (void)decoder.set_filename(path);
  (void)decoder.set_md5_check(true);
  (void)decoder.set_metadata_callback([](const StreamMetadata&) {});
  (void)decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    return on_frame(state, frame, channels, name);
  });
  (void)decoder.set_error_callback([&](StreamDecoderErrorStatus status) {
    if (!state.damage) state.damage = status;
  });
  if (decoder.init() != FileDecoderState::OK || !decoder.decode_metadata()) {
    report_decoder(name, "opening the stream to decode it", decoder);
    return std::nullopt;
  }
  // Where the first frame begins, after the metadata; frame offsets count from here.
  std::uint64_t first = 0;
  std::uint64_t position = 0;
  bool positioned = decoder.get_stream_position(first);
  position = first;
  while (positioned && !state.damage && state.problem == nullptr &&
         decoder.get_state() != FileDecoderState::END_OF_FILE) {
    // Set before decode_next(), because on_frame reads it during that call.
    state.frame_start = position - first;
    if (!decoder.decode_next()) break;
    // A position before the first frame would make the unsigned offset wrap.
    positioned = decoder.get_stream_position(position) && position >= first;
  }
  // Comes first: on_frame's ABORT also stops the decoder, which would otherwise be reported as a
  // decoder failure.
  if (state.problem != nullptr) {
    file_message(MessageKind::ERROR, name, "%s", state.problem);
    return std::nullopt;
  }
  if (state.damage) {
    file_message(MessageKind::ERROR, name, ", the audio is damaged; velk-tag edits only streams that decode cleanly\n");
    program::file_state_line(name, name_of(StreamDecoderErrorStatusString, *state.damage));
    return std::nullopt;
  }
  // Reached when decoding or finding the position failed with no problem noted by a callback.
  if (!positioned || decoder.get_state() != FileDecoderState::END_OF_FILE) {
    report_decoder(name, "while decoding the stream", decoder);
    return std::nullopt;
  }
  if (!decoder.finish()) {
    file_message(MessageKind::ERROR, name, ", the decoded audio does not match its MD5 signature\n");
    return std::nullopt;
  }
  // A member is not moved on return by itself; without std::move the frame list would be copied.
  return std::move(state.scan);
}

// Placeholders stay, and targets outside the audio are dropped. Two targets within one frame give
// two equal points.
SeekTable resolve_seek_points(const SeekTable& targets, std::span<const FrameSpan> frames) {
  SeekTable resolved;
  resolved.points.reserve(targets.points.size());
  for (const SeekPoint& target : targets.points) {
    if (target.sample_number == kSeekPointPlaceholder) {
      resolved.points.push_back(kPlaceholderSeekPoint);
      continue;
    }
    // The last frame that starts at or before the target.
    const auto after = std::upper_bound(frames.begin(), frames.end(), target.sample_number,
                                        [](std::uint64_t sample, const FrameSpan& frame) { return sample < frame.first_sample; });
    if (after == frames.begin()) continue;
    // With frames at 0, 4096 and 8192, target 5000 finds 8192 as the first later start and so
    // takes the frame at 4096.
    const FrameSpan& frame = *std::prev(after);
    if (target.sample_number - frame.first_sample >= frame.samples) continue;  // past the end
    resolved.points.push_back(SeekPoint{frame.first_sample, frame.offset, frame.samples});
  }
  return resolved;
}

}  // namespace velk::tag
