// The window loudness histogram: which counter a window goes to, and the gain a histogram gives.
#pragma once

#include <cstddef>

#include "velk/gain_analysis.h"

namespace velk::replaygain_detail {

// The counter of a window whose two channels' squared filter outputs add up to left_sum and
// right_sum over window_length samples: the loudness in 0.01 dB steps, held inside the table.
std::size_t loudness_counter(double left_sum, double right_sum, std::size_t window_length);

// The reference level minus the loudness that 5 % of the windows reach or exceed, or
// kGainAnalysisNoWindows for an empty histogram.
float histogram_gain(const LoudnessHistogram& histogram);

}  // namespace velk::replaygain_detail
