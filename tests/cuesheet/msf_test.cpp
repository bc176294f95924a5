// CD time: frames to MM:SS:FF and back.
#include <gtest/gtest.h>

#include <cstdint>

#include "velk/cuesheet.h"

namespace velk {
namespace {

// Checks the conversion between frame counts and minutes, seconds and frames, with 75 frames to a
// second and 4500 to a minute, first on worked values and then there and back.
TEST(Msf, KnownValues) {
  EXPECT_EQ(frames_to_msf(0), (Msf{0, 0, 0}));
  EXPECT_EQ(frames_to_msf(74), (Msf{0, 0, 74}));
  EXPECT_EQ(frames_to_msf(75), (Msf{0, 1, 0}));
  EXPECT_EQ(frames_to_msf(4499), (Msf{0, 59, 74}));
  EXPECT_EQ(frames_to_msf(4500), (Msf{1, 0, 0}));
  EXPECT_EQ(frames_to_msf(4653), (Msf{1, 2, 3}));  // 1:2:3, 2735964 samples
  // Minutes have no upper limit: 954437 * 4500 leaves 795 frames, which is 10 * 75 + 45.
  EXPECT_EQ(frames_to_msf(UINT32_MAX), (Msf{954437, 10, 45}));
  EXPECT_EQ(msf_to_frames(1, 2, 3), 4653u);
  EXPECT_EQ(msf_to_frames(954437, 10, 45), UINT32_MAX);
  EXPECT_EQ(msf_to_frames(0, 2, 0) * kCdFrameSamples, 88200u);
}

TEST(Msf, RoundTrip) {
  // The counts pass 32 bits and reach the largest 64-bit value, so no step may be narrower or
  // overflow.
  for (std::uint64_t frames : {std::uint64_t{1}, std::uint64_t{4500 * 99 + 3}, std::uint64_t{1} << 32,
                               (std::uint64_t{1} << 63) / 588, UINT64_MAX / 588, UINT64_MAX}) {
    const Msf msf = frames_to_msf(frames);
    EXPECT_LT(msf.seconds, 60u);
    EXPECT_LT(msf.frames, 75u);
    EXPECT_EQ(msf_to_frames(msf.minutes, msf.seconds, msf.frames), frames) << frames;
  }
}

}  // namespace
}  // namespace velk
