// RIFF WAVE files of integer PCM (format code 1, a 16-byte "fmt " chunk), built as bytes:
// little-endian samples of 1 to 4 bytes, 8-bit samples unsigned (offset by 128) as WAVE has
// them. Header-only: the tests and tools/make_test_wav share this one source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace velk::test {

struct WaveFormat {
  unsigned sample_rate = 44100;
  unsigned bits_per_sample = 16;  // 8, 16, 24 or 32
  unsigned channels = 2;          // 1 to 65535
};

inline constexpr std::size_t kWaveHeaderSize = 44;

inline unsigned wave_block_align(const WaveFormat& format) { return format.channels * (format.bits_per_sample / 8); }

// The sample bytes of `samples` samples, or nothing when the file would not fit RIFF's 32-bit
// sizes (or the byte rate its 32-bit field).
inline std::optional<std::uint32_t> wave_data_size(const WaveFormat& format, std::uint64_t samples) {
  const std::uint64_t block_align = wave_block_align(format);
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (block_align == 0 || std::uint64_t{format.sample_rate} * block_align > kLimit) return std::nullopt;
  // The RIFF size counts 36 header bytes, the data and a pad byte after odd data.
  if (samples > (kLimit - 36 - 1) / block_align) return std::nullopt;
  return static_cast<std::uint32_t>(samples * block_align);
}

namespace wave_detail {
inline void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}
inline void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }
}  // namespace wave_detail

// The 44 header bytes for a data chunk of data_size bytes (from wave_data_size).
inline std::vector<std::uint8_t> wave_header(const WaveFormat& format, std::uint32_t data_size) {
  using namespace wave_detail;
  std::vector<std::uint8_t> out;
  out.reserve(kWaveHeaderSize);
  put_tag(out, "RIFF");
  put_u32(out, 36 + data_size + (data_size & 1));
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // integer PCM
  put_u16(out, format.channels);
  put_u32(out, format.sample_rate);
  put_u32(out, format.sample_rate * wave_block_align(format));
  put_u16(out, wave_block_align(format));
  put_u16(out, format.bits_per_sample);
  put_tag(out, "data");
  put_u32(out, data_size);
  return out;
}

// Appends `samples` interleaved samples of every channel in WAVE's byte form.
inline void append_wave_samples(std::vector<std::uint8_t>& out, std::span<const std::int32_t* const> channels,
                                std::size_t samples, unsigned bits_per_sample) {
  const unsigned bytes = bits_per_sample / 8;
  // 8-bit WAVE is offset binary: flipping the sign bit of the low byte adds 128.
  const std::uint32_t flip = bytes == 1 ? 0x80 : 0;
  for (std::size_t s = 0; s < samples; ++s) {
    for (const std::int32_t* channel : channels) {
      const std::uint32_t value = static_cast<std::uint32_t>(channel[s]) ^ flip;
      for (unsigned k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
  }
}

// A whole file of the given per-channel samples; nothing when it would be too large.
inline std::optional<std::vector<std::uint8_t>> wave_file(const WaveFormat& format,
                                                          const std::vector<std::vector<std::int32_t>>& signal) {
  const std::size_t samples = signal.empty() ? 0 : signal.front().size();
  const auto data_size = wave_data_size(format, samples);
  if (!data_size || signal.size() != format.channels) return std::nullopt;
  std::vector<std::uint8_t> out = wave_header(format, *data_size);
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : signal) pointers.push_back(channel.data());
  append_wave_samples(out, pointers, samples, format.bits_per_sample);
  if (*data_size & 1) out.push_back(0);
  return out;
}

}  // namespace velk::test
