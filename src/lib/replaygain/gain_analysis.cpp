/*
 * Samples pass through two recursive filters, their squares add up over 50 ms windows, and each
 * full window raises one counter of the title histogram. Closing a title turns that histogram into
 * a gain and adds its counters to the album's. A rate has to be set before samples are added,
 * since it picks the filter row and the window length.
 */
#include "velk/gain_analysis.h"

#include <algorithm>
#include <cmath>

#include "replaygain/equal_loudness_filters.h"
#include "replaygain/loudness_histogram.h"

namespace velk {

using replaygain_detail::kEqualLoudnessFilters;

GainAnalysis::GainAnalysis() = default;

// Length and rate are zeroed first, so an unsupported rate leaves both at 0 instead of an earlier
// setting. The album histogram is emptied here because set_rate keeps it.
bool GainAnalysis::init(std::uint32_t sample_rate) {
  window_length_ = 0;
  sample_rate_ = 0;
  title_histogram_.fill(0);
  album_histogram_.fill(0);
  clear_title_state();
  return set_rate(sample_rate);
}

bool GainAnalysis::set_rate(std::uint32_t sample_rate) {
  const std::optional<std::size_t> row = replaygain_detail::equal_loudness_row(sample_rate);
  if (!row) return false;
  sample_rate_ = sample_rate;
  filter_row_ = *row;
  // Rounded up to whole samples: 48000 Hz gives 2400.
  window_length_ = static_cast<std::size_t>(std::ceil(static_cast<double>(sample_rate) * 0.05));
  title_histogram_.fill(0);
  clear_title_state();
  return true;
}

void GainAnalysis::clear_title_state() {
  channels_.fill(ChannelFilter{});
  window_filled_ = 0;
}

void GainAnalysis::filter_piece(std::span<const float> left, std::span<const float> right) {
  using replaygain_detail::kButterworthOrder;
  using replaygain_detail::kYuleWalkerOrder;
  static_assert(std::tuple_size_v<decltype(ChannelFilter::input)> == kYuleWalkerOrder &&
                std::tuple_size_v<decltype(ChannelFilter::stage1)> == kYuleWalkerOrder &&
                std::tuple_size_v<decltype(ChannelFilter::stage2)> == kButterworthOrder);
  const replaygain_detail::EqualLoudnessFilter& filter = kEqualLoudnessFilters[filter_row_];
  ChannelFilter& l = channels_[0];
  ChannelFilter& r = channels_[1];
  // One stage at a time over a block, both channels side by side.
  constexpr std::size_t kBlock = 256;
  std::array<float, kBlock> stage1_l;
  std::array<float, kBlock> stage1_r;
  std::array<float, kBlock> stage2_l;
  std::array<float, kBlock> stage2_r;
  for (std::size_t start = 0; start < left.size(); start += kBlock) {
    const std::size_t count = std::min(kBlock, left.size() - start);
    // The second stage's inputs are the first stage's outputs, whose history is kept once.
    std::array<float, kButterworthOrder> stage2_inputs_l = {l.stage1[0], l.stage1[1]};
    // Copied before the first stage runs, because that call overwrites stage1 with its newest
    // outputs. The second stage updates only these copies, which are then dropped.
    std::array<float, kButterworthOrder> stage2_inputs_r = {r.stage1[0], r.stage1[1]};
    replaygain_detail::recursive_filter_two<kYuleWalkerOrder>(
        filter.yule_walker_a, filter.yule_walker_b, count, left.data() + start, stage1_l.data(), l.input.data(),
        l.stage1.data(), right.data() + start, stage1_r.data(), r.input.data(), r.stage1.data());
    replaygain_detail::recursive_filter_two<kButterworthOrder>(
        filter.butterworth_a, filter.butterworth_b, count, stage1_l.data(), stage2_l.data(), stage2_inputs_l.data(),
        l.stage2.data(), stage1_r.data(), stage2_r.data(), stage2_inputs_r.data(), r.stage2.data());
    // Carries on the sum of a window begun by an earlier block or call.
    double sum_l = l.window_sum;
    double sum_r = r.window_sum;
    for (std::size_t i = 0; i < count; ++i) {
      sum_l += static_cast<double>(stage2_l[i]) * stage2_l[i];
      sum_r += static_cast<double>(stage2_r[i]) * stage2_r[i];
    }
    l.window_sum = sum_l;
    r.window_sum = sum_r;
  }
}

bool GainAnalysis::add(std::span<const float> left, std::span<const float> right, unsigned channels) {
  if (!is_initialized() || (channels != 1 && channels != 2)) return false;
  if (channels == 2 && right.size() < left.size()) return false;
  // One channel is measured as two identical ones.
  const std::span<const float> second = channels == 2 ? right : left;
  std::size_t done = 0;
  while (done < left.size()) {
    // A piece stops at the window's end: with 2400-sample windows and 2000 filled, 1000 new
    // samples split into 400 and 600.
    const std::size_t piece = std::min(left.size() - done, window_length_ - window_filled_);
    filter_piece(left.subspan(done, piece), second.subspan(done, piece));
    done += piece;
    window_filled_ += piece;
    if (window_filled_ == window_length_) {
      const std::size_t counter =
          replaygain_detail::loudness_counter(channels_[0].window_sum, channels_[1].window_sum, window_length_);
      ++title_histogram_[counter];
      // Only the sums restart; the filter histories run on, as the next window continues the same
      // signal.
      channels_[0].window_sum = 0.0;
      channels_[1].window_sum = 0.0;
      window_filled_ = 0;
    }
  }
  return true;
}

// The gain is read before the counters are cleared. A last window that never filled is dropped,
// and a title without one full window yields kGainAnalysisNoWindows.
float GainAnalysis::title() {
  const float gain = replaygain_detail::histogram_gain(title_histogram_);
  for (std::size_t i = 0; i < kLoudnessHistogramSize; ++i) album_histogram_[i] += title_histogram_[i];
  title_histogram_.fill(0);
  clear_title_state();
  return gain;
}

// The album keeps its counters, since a title reaches them only through title().
void GainAnalysis::discard_title() {
  title_histogram_.fill(0);
  clear_title_state();
}

// Leaves the histogram in place, so later titles add to it.
float GainAnalysis::album() const { return replaygain_detail::histogram_gain(album_histogram_); }

}  // namespace velk
