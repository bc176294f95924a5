// PCM files in the forms recorders and other programs write, built as bytes for the tests and
// tools/make_test_wav: WAVE with the plain or the extensible "fmt " chunk, RF64 with a real
// "ds64" chunk, AIFF and AIFF-C ("NONE" big-endian, "sowt" little-endian), with samples of
// fewer valid bits left-justified in their bytes and odd-sized chunks (with their pad bytes)
// before the format chunk and after the sound data. Written from the container descriptions,
// independently of the readers and writers of velk. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "test_wave.h"

namespace velk::test {

enum class ContainerKind : unsigned { wave, rf64, aiff, aifc, sowt };

struct ContainerLayout {
  ContainerKind kind = ContainerKind::wave;
  bool extensible = false;         // WAVE and RF64: a 40-byte "fmt " chunk of format code 65534
  unsigned valid_bits = 0;         // 0: every bit of the sample's bytes
  std::uint32_t channel_mask = 0;  // of the extensible chunk
  std::uint32_t chunk_before = 0;  // bytes of an extra chunk before the format chunk; 0: none
  std::uint32_t chunk_after = 0;   // bytes of an extra chunk after the sound data; 0: none

  bool is_aiff() const {
    return kind == ContainerKind::aiff || kind == ContainerKind::aifc || kind == ContainerKind::sowt;
  }
  bool big_endian() const { return kind == ContainerKind::aiff || kind == ContainerKind::aifc; }
};

namespace container_detail {

inline void put(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned bytes, bool big_endian) {
  for (unsigned k = 0; k < bytes; ++k) {
    const unsigned shift = 8 * (big_endian ? bytes - 1 - k : k);
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}
inline void tag(std::vector<std::uint8_t>& out, std::string_view name) {
  for (const char c : name) out.push_back(static_cast<std::uint8_t>(c));
}

// The integer PCM sub-format of the extensible chunk: its code, then the standard twelve bytes.
inline constexpr std::uint8_t kSubFormatPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// An unknown chunk of `length` bytes and its pad byte when the length is odd.
inline void extra_chunk(std::vector<std::uint8_t>& out, const ContainerLayout& layout, std::uint32_t length) {
  if (length == 0) return;
  tag(out, layout.is_aiff() ? "ANNO" : "LIST");
  put(out, length, 4, layout.is_aiff());
  for (std::uint32_t k = 0; k < length; ++k) out.push_back(static_cast<std::uint8_t>("INFOtext"[k % 8]));
  if (length & 1) out.push_back(0);
}

inline std::uint64_t padded(std::uint64_t length) { return length + (length & 1); }

}  // namespace container_detail

inline unsigned valid_bits_of(const WaveFormat& format, const ContainerLayout& layout) {
  return layout.valid_bits != 0 ? layout.valid_bits : format.bits_per_sample;
}

inline std::uint64_t container_data_bytes(const WaveFormat& format, std::uint64_t samples) {
  return samples * wave_block_align(format);
}

// Everything in front of the sample bytes of `samples` samples.
inline std::vector<std::uint8_t> container_head(const WaveFormat& format, const ContainerLayout& layout,
                                                std::uint64_t samples) {
  using namespace container_detail;
  std::vector<std::uint8_t> out;
  const std::uint64_t data = container_data_bytes(format, samples);
  const std::uint64_t before = layout.chunk_before ? 8 + padded(layout.chunk_before) : 0;
  const std::uint64_t after = layout.chunk_after ? 8 + padded(layout.chunk_after) : 0;
  if (layout.is_aiff()) {
    const bool aifc = layout.kind != ContainerKind::aiff;
    const std::string_view name = layout.kind == ContainerKind::sowt ? "" : "not compressed";
    const std::uint64_t name_bytes = padded(1 + name.size());  // a counted text, padded to even
    const std::uint64_t comm = 18 + (aifc ? 4 + name_bytes : 0);
    const std::uint64_t form = 4 + (aifc ? 12 : 0) + 8 + comm + before + 16 + padded(data) + after;
    tag(out, "FORM");
    put(out, form, 4, true);
    tag(out, aifc ? "AIFC" : "AIFF");
    if (aifc) {
      tag(out, "FVER");
      put(out, 4, 4, true);
      put(out, 0xA2805140, 4, true);  // the AIFF-C version
    }
    extra_chunk(out, layout, layout.chunk_before);
    tag(out, "COMM");
    put(out, comm, 4, true);
    put(out, format.channels, 2, true);
    put(out, samples, 4, true);
    put(out, valid_bits_of(format, layout), 2, true);
    // The rate as an 80-bit extended number: exponent and the normalised mantissa.
    unsigned shift = 0;
    while (shift < 31 && (format.sample_rate << shift & 0x80000000u) == 0) ++shift;
    put(out, 16383 + 31 - shift, 2, true);
    put(out, std::uint64_t{format.sample_rate << shift} << 32, 8, true);
    if (aifc) {
      tag(out, layout.kind == ContainerKind::sowt ? "sowt" : "NONE");
      out.push_back(static_cast<std::uint8_t>(name.size()));
      tag(out, name);
      if ((1 + name.size()) & 1) out.push_back(0);
    }
    tag(out, "SSND");
    put(out, 8 + data, 4, true);
    put(out, 0, 8, true);  // offset and block size
    return out;
  }

  const bool rf64 = layout.kind == ContainerKind::rf64;
  const std::uint64_t fmt = layout.extensible ? 40 : 16;
  const std::uint64_t riff = 4 + (rf64 ? 36 : 0) + before + 8 + fmt + 8 + padded(data) + after;
  tag(out, rf64 ? "RF64" : "RIFF");
  put(out, rf64 ? 0xFFFFFFFF : riff, 4, false);
  tag(out, "WAVE");
  if (rf64) {
    tag(out, "ds64");
    put(out, 28, 4, false);
    put(out, riff, 8, false);
    put(out, data, 8, false);
    put(out, samples, 8, false);
    put(out, 0, 4, false);  // no table
  }
  extra_chunk(out, layout, layout.chunk_before);
  tag(out, "fmt ");
  put(out, fmt, 4, false);
  put(out, layout.extensible ? 0xFFFE : 1, 2, false);
  put(out, format.channels, 2, false);
  put(out, format.sample_rate, 4, false);
  put(out, std::uint64_t{format.sample_rate} * wave_block_align(format), 4, false);
  put(out, wave_block_align(format), 2, false);
  put(out, format.bits_per_sample, 2, false);
  if (layout.extensible) {
    put(out, 22, 2, false);
    put(out, valid_bits_of(format, layout), 2, false);
    put(out, layout.channel_mask, 4, false);
    for (const std::uint8_t byte : kSubFormatPcm) out.push_back(byte);
  }
  tag(out, "data");
  put(out, rf64 ? 0xFFFFFFFF : data, 4, false);
  return out;
}

// Everything after the sample bytes: the pad byte of odd data and the chunk after it.
inline std::vector<std::uint8_t> container_tail(const WaveFormat& format, const ContainerLayout& layout,
                                                std::uint64_t samples) {
  std::vector<std::uint8_t> out;
  if (container_data_bytes(format, samples) & 1) out.push_back(0);
  container_detail::extra_chunk(out, layout, layout.chunk_after);
  return out;
}

// Appends `samples` interleaved samples of valid_bits_of() bits, left-justified in the
// container's bytes in its byte order (8-bit WAVE offset by 128).
inline void append_container_samples(std::vector<std::uint8_t>& out, std::span<const std::int32_t* const> channels,
                                     std::size_t samples, const WaveFormat& format, const ContainerLayout& layout) {
  const unsigned bytes = format.bits_per_sample / 8;
  const unsigned shift = format.bits_per_sample - valid_bits_of(format, layout);
  const std::uint32_t flip = bytes == 1 && !layout.is_aiff() ? 0x80 : 0;
  for (std::size_t s = 0; s < samples; ++s) {
    for (const std::int32_t* channel : channels) {
      const std::uint32_t value = (static_cast<std::uint32_t>(channel[s]) << shift) ^ flip;
      container_detail::put(out, value, bytes, layout.big_endian());
    }
  }
}

}  // namespace velk::test
