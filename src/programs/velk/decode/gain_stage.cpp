/*
 * Scales decoded samples by the ReplayGain stored in the stream and packs them as output bytes.
 * take_tags prepares the dither state and the scale and then sets active_; convert refuses to work
 * until that is done. metadata_done closes the search for tags, so it belongs after the last
 * metadata block and before the frames.
 */
#include "decode/gain_stage.h"

#include <array>

#include "common/console.h"
#include "velk/replaygain.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

namespace {

// Indexed by limit_mode: 0 is "no", 1 "peak", 2 "hard".
constexpr std::array<const char*, 3> kLimitingNames = {"no", "peak", "hard"};
constexpr unsigned kPeakLimit = 1;  // the scale is lowered so that the stored peak cannot clip
constexpr unsigned kHardLimit = 2;  // the soft limiter bends what would clip

const char* which_gain(bool album) { return album ? "album" : "track"; }

}  // namespace

// Reads spec_ unchecked; both callers have made sure that it is set.
void GainStage::warn_missing(std::string_view base_name) const {
  file_message(MessageKind::WARNING, base_name, ": can't get %s ReplayGain tag\n", which_gain(spec_->album_gain));
}

void GainStage::take_tags(const StreamMetadata& block, std::string_view base_name, unsigned bits_per_sample) {
  if (!spec_ || tags_seen_ || block.type != MetadataType::VORBIS_COMMENT) return;
  // Set before the tags are read, so a block without usable gain is warned about here and not
  // again by metadata_done.
  tags_seen_ = true;
  double gain = 0.0;
  double peak = 0.0;
  if (!replaygain_read_gain(block, spec_->album_gain, gain, peak)) {
    warn_missing(base_name);
    return;
  }
  // The gain stage writes 8, 16 or 24 bits; a width between them is written as it is.
  if (!dither_.init(bits_per_sample, spec_->shaping_level)) {
    file_message(MessageKind::WARNING, base_name,
                 ": can't apply ReplayGain to %u-bit samples; writing them unchanged\n", bits_per_sample);
    return;
  }
  // Peak limiting is settled here, once, in the scale itself; hard limiting is left to convert,
  // which asks apply_gain for it on each call.
  scale_ = replaygain_scale_factor(peak, gain, spec_->preamp_db, spec_->limit_mode == kPeakLimit);
  active_ = true;
  const unsigned limiting = spec_->limit_mode < kLimitingNames.size() ? spec_->limit_mode : kHardLimit;
  file_message(MessageKind::INFO, base_name,
               ": applying %s ReplayGain (gain=%0.2fdB+preamp=%0.1fdB, %s noise shaping, %s limiting) to output\n",
               which_gain(spec_->album_gain), gain, spec_->preamp_db, name_of(NoiseShapingString, dither_.shaping()),
               kLimitingNames[limiting]);
  file_message(MessageKind::WARNING, base_name, ": applying ReplayGain is not lossless\n");
}

void GainStage::metadata_done(std::string_view base_name) {
  if (spec_ && !tags_seen_) {
    tags_seen_ = true;
    warn_missing(base_name);
  }
}

bool GainStage::convert(const OutputFormat& format, std::span<const std::int32_t* const> channels, std::size_t samples,
                        std::span<std::uint8_t> out) {
  // Surplus channels are accepted and cut off by first() below; too few are refused, since first()
  // needs at least format.channels of them.
  if (!active_ || channels.size() < format.channels) return false;
  const bool dither = spec_->shaping_level != 0;
  // dither_ carries its state from one call to the next, so frames must be converted in stream
  // order.
  const std::optional<std::size_t> written = apply_gain(
      out, !format.big_endian, format.unsigned_samples, channels.first(format.channels), samples,
      format.bits_per_sample, format.bits_per_sample, scale_, spec_->limit_mode == kHardLimit, dither, dither_);
  return written.has_value();
}

}  // namespace velk::decode
