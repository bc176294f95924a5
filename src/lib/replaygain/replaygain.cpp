// Titles and an album measured from integer samples: the conversion to the analysis' scale,
// the peaks, and which titles count in the album.
#include "velk/replaygain.h"

#include <algorithm>
#include <cmath>

namespace velk {

namespace {

// Integer samples are measured on the 16-bit scale: 8-bit ones multiplied by 256, 24-bit ones
// by 1/256.
double scale_to_16_bits(unsigned bits_per_sample) {
  if (bits_per_sample == 16) return 1.0;
  if (bits_per_sample < 16) return std::ldexp(1.0, static_cast<int>(16 - bits_per_sample));
  return 1.0 / std::ldexp(1.0, static_cast<int>(bits_per_sample - 16));
}

// |sample| without overflow for the most negative value. Returns the larger of it and peak.
std::uint32_t convert(const std::int32_t* samples, std::size_t count, double factor, float* out, std::uint32_t peak) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t s = samples[i];
    const std::uint32_t magnitude = s < 0 ? 0u - static_cast<std::uint32_t>(s) : static_cast<std::uint32_t>(s);
    peak = std::max(peak, magnitude);
    out[i] = static_cast<float>(static_cast<double>(s) * factor);
  }
  return peak;
}

}  // namespace

ReplayGain::ReplayGain() = default;

bool ReplayGain::init(std::uint32_t sample_rate) {
  title_peak_ = 0.0;
  album_peak_ = 0.0;
  title_kept_ = false;
  return analysis_.init(sample_rate);
}

ReplayGainTitleStatus ReplayGain::begin_title(std::uint32_t sample_rate) {
  if (!replaygain_rate_is_valid(sample_rate)) return ReplayGainTitleStatus::INVALID_SAMPLE_RATE;
  if (!title_kept_) {
    // Nothing counts in the album yet, so it may start over at this title's rate.
    return init(sample_rate) ? ReplayGainTitleStatus::OK : ReplayGainTitleStatus::INVALID_SAMPLE_RATE;
  }
  if (sample_rate != analysis_.sample_rate()) return ReplayGainTitleStatus::SAMPLE_RATE_DIFFERS;
  discard_title();
  return ReplayGainTitleStatus::OK;
}

bool ReplayGain::analyze(std::span<const std::int32_t* const> channels, bool stereo, unsigned bits_per_sample,
                         std::size_t samples) {
  if (!analysis_.is_initialized() || bits_per_sample < 1 || bits_per_sample > 32) return false;
  if (channels.size() < (stereo ? 2u : 1u)) return false;
  const double factor = scale_to_16_bits(bits_per_sample);
  std::uint32_t largest = 0;
  for (std::size_t done = 0; done < samples;) {
    const std::size_t piece = std::min(samples - done, kPiece);
    largest = convert(channels[0] + done, piece, factor, left_.data(), largest);
    if (stereo) largest = convert(channels[1] + done, piece, factor, right_.data(), largest);
    const std::span<const float> left(left_.data(), piece);
    const std::span<const float> right(right_.data(), stereo ? piece : 0);
    if (!analysis_.add(left, right, stereo ? 2 : 1)) return false;
    done += piece;
  }
  const double peak = static_cast<double>(largest) / std::ldexp(1.0, static_cast<int>(bits_per_sample - 1));
  title_peak_ = std::max(title_peak_, peak);
  return true;
}

ReplayGainResult ReplayGain::title_result() {
  const ReplayGainResult result{analysis_.title(), static_cast<float>(title_peak_)};
  album_peak_ = std::max(album_peak_, title_peak_);
  title_peak_ = 0.0;
  title_kept_ = title_kept_ || analysis_.is_initialized();
  return result;
}

void ReplayGain::discard_title() {
  analysis_.discard_title();
  title_peak_ = 0.0;
}

ReplayGainResult ReplayGain::album_result() {
  const ReplayGainResult result{analysis_.album(), static_cast<float>(album_peak_)};
  album_peak_ = 0.0;
  return result;
}

}  // namespace velk
