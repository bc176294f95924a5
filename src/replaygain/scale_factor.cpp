/*
 * Turns decibels into a linear factor, 10^(dB/20), optionally capped at 1/peak: 6 dB gives about
 * 1.995, a peak of 1.25 caps it at 0.8.
 */
#include <cmath>

#include "velk/replaygain.h"

namespace velk {

double replaygain_scale_factor(double peak, double gain, double preamp, bool prevent_clipping) {
  float scale = static_cast<float>(std::pow(10.0, (gain + preamp) * 0.05));
  // A peak of 0 sets no cap, and 1/peak would have no finite value.
  if (prevent_clipping && peak > 0.0) {
    const auto limit = static_cast<float>(1.0 / peak);
    if (limit < scale) scale = limit;
  }
  return static_cast<double>(scale);
}

}  // namespace velk
