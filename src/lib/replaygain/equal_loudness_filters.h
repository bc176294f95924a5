// The equal-loudness filter coefficients of every rate the loudness analysis supports, and the
// recursive filter stage that runs them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velk::replaygain_detail {

inline constexpr std::size_t kAnalysisRateCount = 9;
inline constexpr std::size_t kYuleWalkerOrder = 10;
inline constexpr std::size_t kButterworthOrder = 2;

// Coefficient arrays a and b of each stage, a[0] being 1.
struct EqualLoudnessFilter {
  std::uint32_t sample_rate;
  std::array<float, kYuleWalkerOrder + 1> yule_walker_a;
  std::array<float, kYuleWalkerOrder + 1> yule_walker_b;
  std::array<float, kButterworthOrder + 1> butterworth_a;
  std::array<float, kButterworthOrder + 1> butterworth_b;
};

// Rows from 48000 Hz down to 8000 Hz (equal_loudness_filters.cpp, generated).
extern const std::array<EqualLoudnessFilter, kAnalysisRateCount> kEqualLoudnessFilters;

// The row of a rate, if it has one.
std::optional<std::size_t> equal_loudness_row(std::uint32_t sample_rate);

// One recursive filter stage over two signals side by side:
//   y[n] = b0 x[n] + sum over k = 1..Order of (bk x[n-k] - ak y[n-k]),
// accumulated in double from the float operands in that order and stored as a float. Each
// output waits for the one before it, so two independent signals keep the processor busy.
// The histories (most recent first) are loaded into registers for the run and stored back.
template <std::size_t Order>
void recursive_filter_two(const std::array<float, Order + 1>& a, const std::array<float, Order + 1>& b,
                          std::size_t count, const float* in0, float* out0, float* in_history0, float* out_history0,
                          const float* in1, float* out1, float* in_history1, float* out_history1) {
  // Floats held as doubles, which is exact.
  std::array<double, Order + 1> ad, bd;
  std::array<double, Order> x0, y0, x1, y1;
  for (std::size_t k = 0; k <= Order; ++k) {
    ad[k] = a[k];
    bd[k] = b[k];
  }
  for (std::size_t k = 0; k < Order; ++k) {
    x0[k] = in_history0[k];
    y0[k] = out_history0[k];
    x1[k] = in_history1[k];
    y1[k] = out_history1[k];
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double new0 = in0[i];
    const double new1 = in1[i];
    double sum0 = bd[0] * new0;
    double sum1 = bd[0] * new1;
    for (std::size_t k = 1; k <= Order; ++k) {
      sum0 += bd[k] * x0[k - 1] - ad[k] * y0[k - 1];
      sum1 += bd[k] * x1[k - 1] - ad[k] * y1[k - 1];
    }
    const auto f0 = static_cast<float>(sum0);
    const auto f1 = static_cast<float>(sum1);
    out0[i] = f0;
    out1[i] = f1;
    for (std::size_t k = Order - 1; k > 0; --k) {
      x0[k] = x0[k - 1];
      y0[k] = y0[k - 1];
      x1[k] = x1[k - 1];
      y1[k] = y1[k - 1];
    }
    x0[0] = new0;
    y0[0] = f0;
    x1[0] = new1;
    y1[0] = f1;
  }
  for (std::size_t k = 0; k < Order; ++k) {
    in_history0[k] = static_cast<float>(x0[k]);
    out_history0[k] = static_cast<float>(y0[k]);
    in_history1[k] = static_cast<float>(x1[k]);
    out_history1[k] = static_cast<float>(y1[k]);
  }
}

}  // namespace velk::replaygain_detail
