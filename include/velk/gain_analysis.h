// GainAnalysis: the perceived loudness of audio, as a ReplayGain value in dB per title and per
// album. The samples go through an equal-loudness filter (a 10th-order Yule-Walker stage, then a
// 2nd-order Butterworth high-pass), the energy of every 50 ms window is measured, and the window
// loudness values are counted in a histogram of 0.01 dB steps. The gain is the reference level
// of 64.82 dB minus the loudness that the loudest 5 % of the windows reach.
//
// Usage: one object per album. init() with the sample rate, then for each title any number of
// add() calls and one title() (or discard_title() for a title that must not count); album()
// after the last title. The arithmetic is fixed (filter histories kept as 32-bit floats, sums in
// double precision), so the same samples give the same gains on every build.
//
// The object holds its histograms inside (about 94 KiB); it never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velk {

// The gain of a title (or album) that produced no complete window.
inline constexpr float kGainAnalysisNoWindows = -24601.0f;

inline constexpr std::size_t kLoudnessHistogramSize = 12000;  // 0.01 dB steps from 0 to 119.99 dB
using LoudnessHistogram = std::array<std::uint32_t, kLoudnessHistogramSize>;

class GainAnalysis {
 public:
  GainAnalysis();

  // Selects the rate's filters and clears everything, both histograms included. False for a
  // rate without filters (8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 and 48000 Hz
  // have them); the object is then uninitialised.
  [[nodiscard]] bool init(std::uint32_t sample_rate);

  // Switches the rate between titles: clears the filter history, the current window and the
  // title histogram, keeps the album histogram. False, changing nothing, for an unknown rate.
  [[nodiscard]] bool set_rate(std::uint32_t sample_rate);

  // Analyses left.size() samples: with 2 channels `right` holds the right channel (at least as
  // many samples); with 1 channel `right` is ignored and the left samples count for both.
  // Samples are on the scale of 16-bit audio (full scale +-32768). Windows run across calls.
  // False, changing nothing, before init(), for a channel count other than 1 or 2, or when
  // `right` is short.
  [[nodiscard]] bool add(std::span<const float> left, std::span<const float> right, unsigned channels);

  // The title's gain in dB, or kGainAnalysisNoWindows. Folds the title's windows into the album
  // and starts the next title with silent filter history; a partial last window is dropped.
  float title();

  // Forgets everything analysed since the last title(): the windows counted, the partial window
  // and the filter history. The album is as it was.
  void discard_title();

  // The album's gain in dB over every title folded in since init(), or kGainAnalysisNoWindows.
  float album() const;

  bool is_initialized() const { return window_length_ != 0; }
  std::uint32_t sample_rate() const { return sample_rate_; }  // 0 before init()
  const LoudnessHistogram& title_histogram() const { return title_histogram_; }
  const LoudnessHistogram& album_histogram() const { return album_histogram_; }

 private:
  // One channel: the last inputs and the last outputs of both filter stages (most recent first;
  // the second stage needs 2 of its own), and the squares of the stage-2 outputs in the current
  // window.
  struct ChannelFilter {
    std::array<float, 10> input{};
    std::array<float, 10> stage1{};
    std::array<float, 2> stage2{};
    double window_sum = 0.0;
  };

  void filter_piece(std::span<const float> left, std::span<const float> right);
  void clear_title_state();

  std::uint32_t sample_rate_ = 0;
  std::size_t filter_row_ = 0;
  std::size_t window_length_ = 0;  // 0: uninitialised
  std::size_t window_filled_ = 0;  // samples in the current window
  std::array<ChannelFilter, 2> channels_;
  LoudnessHistogram title_histogram_{};
  LoudnessHistogram album_histogram_{};
};

}  // namespace velk
