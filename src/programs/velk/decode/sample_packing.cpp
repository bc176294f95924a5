/*
 * Turns one array per channel into interleaved PCM bytes. pack_samples checks its arguments and
 * reduces the format to a shift and an offset; byte width and order then become template
 * arguments, so the loops over the samples carry no format tests. The output pointer runs through
 * the helpers unchecked, so they depend on the size test in pack_samples to keep their stores
 * inside the output.
 */
#include "decode/sample_packing.h"

#include <bit>
#include <cstring>

#include "format/vector_clones.h"

namespace velk::decode {

namespace {

// Unsigned output is the sample plus half the range; wrapping arithmetic keeps the low bytes
// right for any value. With Overlap, three little-endian bytes go out as one four-byte store
// whose top byte the next sample writes over, so the caller must have a byte to spare behind.
template <unsigned Bytes, bool BigEndian, bool Overlap = false>
inline std::uint8_t* put_sample(std::int32_t sample, std::uint32_t offset, unsigned shift, std::uint8_t* out) {
  // Shifting before adding makes the offset half of the stored range, not of the sample's own. For
  // unsigned 12-bit output, shift 4 and offset 32768 take -2048 to 0 and 0 to 32768.
  const std::uint32_t value = (static_cast<std::uint32_t>(sample) << shift) + offset;
  if constexpr (Overlap) {
    static_assert(Bytes == 3 && !BigEndian && std::endian::native == std::endian::little);
    // Stores four bytes but advances by three; in little-endian order the low three are the
    // sample.
    std::memcpy(out, &value, sizeof value);
    return out + 3;
  }
  for (unsigned k = 0; k < Bytes; ++k) {
    const unsigned byte_shift = BigEndian ? 8 * (Bytes - 1 - k) : 8 * k;
    *out++ = static_cast<std::uint8_t>(value >> byte_shift);
  }
  return out;
}

template <unsigned Bytes, bool BigEndian, bool Overlap>
inline std::uint8_t* pack_rows(std::span<const std::int32_t* const> channels, std::size_t first, std::size_t samples,
                               std::uint32_t offset, unsigned shift, std::uint8_t* out) {
  // Mono and stereo, nearly every stream, get loops the compiler can unroll and vectorise.
  if (channels.size() == 1) {
    const std::int32_t* mono = channels[0];
    for (std::size_t s = first; s < first + samples; ++s)
      out = put_sample<Bytes, BigEndian, Overlap>(mono[s], offset, shift, out);
    return out;
  }
  if (channels.size() == 2) {
    const std::int32_t* left = channels[0];
    const std::int32_t* right = channels[1];
    for (std::size_t s = first; s < first + samples; ++s) {
      out = put_sample<Bytes, BigEndian, Overlap>(left[s], offset, shift, out);
      out = put_sample<Bytes, BigEndian, Overlap>(right[s], offset, shift, out);
    }
    return out;
  }
  for (std::size_t s = first; s < first + samples; ++s) {
    for (const std::int32_t* channel : channels)
      out = put_sample<Bytes, BigEndian, Overlap>(channel[s], offset, shift, out);
  }
  return out;
}

template <unsigned Bytes, bool BigEndian>
VELK_VECTOR_CLONES void pack_interleaved(std::span<const std::int32_t* const> channels, std::size_t first,
                                         std::size_t samples, std::uint32_t offset, unsigned shift, std::uint8_t* out) {
  // Three bytes a sample, little-endian: every row but the last with overlapping stores.
  if constexpr (Bytes == 3 && !BigEndian && std::endian::native == std::endian::little) {
    // The spare byte that overlapping stores need comes from the last row. For 100 samples of
    // 24-bit stereo, 99 rows fill bytes 0 to 593 and spill into byte 594, which the last row then
    // overwrites, ending exactly at 599. A single row has nothing behind it and goes straight to
    // the exact stores.
    if (samples > 1) {
      out = pack_rows<Bytes, BigEndian, true>(channels, first, samples - 1, offset, shift, out);
      first += samples - 1;
      samples = 1;
    }
  }
  pack_rows<Bytes, BigEndian, false>(channels, first, samples, offset, shift, out);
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

bool pack_samples(const OutputFormat& format, std::span<const std::int32_t* const> channels, std::size_t first,
                  std::size_t samples, std::span<std::uint8_t> out) {
  if (format.bits_per_sample < kMinPackedBits || format.bits_per_sample > 24) return false;
  if (channels.size() < format.channels) return false;
  const std::uint64_t per_sample = format.bytes_per_interleaved_sample();
  // Division avoids an overflowing product: 10 bytes hold 10 / 4 = 2 samples of 16-bit stereo, so
  // 3 are refused. A format without channels skips the test and stores nothing.
  if (per_sample != 0 && samples > out.size() / per_sample) return false;
  // Channel arrays beyond the format's count are ignored.
  const auto used = channels.first(format.channels);
  const unsigned bits = format.container_bits();
  const unsigned shift = format.padding_bits();
  // 20-bit samples go into 24 bits, so their shift is 4 and their unsigned offset 8388608.
  const std::uint32_t offset = format.unsigned_samples ? 1u << (bits - 1) : 0u;
  switch (bits) {
    case 8:
      pack_in_order<1>(format.big_endian, used, first, samples, offset, shift, out.data());
      break;
    case 16:
      pack_in_order<2>(format.big_endian, used, first, samples, offset, shift, out.data());
      break;
    // Only 24 is left, as widths of 17 to 24 bits all round up to it.
    default:
      pack_in_order<3>(format.big_endian, used, first, samples, offset, shift, out.data());
      break;
  }
  return true;
}

}  // namespace velk::decode
