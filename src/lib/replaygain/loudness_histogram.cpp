#include "replaygain/loudness_histogram.h"

#include <cmath>
#include <cstdint>

namespace velk::replaygain_detail {

namespace {

// 64.82 dB, held as a float.
constexpr double kReferenceLevel = static_cast<double>(64.82f);
// 1 - 0.95 as computed in double, a hair above 0.05: 20 windows already let the top 2 decide.
constexpr double kTopFraction = 1.0 - 0.95;

}  // namespace

std::size_t loudness_counter(double left_sum, double right_sum, std::size_t window_length) {
  const double mean_square = (left_sum + right_sum) / static_cast<double>(window_length) * 0.5;
  const double level = 1000.0 * std::log10(mean_square + 1e-37);
  // Written so that a NaN lands in counter 0 and no value outside the table is converted.
  if (!(level >= 0.0)) return 0;
  if (level >= static_cast<double>(kLoudnessHistogramSize)) return kLoudnessHistogramSize - 1;
  return static_cast<std::size_t>(level);
}

float histogram_gain(const LoudnessHistogram& histogram) {
  std::uint64_t windows = 0;
  for (const std::uint32_t count : histogram) windows += count;
  if (windows == 0) return kGainAnalysisNoWindows;
  auto upper = static_cast<std::int64_t>(std::ceil(static_cast<double>(windows) * kTopFraction));
  std::size_t i = kLoudnessHistogramSize - 1;
  for (;; --i) {
    upper -= histogram[i];
    if (upper <= 0 || i == 0) break;
  }
  return static_cast<float>(kReferenceLevel - static_cast<double>(i) / 100.0);
}

}  // namespace velk::replaygain_detail
