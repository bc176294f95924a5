// The RIFF WAVE container of decoded PCM, little-endian: the 44-byte header of integer PCM,
// the 68-byte extensible header (format code 65534, valid bits and channel mask), and either
// as RF64 with a "ds64" chunk when the sizes outgrow 32 bits.
#include <array>

#include "decode/byte_fields.h"
#include "decode/pcm_output.h"
#include "common/channel_masks.h"

namespace velk::decode {

namespace {

constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;
constexpr std::uint32_t kDs64ContentLength = 28;  // RIFF size, data size, sample count, table length

// The integer PCM sub-format: format code 1 followed by the standard 12 bytes.
constexpr std::array<std::uint8_t, 16> kSubFormatPcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint64_t riff_size(std::uint64_t header_length, std::uint64_t data_size) {
  return header_length - 8 + data_size + (data_size & 1);
}

// The header bytes after the RIFF size field come from the positions: the data size field
// is the header's last four bytes.
std::uint64_t header_length_of(const SizeFieldPositions& positions) { return std::uint64_t{positions.data_size} + 4; }

void put_le64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  put_le32(out, static_cast<std::uint32_t>(value));
  put_le32(out, static_cast<std::uint32_t>(value >> 32));
}

std::vector<std::uint8_t> le64_field(std::uint64_t value) {
  std::vector<std::uint8_t> out(8);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<std::uint8_t>(value >> (8 * k));
  return out;
}

}  // namespace

std::size_t wave_header_length(const OutputFormat& format, bool rf64) {
  return (format.wave_extensible ? kWaveExtensibleHeaderLength : kWaveHeaderLength) + (rf64 ? kDs64ChunkLength : 0);
}

ContainerHeader wave_header(const OutputFormat& format, std::uint64_t samples) {
  const std::uint64_t data_size = container_data_size(format, samples);
  const bool rf64 = !sizes_fit_32_bits(format, samples);
  const std::size_t length = wave_header_length(format, rf64);
  const std::uint32_t block_align = static_cast<std::uint32_t>(format.bytes_per_interleaved_sample());
  ContainerHeader header;
  std::vector<std::uint8_t>& out = header.bytes;
  out.reserve(length);
  put_tag(out, rf64 ? "RF64" : "RIFF");
  header.positions.container_size = static_cast<std::uint32_t>(out.size());
  put_le32(out, rf64 ? kSizeInDs64 : static_cast<std::uint32_t>(riff_size(length, data_size)));
  put_tag(out, "WAVE");
  if (rf64) {
    put_tag(out, "ds64");
    put_le32(out, kDs64ContentLength);
    header.positions.ds64 = static_cast<std::uint32_t>(out.size());
    put_le64(out, riff_size(length, data_size));
    put_le64(out, data_size);
    put_le64(out, samples);
    put_le32(out, 0);  // no other chunk needs a 64-bit size
  }
  put_tag(out, "fmt ");
  put_le32(out, format.wave_extensible ? 40 : 16);
  put_le16(out, format.wave_extensible ? 0xFFFE : 1);  // extensible or integer PCM
  put_le16(out, format.channels);
  put_le32(out, format.sample_rate);
  put_le32(out, format.sample_rate * block_align);
  put_le16(out, block_align);
  put_le16(out, format.container_bits());
  if (format.wave_extensible) {
    put_le16(out, 22);  // the extension: valid bits, channel mask, sub-format
    put_le16(out, format.bits_per_sample);
    put_le32(out, program::default_channel_mask(format.channels));
    out.insert(out.end(), kSubFormatPcm.begin(), kSubFormatPcm.end());
  }
  put_tag(out, "data");
  header.positions.data_size = static_cast<std::uint32_t>(out.size());
  put_le32(out, rf64 ? kSizeInDs64 : static_cast<std::uint32_t>(data_size));
  return header;
}

std::vector<SizeFieldPatch> wave_size_patches(const SizeFieldPositions& positions, std::uint64_t samples,
                                              std::uint64_t data_size) {
  const std::uint64_t riff = riff_size(header_length_of(positions), data_size);
  if (positions.ds64) {
    return {{*positions.ds64, le64_field(riff)},
            {*positions.ds64 + 8, le64_field(data_size)},
            {*positions.ds64 + 16, le64_field(samples)}};
  }
  return {{positions.container_size, le32_field(static_cast<std::uint32_t>(riff))},
          {positions.data_size, le32_field(static_cast<std::uint32_t>(data_size))}};
}

std::vector<std::uint8_t> ds64_preamble() {
  std::vector<std::uint8_t> out;
  out.reserve(12 + kDs64ChunkLength);
  put_tag(out, "RF64");
  put_le32(out, kSizeInDs64);
  put_tag(out, "WAVE");
  put_tag(out, "ds64");
  put_le32(out, kDs64ContentLength);
  out.resize(out.size() + kDs64ContentLength, 0);  // the sizes, patched afterwards; no table
  return out;
}

}  // namespace velk::decode
