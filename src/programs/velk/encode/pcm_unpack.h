// Interleaved PCM bytes into one signed 32-bit array per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "encode/pcm_format.h"

namespace velk::encode {

// Converts `count` interleaved samples (channel 0 of sample 0, channel 1 of sample 0, ...,
// channel 0 of sample 1, ...) of `format` from `bytes` into dest[channel][0 .. count-1].
// Offset-binary input is re-centred on zero. The bytes are not modified. Returns false, and
// writes nothing, when the format is not one the readers accept, `bytes` holds fewer than
// count samples or `dest` has fewer arrays than channels (each array must hold count values).
[[nodiscard]] bool unpack_samples(std::span<const std::uint8_t> bytes, std::size_t count, const PcmFormat& format,
                                  std::span<std::int32_t* const> dest);

// Shifts `count` samples of each of the first `channels` arrays right by `padding_bits`, the
// low bits a container pads with zeros. False, with the samples left alone, when any of them
// has one of those bits set: the audio is wider than its header says.
[[nodiscard]] bool drop_padding_bits(std::span<std::int32_t* const> dest, unsigned channels, std::size_t count,
                                     unsigned padding_bits);

}  // namespace velk::encode
