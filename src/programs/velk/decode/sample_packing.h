// Decoded samples into the interleaved bytes of an output format: sample 0 of every channel,
// then sample 1, each in the format's width, byte order and signedness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/pcm_output.h"

namespace velk::decode {

inline constexpr unsigned kMinPackedBits = 4;

// Packs `samples` samples, starting at index `first`, of each of the format's channels
// (channels[c] holds at least first + samples values) into the front of `out`; a width
// between whole bytes is left-justified in the next whole byte. False, storing nothing, when
// there are fewer channel arrays than channels, the width is not 4 to 24, or `out` is too
// small.
[[nodiscard]] bool pack_samples(const OutputFormat& format, std::span<const std::int32_t* const> channels,
                                std::size_t first, std::size_t samples, std::span<std::uint8_t> out);

}  // namespace velk::decode
