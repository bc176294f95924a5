/*
 * Turns a window's description into weights for a block's samples and keeps finished sets by block
 * length. Every shape but the rectangle is built by running one Tukey routine over ranges of the
 * block. The weights and the ranges where they may be non-zero take a part's bounds from the same
 * calculation, so the two agree. A bank looks in the shared bank, then in its own entries, and
 * makes weights only when both miss.
 */
#include "encoder/analysis_windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "format/allocation.h"

namespace velk {

namespace {

// A Tukey window over weights[from .. to): flat, with cosine tapers of taper * length / 2
// samples at either end that rise from near 0 to near 1.
void tukey(std::span<double> weights, std::size_t from, std::size_t to, double taper) {
  const std::size_t length = to - from;
  // Rounding down keeps the two ramps from overlapping for a taper of at most 1: 8 samples at 0.5
  // give a ramp of 2 and the weights 0.25, 0.75, 1, 1, 1, 1, 0.75, 0.25.
  const auto ramp = static_cast<std::size_t>(taper * static_cast<double>(length) / 2.0);
  for (std::size_t i = 0; i < length; ++i) weights[from + i] = 1.0;
  for (std::size_t i = 0; i < ramp && i < length; ++i) {
    const double w =
        0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i + 1) / static_cast<double>(ramp + 1));
    weights[from + i] = w;
    weights[to - 1 - i] = w;
  }
}

// The bounds of the window's part in a block of n samples.
SampleRange part_of(const AnalysisWindow& window, std::size_t n) {
  const std::size_t parts = std::max(1u, window.parts);
  const std::size_t part = std::min<std::size_t>(window.part, parts - 1);
  // Neighbouring parts share a bound, so rounding leaves neither gap nor overlap: 4096 samples in
  // 3 parts divide at 1365 and 2730.
  return {static_cast<std::uint32_t>(n * part / parts), static_cast<std::uint32_t>(n * (part + 1) / parts)};
}

}  // namespace

void make_window(const AnalysisWindow& window, std::span<double> weights) {
  const std::size_t n = weights.size();
  const auto [start, end] = part_of(window, n);
  switch (window.shape) {
    case WindowShape::RECTANGLE:
      std::fill(weights.begin(), weights.end(), 1.0);
      return;
    case WindowShape::TUKEY:
      tukey(weights, 0, n, window.taper);
      return;
    case WindowShape::PART:
      std::fill(weights.begin(), weights.end(), 0.0);
      tukey(weights, start, end, window.taper);
      return;
    case WindowShape::PUNCHOUT:
      std::fill(weights.begin(), weights.end(), 0.0);
      tukey(weights, 0, start, window.taper);
      tukey(weights, end, n, window.taper);
      return;
  }
}

std::size_t window_support(const AnalysisWindow& window, std::uint32_t n, std::uint32_t gap,
                           std::array<SampleRange, 2>& ranges) {
  const SampleRange part = part_of(window, n);
  switch (window.shape) {
    case WindowShape::RECTANGLE:
    case WindowShape::TUKEY:
      break;
    case WindowShape::PART:
      ranges[0] = part;
      return 1;
    case WindowShape::PUNCHOUT:
      if (part.end - part.begin < gap) break;
      // With part 0 the first range is empty but still counted.
      ranges = {SampleRange{0, part.begin}, SampleRange{part.end, n}};
      return 2;
  }
  ranges[0] = SampleRange{0, n};
  return 1;
}

bool WindowBank::prepare(std::span<const AnalysisWindow> windows, std::uint32_t n) {
  if (shared_ != nullptr) {
    for (const Lengths& entry : shared_->kept_) {
      // Only the length and the number of windows are compared, so a bank has to be used with one
      // set of windows.
      if (entry.n == n && entry.weights.size() == windows.size()) {
        current_ = &entry;
        return true;
      }
    }
  }
  for (const Lengths& entry : kept_) {
    if (entry.n == n && entry.weights.size() == windows.size()) {
      current_ = &entry;
      return true;
    }
  }
  Lengths& entry = kept_[next_];
  next_ = (next_ + 1) % kLengthsKept;
  if (!allocating([&] { entry.weights.assign(windows.size(), std::vector<double>(n)); })) {
    // A failed entry still carries its old length and could match a later look-up unless it is
    // cleared.
    entry = Lengths{};
    current_ = nullptr;
    return false;
  }
  for (std::size_t i = 0; i < windows.size(); ++i) make_window(windows[i], entry.weights[i]);
  entry.n = n;
  current_ = &entry;
  return true;
}

}  // namespace velk
