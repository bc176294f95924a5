/*
 * Turns the decoder's separate channels of 32-bit samples into interleaved bytes in the output's
 * layout. pack_samples() checks the request and derives shift and offset from the format,
 * pack_in_order() and pack_interleaved() choose the loop, and put_sample() emits the bytes. Sample
 * width and byte order become template arguments on the way, so the inner loops do not decide them
 * again for each sample.
 */
#include "decode/sample_packing.h"

namespace velk::decode {

namespace {

// Unsigned output is the sample plus half the range; wrapping arithmetic keeps the low bytes
// right for any value.
template <unsigned Bytes, bool BigEndian>
inline std::uint8_t* put_sample(std::int32_t sample, std::uint32_t offset, unsigned shift, std::uint8_t* out) {
  // The shift moves the sample to the top of its container before the offset is added. With shift
  // 4 and offset 0x8000, sample -1 becomes 0xFFFFFFF0 and then 0x7FF0, written little-endian as F0
  // 7F.
  const std::uint32_t value = (static_cast<std::uint32_t>(sample) << shift) + offset;
  for (unsigned k = 0; k < Bytes; ++k) {
    // For three bytes the shifts run 16, 8, 0 in big-endian order and 0, 8, 16 in little-endian.
    const unsigned byte_shift = BigEndian ? 8 * (Bytes - 1 - k) : 8 * k;
    *out++ = static_cast<std::uint8_t>(value >> byte_shift);
  }
  return out;
}

// Does no bounds checks: every channel must hold first + samples values, and out must have room
// for all the bytes.
template <unsigned Bytes, bool BigEndian>
void pack_interleaved(std::span<const std::int32_t* const> channels, std::size_t first, std::size_t samples,
                      std::uint32_t offset, unsigned shift, std::uint8_t* out) {
  // Mono and stereo, nearly every stream, get loops the compiler can unroll and vectorise.
  if (channels.size() == 1) {
    const std::int32_t* mono = channels[0];
    for (std::size_t s = first; s < first + samples; ++s) out = put_sample<Bytes, BigEndian>(mono[s], offset, shift, out);
    return;
  }
  if (channels.size() == 2) {
    const std::int32_t* left = channels[0];
    const std::int32_t* right = channels[1];
    for (std::size_t s = first; s < first + samples; ++s) {
      out = put_sample<Bytes, BigEndian>(left[s], offset, shift, out);
      out = put_sample<Bytes, BigEndian>(right[s], offset, shift, out);
    }
    return;
  }
  for (std::size_t s = first; s < first + samples; ++s) {
    for (const std::int32_t* channel : channels) out = put_sample<Bytes, BigEndian>(channel[s], offset, shift, out);
  }
}

template <unsigned Bytes>
void pack_in_order(bool big_endian, std::span<const std::int32_t* const> channels, std::size_t first,
                   std::size_t samples, std::uint32_t offset, unsigned shift, std::uint8_t* out) {
  if (big_endian) {
    pack_interleaved<Bytes, true>(channels, first, samples, offset, shift, out);
  } else {
    pack_interleaved<Bytes, false>(channels, first, samples, offset, shift, out);
  }
}

}  // namespace

// A false return comes before anything is written. The length of the channel arrays is not known
// here, so the caller must make sure that first + samples stays inside them.
bool pack_samples(const OutputFormat& format, std::span<const std::int32_t* const> channels, std::size_t first,
                  std::size_t samples, std::span<std::uint8_t> out) {
  if (format.bits_per_sample < kMinPackedBits || format.bits_per_sample > 24) return false;
  if (channels.size() < format.channels) return false;
  const std::uint64_t per_sample = format.bytes_per_interleaved_sample();
  // Compares by division, since samples * per_sample could overflow.
  if (per_sample != 0 && samples > out.size() / per_sample) return false;
  // Surplus channels are ignored; the loop is then chosen by the format's count, not the caller's.
  const auto used = channels.first(format.channels);
  const unsigned bits = format.container_bits();
  const unsigned shift = format.padding_bits();
  // Half the container's range, not the sample's, because the shift has already been applied: 0x80
  // for 8 bits, 0x8000 for 16.
  const std::uint32_t offset = format.unsigned_samples ? 1u << (bits - 1) : 0u;
  switch (bits) {
    case 8:
      pack_in_order<1>(format.big_endian, used, first, samples, offset, shift, out.data());
      break;
    case 16:
      pack_in_order<2>(format.big_endian, used, first, samples, offset, shift, out.data());
      break;
    default:
      pack_in_order<3>(format.big_endian, used, first, samples, offset, shift, out.data());
      break;
  }
  return true;
}

}  // namespace velk::decode
