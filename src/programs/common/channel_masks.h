// The speakers of the one channel order a VELK stream has for each channel count, as the
// channel mask of an extensible WAVE header: the readers accept that mask (or none), the
// writers put it into the headers they write.
#pragma once

#include <array>
#include <cstdint>

namespace velk::program {

inline constexpr std::uint32_t kSpeakerFrontLeft = 0x1;
inline constexpr std::uint32_t kSpeakerFrontRight = 0x2;
inline constexpr std::uint32_t kSpeakerFrontCenter = 0x4;
inline constexpr std::uint32_t kSpeakerLowFrequency = 0x8;
inline constexpr std::uint32_t kSpeakerBackLeft = 0x10;
inline constexpr std::uint32_t kSpeakerBackRight = 0x20;
inline constexpr std::uint32_t kSpeakerBackCenter = 0x100;
inline constexpr std::uint32_t kSpeakerSideLeft = 0x200;
inline constexpr std::uint32_t kSpeakerSideRight = 0x400;

namespace channel_mask_detail {
inline constexpr std::uint32_t kFront = kSpeakerFrontLeft | kSpeakerFrontRight;
inline constexpr std::uint32_t kBack = kSpeakerBackLeft | kSpeakerBackRight;
inline constexpr std::uint32_t kSide = kSpeakerSideLeft | kSpeakerSideRight;
inline constexpr std::array<std::uint32_t, 9> kMasks = {
    0,
    kSpeakerFrontCenter,                                                               // mono
    kFront,                                                                            // stereo
    kFront | kSpeakerFrontCenter,                                                      // 3.0
    kFront | kBack,                                                                    // quadraphonic
    kFront | kSpeakerFrontCenter | kBack,                                              // 5.0
    kFront | kSpeakerFrontCenter | kSpeakerLowFrequency | kBack,                       // 5.1
    kFront | kSpeakerFrontCenter | kSpeakerLowFrequency | kSpeakerBackCenter | kSide,  // 6.1
    kFront | kSpeakerFrontCenter | kSpeakerLowFrequency | kBack | kSide,               // 7.1
};
}  // namespace channel_mask_detail

// 0 for a count outside 1 to 8.
constexpr std::uint32_t default_channel_mask(unsigned channels) {
  return channels < channel_mask_detail::kMasks.size() ? channel_mask_detail::kMasks[channels] : 0;
}

}  // namespace velk::program
