/*
 * Turns interleaved PCM bytes into one signed 32-bit array per channel, and takes container
 * padding off such arrays in place. unpack_samples checks its arguments before it writes, then
 * picks byte width and order at run time; unpack_channels picks the channel count, so unpack_width
 * runs with those choices fixed at compile time and sample_at decodes one value.
 */
#include "encode/pcm_unpack.h"

#include "format/vector_clones.h"

namespace velk::encode {

namespace {

// One loop per width and byte order, and per channel count for mono and stereo, where the
// loop then vectorises. Offset binary minus half the range equals the value with its top bit
// flipped read as two's complement, so signedness costs one XOR and both cases share the sign
// extension by shifting.
template <unsigned Bytes, bool BigEndian>
inline std::int32_t sample_at(const std::uint8_t* in, std::uint32_t flip) {
  constexpr unsigned kUnusedBits = 32 - 8 * Bytes;
  std::uint32_t value = 0;
  // Takes the most significant byte first in either order: little-endian bytes 34 12 are read from
  // index 1 down and give 0x1234.
  for (unsigned k = 0; k < Bytes; ++k) value = (value << 8) | in[BigEndian ? k : Bytes - 1 - k];
  // For 8-bit offset binary flip is 0x80: input 0x80 becomes 0, while 0x00 becomes 0x80, which the
  // shifts by 24 extend to -128.
  return static_cast<std::int32_t>((value ^ flip) << kUnusedBits) >> kUnusedBits;
}

// FixedChannels 0 stands for a count known only at run time, taken from any_channels.
template <unsigned Bytes, bool BigEndian, unsigned FixedChannels>
VELK_VECTOR_CLONES void unpack_width(const std::uint8_t* in, std::size_t count, unsigned any_channels,
                                     std::uint32_t flip, std::int32_t* const* dest) {
  const unsigned channels = FixedChannels != 0 ? FixedChannels : any_channels;
  if constexpr (FixedChannels == 1) {
    std::int32_t* mono = dest[0];
    for (std::size_t i = 0; i < count; ++i) mono[i] = sample_at<Bytes, BigEndian>(in + i * Bytes, flip);
  } else if constexpr (FixedChannels == 2) {
    std::int32_t* left = dest[0];
    std::int32_t* right = dest[1];
    for (std::size_t i = 0; i < count; ++i) {
      left[i] = sample_at<Bytes, BigEndian>(in + 2 * Bytes * i, flip);
      right[i] = sample_at<Bytes, BigEndian>(in + 2 * Bytes * i + Bytes, flip);
    }
  } else {
    // Here `in` itself advances sample by sample, so the loops must nest in file order: all
    // channels of sample i before sample i + 1.
    for (std::size_t i = 0; i < count; ++i)
      for (unsigned c = 0; c < channels; ++c, in += Bytes) dest[c][i] = sample_at<Bytes, BigEndian>(in, flip);
  }
}

template <unsigned Bytes, bool BigEndian>
void unpack_channels(const std::uint8_t* in, std::size_t count, unsigned channels, std::uint32_t flip,
                     std::int32_t* const* dest) {
  switch (channels) {
    case 1:
      unpack_width<Bytes, BigEndian, 1>(in, count, channels, flip, dest);
      break;
    case 2:
      unpack_width<Bytes, BigEndian, 2>(in, count, channels, flip, dest);
      break;
    default:
      unpack_width<Bytes, BigEndian, 0>(in, count, channels, flip, dest);
      break;
  }
}

}  // namespace

bool unpack_samples(std::span<const std::uint8_t> bytes, std::size_t count, const PcmFormat& format,
                    std::span<std::int32_t* const> dest) {
  if (!supported_input_bits(format.bits_per_sample) || format.channels == 0 || format.channels > kMaxInputChannels ||
      dest.size() < format.channels) {
    return false;
  }
  const std::size_t frame_bytes = format.bytes_per_interleaved_sample();
  // Dividing avoids a product that could wrap for a huge count. An incomplete frame at the end
  // does not count: 10 bytes of 4-byte frames hold 2 samples.
  if (count > bytes.size() / frame_bytes) return false;
  // Null arrays pass only when there is nothing to store.
  for (unsigned c = 0; c < format.channels; ++c) {
    if (dest[c] == nullptr && count > 0) return false;
  }
  const std::uint32_t flip = format.unsigned_samples ? std::uint32_t{1} << (format.bits_per_sample - 1) : 0;
  const std::uint8_t* in = bytes.data();
  switch (format.bits_per_sample) {
    // A single byte has no order, so big_endian plays no part.
    case 8:
      unpack_channels<1, false>(in, count, format.channels, flip, dest.data());
      break;
    case 16:
      if (format.big_endian)
        unpack_channels<2, true>(in, count, format.channels, flip, dest.data());
      else
        unpack_channels<2, false>(in, count, format.channels, flip, dest.data());
      break;
    default:
      if (format.big_endian)
        unpack_channels<3, true>(in, count, format.channels, flip, dest.data());
      else
        unpack_channels<3, false>(in, count, format.channels, flip, dest.data());
      break;
  }
  return true;
}

bool drop_padding_bits(std::span<std::int32_t* const> dest, unsigned channels, std::size_t count,
                       unsigned padding_bits) {
  if (padding_bits == 0) return true;
  // Shifting a 32-bit value by 32 or more is undefined.
  if (padding_bits >= 32 || dest.size() < channels) return false;
  const std::uint32_t low = (std::uint32_t{1} << padding_bits) - 1;
  // ORing all samples together finds a stray low bit in one test, before anything is changed. With
  // 4 padding bits the mask is 0xF: 0x1230 passes and becomes 0x123, but a single 0x1238 refuses
  // the whole block.
  std::uint32_t seen = 0;
  for (unsigned c = 0; c < channels; ++c) {
    const std::int32_t* in = dest[c];
    for (std::size_t i = 0; i < count; ++i) seen |= static_cast<std::uint32_t>(in[i]);
  }
  if ((seen & low) != 0) return false;
  // Arithmetic shifts of values whose low bits are zero: exact division by a power of two.
  for (unsigned c = 0; c < channels; ++c) {
    std::int32_t* samples = dest[c];
    for (std::size_t i = 0; i < count; ++i) samples[i] >>= padding_bits;
  }
  return true;
}

}  // namespace velk::encode
