/*
 * Decodes a whole stream to learn where its frames lie, and maps seek targets onto those frames.
 * scan_stream chooses the native or the Ogg decoder, set_up ties its callbacks to one ScanState,
 * and decode_frames drives it to the end while on_frame records a span per frame and feeds the
 * optional gain analysis. Callbacks only note a problem in the state; decode_frames reports it
 * afterwards, and a scan is returned only if the entire stream decoded and finish() succeeded.
 * resolve_seek_points then works on the spans alone.
 */
#include "tag/stream_scan.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "common/console.h"
#include "common/replaygain_messages.h"
#include "common/stream_transport.h"
#include "velk/file_decoder.h"
#include "velk/metadata_chain.h"
#include "velk/ogg_file_decoder.h"
#include "velk/ogg_metadata.h"
#include "velk/replaygain.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

namespace {

// What the callbacks saw; the first problem ends the decode.
struct ScanState {
  // A reference, so the caller's STREAMINFO must outlive the scan.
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
  // The span takes the running total before this frame is added: blocks of 4096, 4096 and 1000
  // samples start at 0, 4096 and 8192, and the total ends at 9192.
  state.scan.frames.push_back(FrameSpan{state.scan.total_samples, state.frame_start, header.blocksize});
  state.scan.total_samples += header.blocksize;
  // A failed analysis does not stop the scan: later frames are still analyzed, and the warning is
  // printed once.
  if (state.gain != nullptr &&
      !state.gain->analyze(channels, header.channels == 2, header.bits_per_sample, header.blocksize) &&
      !state.gain_warned) {
    state.gain_warned = true;
    program::warn_replaygain_analysis_failed(name);
  }
  return StreamDecoderWriteStatus::CONTINUE;
}

// Prints what was being done, the system's reason if there is one, and the decoder's state on a
// line of its own.
template <typename Decoder>
void report_decoder(std::string_view name, const char* what, const Decoder& decoder) {
  // A read that failed says why, as the system gives it.
  const char* reason = decoder.get_system_error_string();
  file_message(MessageKind::ERROR, name, " %s%s%s\n", what, *reason != '\0' ? ": " : "", reason);
  program::file_state_line(name, decoder.get_state_string());
}

// Where each frame begins: the native decoder tells it frame by frame; in Ogg the pages tell
// it (frame_offsets), in the order the frames were decoded.
template <typename Decoder, typename EndState>
std::optional<StreamScan> decode_frames(Decoder& decoder, ScanState& state, std::string_view name, EndState end,
                                        const std::vector<std::uint64_t>* frame_offsets) {
  if (decoder.init() != EndState::OK || !decoder.decode_metadata()) {
    report_decoder(name, "opening the stream to decode it", decoder);
    return std::nullopt;
  }
  std::uint64_t first = 0;
  std::uint64_t position = 0;
  bool positioned = true;
  // After the metadata the native decoder stands at the first frame, and offsets count from there:
  // with `first` at 8192, a frame at 12000 gets offset 3808. In Ogg both positions stay 0 until
  // the page offsets replace them.
  if constexpr (std::is_same_v<Decoder, FileDecoder>) positioned = decoder.get_stream_position(first);
  position = first;
  while (positioned && !state.damage && state.problem == nullptr && decoder.get_state() != end) {
    // Set before decoding, because on_frame reads it during decode_next().
    state.frame_start = position - first;
    if (!decoder.decode_next()) break;
    if constexpr (std::is_same_v<Decoder, FileDecoder>) {
      // A position before `first` would make the unsigned subtraction above wrap, so it ends the
      // loop as a failure.
      positioned = decoder.get_stream_position(position) && position >= first;
    }
  }
  // The noted problems are looked at before the decoder's state: an aborted decode also stops
  // short of the end, and the general message would hide the real cause.
  if (state.problem != nullptr) {
    file_message(MessageKind::ERROR, name, "%s", state.problem);
    return std::nullopt;
  }
  if (state.damage) {
    file_message(MessageKind::ERROR, name, ", the audio is damaged; velk-tag edits only streams that decode cleanly\n");
    program::file_state_line(name, name_of(StreamDecoderErrorStatusString, *state.damage));
    return std::nullopt;
  }
  if (!positioned || decoder.get_state() != end) {
    report_decoder(name, "while decoding the stream", decoder);
    return std::nullopt;
  }
  // set_up turned MD5 checking on, and its outcome is known only here, after the last frame.
  if (!decoder.finish()) {
    file_message(MessageKind::ERROR, name, ", the decoded audio does not match its MD5 signature\n");
    return std::nullopt;
  }
  if (frame_offsets != nullptr) {
    // Offsets and frames are paired by index, so differing counts would give frames the wrong
    // offsets or run past the list.
    if (frame_offsets->size() != state.scan.frames.size()) {
      file_message(MessageKind::ERROR, name, ", its pages hold other packets than the frames decoded\n");
      return std::nullopt;
    }
    for (std::size_t i = 0; i < frame_offsets->size(); ++i) state.scan.frames[i].offset = (*frame_offsets)[i];
  }
  return std::move(state.scan);
}

// The callbacks hold a reference to `state`, which must therefore outlive the decoding;
// scan_stream declares it before the decoder.
template <typename Decoder>
void set_up(Decoder& decoder, ScanState& state, const std::string& path, std::string_view name) {
  // A new decoder takes every setting; what init() makes of them is checked.
  (void)decoder.set_filename(path);
  (void)decoder.set_md5_check(true);
  (void)decoder.set_metadata_callback([](const StreamMetadata&) {});
  (void)decoder.set_write_callback([&state, name](const Frame& frame, std::span<const std::int32_t* const> channels) {
    return on_frame(state, frame, channels, name);
  });
  (void)decoder.set_error_callback([&state](StreamDecoderErrorStatus status) {
    // The first error is kept, since later ones may merely follow from it.
    if (!state.damage) state.damage = status;
  });
}

}  // namespace

std::optional<StreamScan> scan_stream(const std::string& path, std::string_view name, const StreamInfo& info,
                                      ReplayGain* gain) {
  ScanState state{info, gain, {}, 0, false, nullptr, std::nullopt};
  if (program::stream_transport_of(path) != program::StreamTransport::OGG) {
    FileDecoder decoder;
    set_up(decoder, state, path, name);
    return decode_frames(decoder, state, name, FileDecoderState::END_OF_FILE, nullptr);
  }
  std::vector<std::uint64_t> offsets;
  // The page offsets are collected before decoding, so a file whose pages cannot be read fails
  // without the cost of a full decode.
  if (const MetadataChainStatus status = ogg_frame_offsets(path, offsets); status != MetadataChainStatus::OK) {
    file_message(MessageKind::ERROR, name, " finding its frames in its pages\n");
    program::file_state_line(name, name_of(MetadataChainStatusString, status));
    return std::nullopt;
  }
  OggFileDecoder decoder;
  set_up(decoder, state, path, name);
  return decode_frames(decoder, state, name, OggFileDecoderState::END_OF_FILE, &offsets);
}

// The frames must be in rising order of first sample, as on_frame records them, for the binary
// search to work. Two targets within one frame give the same point twice; add_seek_points leaves
// duplicates to its sort.
SeekTable resolve_seek_points(const SeekTable& targets, std::span<const FrameSpan> frames) {
  SeekTable resolved;
  resolved.points.reserve(targets.points.size());
  for (const SeekPoint& target : targets.points) {
    // Placeholders name no sample, so they skip the search and are kept as they are.
    if (target.sample_number == kSeekPointPlaceholder) {
      resolved.points.push_back(kPlaceholderSeekPoint);
      continue;
    }
    // The last frame that starts at or before the target.
    const auto after =
        std::upper_bound(frames.begin(), frames.end(), target.sample_number,
                         [](std::uint64_t sample, const FrameSpan& frame) { return sample < frame.first_sample; });
    // No frame starts at or before the target, as when there are no frames, so std::prev would
    // have nothing to step back to.
    if (after == frames.begin()) continue;
    const FrameSpan& frame = *std::prev(after);
    // With frames at 0 and 4096 of 4096 samples each, target 5000 is 904 into the second and gives
    // a point at 4096; target 8192 is 4096 into it and is dropped.
    if (target.sample_number - frame.first_sample >= frame.samples) continue;  // past the end
    resolved.points.push_back(SeekPoint{frame.first_sample, frame.offset, frame.samples});
  }
  return resolved;
}

}  // namespace velk::tag
