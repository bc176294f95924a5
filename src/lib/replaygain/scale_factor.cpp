#include <cmath>
#include <limits>

#include "velk/replaygain.h"

namespace velk {

double replaygain_scale_factor(double peak, double gain, double preamp, bool prevent_clipping) {
  const double linear = std::pow(10.0, (gain + preamp) * 0.05);
  // A preamp so large that the factor leaves the float range makes every sample clip; the
  // conversion of such a value would be undefined.
  constexpr double kLargest = std::numeric_limits<float>::max();
  float scale = linear > kLargest ? std::numeric_limits<float>::infinity() : static_cast<float>(linear);
  if (prevent_clipping && peak > 0.0) {
    const double inverse = 1.0 / peak;
    const float limit = inverse > kLargest ? std::numeric_limits<float>::infinity() : static_cast<float>(inverse);
    if (limit < scale) scale = limit;
  }
  return static_cast<double>(scale);
}

}  // namespace velk
