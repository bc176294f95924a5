// The RIFF WAVE container of decoded PCM: a 44-byte header of integer PCM, little-endian.
#include "decode/byte_fields.h"
#include "decode/pcm_output.h"

namespace velk::decode {

namespace {

constexpr std::uint32_t kWaveSizeOverhead = 36;  // header bytes after the RIFF size field

// Data of odd length is followed by a pad byte that the RIFF size counts: 5 data bytes give 5 + 1
// + 36 = 42.
std::uint32_t riff_size(std::uint64_t data_size) {
  return static_cast<std::uint32_t>(data_size + (data_size & 1) + kWaveSizeOverhead);
}

}  // namespace

// Notes where the two size fields land while building, at offsets 4 and 40, so they can be patched
// later. Sizes beyond 32 bits are cut off here; container_sizes_fit() detects them.
ContainerHeader wave_header(const OutputFormat& format, std::uint64_t samples) {
  const std::uint64_t data_size = container_data_size(format, samples);
  const std::uint32_t block_align = static_cast<std::uint32_t>(format.bytes_per_interleaved_sample());
  ContainerHeader header;
  std::vector<std::uint8_t>& out = header.bytes;
  out.reserve(kWaveHeaderLength);
  put_tag(out, "RIFF");
  header.positions.container_size = static_cast<std::uint32_t>(out.size());
  put_le32(out, riff_size(data_size));
  put_tag(out, "WAVEfmt ");
  // Length of the fmt chunk's body, the six fields that follow.
  put_le32(out, 16);
  put_le16(out, 1);  // integer PCM
  put_le16(out, format.channels);
  put_le32(out, format.sample_rate);
  put_le32(out, format.sample_rate * block_align);
  put_le16(out, block_align);
  put_le16(out, format.bits_per_sample);
  put_tag(out, "data");
  header.positions.data_size = static_cast<std::uint32_t>(out.size());
  // Unlike the RIFF size, this one leaves out the pad byte.
  put_le32(out, static_cast<std::uint32_t>(data_size));
  return header;
}

// Uses the same formulas as wave_header(), so a patched header equals one written with the right
// count.
std::vector<SizeFieldPatch> wave_size_patches(const SizeFieldPositions& positions, std::uint64_t data_size) {
  return {{positions.container_size, le32_bytes(riff_size(data_size))},
          {positions.data_size, le32_bytes(static_cast<std::uint32_t>(data_size))}};
}

}  // namespace velk::decode
