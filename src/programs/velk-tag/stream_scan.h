// Decoding a file's audio for what velk-tag cannot read from its metadata: where each frame
// starts, for seek points, and the samples, for a ReplayGain measurement.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/format.h"

namespace velk {
class ReplayGain;
}  // namespace velk

namespace velk::tag {

// One frame: its first sample, its offset from the first frame's first byte (as seek points
// hold it) and its length in samples.
struct FrameSpan {
  std::uint64_t first_sample = 0;
  std::uint64_t offset = 0;
  std::uint32_t samples = 0;
};

struct StreamScan {
  std::vector<FrameSpan> frames;  // in stream order
  std::uint64_t total_samples = 0;
};

// Decodes the stream of `path` (its STREAMINFO `info`) to the end, with its MD5 signature
// checked: lists its frames and, with `gain` (a title begun), measures its samples. Every
// frame must decode cleanly and fit STREAMINFO's format. None after printing why, under `name`.
[[nodiscard]] std::optional<StreamScan> scan_stream(const std::string& path, std::string_view name,
                                                    const StreamInfo& info, ReplayGain* gain);

// The seek point of the frame that holds each target of `targets` (a seek table template:
// sample numbers or placeholders): the frame's first sample, offset and length. A target past
// the last sample names no frame and is dropped; placeholders stay.
[[nodiscard]] SeekTable resolve_seek_points(const SeekTable& targets, std::span<const FrameSpan> frames);

}  // namespace velk::tag
