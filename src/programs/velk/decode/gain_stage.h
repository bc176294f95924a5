// Stored ReplayGain applied to a decode: the stream's VORBIS_COMMENT block switches the stage on
// with the gain and peak it holds, and from then on every frame is scaled, limited, dithered
// and packed by it in place of the plain packing. One per decode, so that the dither histories
// and the random generator run through the file and no further.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "decode/pcm_output.h"
#include "common/options.h"
#include "velk/format.h"
#include "velk/replaygain_synthesis.h"

namespace velk::decode {

class GainStage {
 public:
  explicit GainStage(const std::optional<program::DecodeGainSpec>& spec) : spec_(spec) {}

  bool requested() const { return spec_.has_value(); }
  bool active() const { return active_; }

  // The stream's first VORBIS_COMMENT block, once STREAMINFO gave the width: reads the album
  // or track gain and peak and, when they are there, switches the stage on with the INFO and
  // WARNING lines; otherwise warns that the tag cannot be had. Later blocks change nothing.
  void take_tags(const StreamMetadata& block, std::string_view base_name, unsigned bits_per_sample);
  // After the metadata: a stream without any VORBIS_COMMENT block has no tag either.
  void metadata_done(std::string_view base_name);

  // Converts `samples` samples of the format's channels into the front of `out`, which holds
  // at least that many interleaved samples. False when the stage cannot (the width or the
  // channel count is not one it was prepared for).
  [[nodiscard]] bool convert(const OutputFormat& format, std::span<const std::int32_t* const> channels,
                             std::size_t samples, std::span<std::uint8_t> out);

 private:
  void warn_missing(std::string_view base_name) const;

  std::optional<program::DecodeGainSpec> spec_;  // none: not asked for
  bool tags_seen_ = false;
  bool active_ = false;
  double scale_ = 1.0;
  DitherState dither_;
};

}  // namespace velk::decode
