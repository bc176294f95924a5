// The AIFF container of decoded PCM: FORM, COMM and the SSND chunk header, big-endian.
#include <bit>

#include "decode/byte_fields.h"
#include "decode/pcm_output.h"

namespace velk::decode {

namespace {

// Made up of 4 for "AIFF", 8 + 18 for the COMM chunk and 8 + 8 for the SSND header and its prefix.
constexpr std::uint32_t kAiffSizeOverhead = 46;  // header bytes after the FORM size field
constexpr std::uint32_t kSsndPrefix = 8;         // offset and block size before the samples

// An odd data size gains one pad byte, which counts in the FORM size but not in the SSND size: 5
// data bytes give 5 + 1 + 46 = 52.
std::uint32_t form_size(std::uint64_t data_size) {
  return static_cast<std::uint32_t>(data_size + (data_size & 1) + kAiffSizeOverhead);
}

}  // namespace

std::array<std::uint8_t, 10> extended_rate_bytes(std::uint32_t sample_rate) {
  std::array<std::uint8_t, 10> bytes{};
  // Returns early also because a zero has 32 leading zeros, and shifting a 32-bit value by 32 is
  // undefined.
  if (sample_rate == 0) return bytes;  // the extended zero
  // Normalised so that the mantissa's top bit is set: exponent 16383 + 31 - shift.
  const int shift = std::countl_zero(sample_rate);
  // For 44100 the shift is 16, so the exponent is 16398 (0x400E) and the mantissa 0xAC440000.
  const std::uint32_t exponent = 16414u - static_cast<std::uint32_t>(shift);
  const std::uint32_t mantissa = sample_rate << shift;
  bytes[0] = static_cast<std::uint8_t>(exponent >> 8);
  bytes[1] = static_cast<std::uint8_t>(exponent);
  const auto high = be32_bytes(mantissa);
  // Fills the upper half of the 64-bit mantissa; the lower four bytes stay zero.
  for (std::size_t k = 0; k < high.size(); ++k) bytes[2 + k] = high[k];
  return bytes;
}

ContainerHeader aiff_header(const OutputFormat& format, std::uint64_t samples) {
  const std::uint64_t data_size = container_data_size(format, samples);
  ContainerHeader header;
  std::vector<std::uint8_t>& out = header.bytes;
  out.reserve(kAiffHeaderLength);
  put_tag(out, "FORM");
  // Each position is the length of the output just before its field is added, so it is the field's
  // offset within the header.
  header.positions.container_size = static_cast<std::uint32_t>(out.size());
  put_be32(out, form_size(data_size));
  put_tag(out, "AIFFCOMM");
  // The COMM length: 2 for channels, 4 for frames, 2 for sample size and 10 for the rate.
  put_be32(out, 18);
  put_be16(out, format.channels);
  header.positions.frame_count = static_cast<std::uint32_t>(out.size());
  put_be32(out, static_cast<std::uint32_t>(samples));
  put_be16(out, format.bits_per_sample);
  const auto rate = extended_rate_bytes(format.sample_rate);
  out.insert(out.end(), rate.begin(), rate.end());
  put_tag(out, "SSND");
  header.positions.data_size = static_cast<std::uint32_t>(out.size());
  put_be32(out, static_cast<std::uint32_t>(data_size + kSsndPrefix));
  put_be32(out, 0);  // offset
  put_be32(out, 0);  // block size
  return header;
}

// Uses the same size formulas as aiff_header, so a patched header equals one written with the
// final count from the start.
std::vector<SizeFieldPatch> aiff_size_patches(const SizeFieldPositions& positions, std::uint64_t samples,
                                              std::uint64_t data_size) {
  std::vector<SizeFieldPatch> patches = {{positions.container_size, be32_field(form_size(data_size))}};
  if (positions.frame_count)
    patches.push_back({*positions.frame_count, be32_field(static_cast<std::uint32_t>(samples))});
  patches.push_back({positions.data_size, be32_field(static_cast<std::uint32_t>(data_size + kSsndPrefix))});
  return patches;
}

}  // namespace velk::decode
