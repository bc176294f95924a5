/*
 * Compares the bit costs of the four stereo assignments and counts frames, so that in adaptive
 * mode the comparison recurs once per period.
 */
#include "encoder/stereo.h"

#include <array>
#include <utility>

namespace velk {

unsigned adaptive_mid_side_period(std::uint32_t sample_rate, std::uint32_t blocksize) {
  // Adding 0.5 rounds to nearest: 44100 Hz with blocks of 4096 gives 4.31 + 0.5, cut to 4.
  const auto period =
      static_cast<unsigned>(static_cast<double>(sample_rate) * 0.4 / static_cast<double>(blocksize) + 0.5);
  return period == 0 ? 1 : period;
}

ChannelAssignment cheapest_channel_assignment(std::uint64_t left, std::uint64_t right, std::uint64_t mid,
                                              std::uint64_t side) {
  const std::array<std::pair<ChannelAssignment, std::uint64_t>, 4> costs = {{
      {ChannelAssignment::INDEPENDENT, left + right},
      {ChannelAssignment::LEFT_SIDE, left + side},
      {ChannelAssignment::RIGHT_SIDE, right + side},
      {ChannelAssignment::MID_SIDE, mid + side},
  }};
  auto best = costs[0];
  for (const auto& candidate : costs)
    if (candidate.second < best.second) best = candidate;
  return best.first;
}

void StereoHistory::frame_done(ChannelAssignment assignment) {
  // With period 4 the counter runs 1, 2, 3, 0, so every fourth frame compares again.
  if (adaptive_ && ++frame_counter_ >= period_) frame_counter_ = 0;
  last_ = assignment;
}

}  // namespace velk
