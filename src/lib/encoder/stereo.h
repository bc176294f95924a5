// The stereo decorrelation choice: which channel assignment a two-channel frame is coded
// with, and the adaptive mode that decides the family only every so many frames.
#pragma once

#include <cstdint>

#include "velk/format.h"

namespace velk {

// Frames in about 0.4 seconds, at least 1: how often the adaptive mode compares assignments.
unsigned adaptive_mid_side_period(std::uint32_t sample_rate, std::uint32_t blocksize);

// The assignment costing the fewest bits, from the best subframe bits of each channel; ties go
// to the earlier of INDEPENDENT, LEFT_SIDE, RIGHT_SIDE, MID_SIDE.
ChannelAssignment cheapest_channel_assignment(std::uint64_t left, std::uint64_t right, std::uint64_t mid,
                                              std::uint64_t side);

// What the stereo choice remembers from frame to frame.
class StereoHistory {
 public:
  StereoHistory() = default;
  StereoHistory(bool adaptive, unsigned period) : adaptive_(adaptive), period_(period > 0 ? period : 1) {}

  // False on the frames in between in adaptive mode, which keep the family of the last frame.
  bool compares_this_frame() const { return !adaptive_ || frame_counter_ == 0; }
  // The assignment such a frame uses: INDEPENDENT, or MID_SIDE for any of the side families.
  ChannelAssignment kept_assignment() const {
    return last_ == ChannelAssignment::INDEPENDENT ? ChannelAssignment::INDEPENDENT : ChannelAssignment::MID_SIDE;
  }
  void frame_done(ChannelAssignment assignment);

  unsigned frame_counter() const { return frame_counter_; }
  ChannelAssignment last_assignment() const { return last_; }

 private:
  bool adaptive_ = false;
  unsigned period_ = 1;
  unsigned frame_counter_ = 0;
  ChannelAssignment last_ = ChannelAssignment::INDEPENDENT;
};

}  // namespace velk
