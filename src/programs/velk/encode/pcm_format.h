// The sample format a PCM input reader establishes before the sound data.
#pragma once

#include <cstdint>

namespace velk::encode {

struct PcmFormat {
  unsigned channels = 0;         // 1 to 8
  unsigned bits_per_sample = 0;  // 8, 16 or 24
  std::uint32_t sample_rate = 0;
  bool big_endian = false;        // byte order of multi-byte samples
  bool unsigned_samples = false;  // offset binary rather than two's complement
  // Low bits of every sample that the container pads with zeros (valid bits below the
  // container's size); they are dropped before encoding.
  unsigned padding_bits = 0;

  // The bytes of one sample of every channel.
  unsigned bytes_per_interleaved_sample() const { return channels * (bits_per_sample / 8); }
  // The width the samples are encoded at.
  unsigned stored_bits() const { return bits_per_sample - padding_bits; }
};

inline constexpr unsigned kMaxInputChannels = 8;
inline constexpr unsigned kMaxInputBytesPerSample = 3;

// The container's header bytes added to the sample bytes for the size of the uncompressed
// input, used only for the compression ratio.
inline constexpr unsigned kWaveHeaderSize = 44;
inline constexpr unsigned kAiffHeaderSize = 54;
inline constexpr unsigned kRawHeaderSize = 0;

// The narrowest samples the encoder takes.
inline constexpr unsigned kMinStoredBits = 4;

// True for the sample widths the readers and unpack_samples handle.
[[nodiscard]] constexpr bool supported_input_bits(std::uint32_t bits) { return bits == 8 || bits == 16 || bits == 24; }

}  // namespace velk::encode
