// The PCM a decode writes: the container (WAVE, AIFF or none), the sample layout it implies,
// the container headers with the positions of their size fields, and the fix-up of those sizes
// once the number of samples actually written is known. WAVE output too large for 32-bit sizes
// is RF64: the sizes are in a "ds64" chunk and the 32-bit fields hold 0xFFFFFFFF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velk::decode {

enum class Container : unsigned { WAVE, AIFF, RAW };

struct OutputFormat {
  Container container = Container::WAVE;
  unsigned bits_per_sample = 16;  // 8, 16 or 24
  unsigned channels = 2;
  std::uint32_t sample_rate = 44100;
  bool big_endian = false;
  bool unsigned_samples = false;
  bool wave_extensible = false;  // WAVE with the extensible header (format code 65534)

  unsigned bytes_per_sample() const { return (bits_per_sample + 7) / 8; }
  std::uint64_t bytes_per_interleaved_sample() const { return std::uint64_t{channels} * bytes_per_sample(); }
  // Samples of a width between whole bytes are written left-justified in the next whole byte,
  // with zero bits below, as WAVE and AIFF keep them.
  unsigned container_bits() const { return 8 * bytes_per_sample(); }
  unsigned padding_bits() const { return container_bits() - bits_per_sample; }
};

// The layout each container dictates: WAVE little-endian, unsigned only at 8 bits; AIFF
// big-endian and signed; raw as the caller asks.
OutputFormat make_output_format(Container container, unsigned bits_per_sample, unsigned channels,
                                std::uint32_t sample_rate, bool raw_big_endian, bool raw_unsigned);

const char* container_name(Container container);  // "WAVE", "AIFF", "raw"

// The sample bytes of `samples` samples; one zero pad byte follows them in the file when this
// is odd.
std::uint64_t container_data_size(const OutputFormat& format, std::uint64_t samples);

// True when the plain header's 32-bit size fields can describe `samples` samples: the data,
// its pad byte and the header bytes that the container size counts.
[[nodiscard]] bool sizes_fit_32_bits(const OutputFormat& format, std::uint64_t samples);
// True when the container can hold `samples` samples: AIFF within its 32-bit sizes, WAVE
// always (as RF64 beyond them).
[[nodiscard]] bool container_sizes_fit(const OutputFormat& format, std::uint64_t samples);

// Byte offsets, in the file, of the size fields that a fix-up rewrites.
struct SizeFieldPositions {
  std::uint32_t container_size = 0;
  std::uint32_t data_size = 0;
  std::optional<std::uint32_t> frame_count;  // AIFF only
  // RF64 only: the 64-bit RIFF size, followed by the data size and the sample count.
  std::optional<std::uint32_t> ds64;
};

struct ContainerHeader {
  std::vector<std::uint8_t> bytes;
  SizeFieldPositions positions;
};

inline constexpr std::size_t kWaveHeaderLength = 44;
inline constexpr std::size_t kWaveExtensibleHeaderLength = 68;
inline constexpr std::size_t kDs64ChunkLength = 36;  // what RF64 adds to the header
inline constexpr std::size_t kAiffHeaderLength = 54;

// wave_writer.cpp, aiff_writer.cpp. `samples` must pass container_sizes_fit; a WAVE header
// is RF64 when they do not pass sizes_fit_32_bits.
ContainerHeader wave_header(const OutputFormat& format, std::uint64_t samples);
ContainerHeader aiff_header(const OutputFormat& format, std::uint64_t samples);
// The WAVE header's length: 44 bytes, 68 extensible, 36 more as RF64.
std::size_t wave_header_length(const OutputFormat& format, bool rf64);
// The first bytes of an RF64 file through its "ds64" chunk, whose sizes are zero.
std::vector<std::uint8_t> ds64_preamble();
// By the format's container; empty for raw output.
ContainerHeader container_header(const OutputFormat& format, std::uint64_t samples);

// The 80-bit extended number AIFF keeps its sample rate in (all zero for a rate of 0).
std::array<std::uint8_t, 10> extended_rate_bytes(std::uint32_t sample_rate);

// The size fields for `samples` samples, each as the bytes to write at its position.
struct SizeFieldPatch {
  std::uint32_t position = 0;
  std::vector<std::uint8_t> bytes;
};
std::vector<SizeFieldPatch> wave_size_patches(const SizeFieldPositions& positions, std::uint64_t samples,
                                              std::uint64_t data_size);
std::vector<SizeFieldPatch> aiff_size_patches(const SizeFieldPositions& positions, std::uint64_t samples,
                                              std::uint64_t data_size);

// Rewrites the size fields of the finished file `output_name` for `samples` samples (which
// must pass container_sizes_fit). Prints its own message and returns false on failure.
[[nodiscard]] bool patch_container_sizes(const std::string& output_name, const OutputFormat& format,
                                         const SizeFieldPositions& positions, std::uint64_t samples);
// The same for the file at `path`, named `output_name` in messages (a file still written
// under a temporary name).
[[nodiscard]] bool patch_container_sizes(const std::string& path, const std::string& output_name,
                                         const OutputFormat& format, const SizeFieldPositions& positions,
                                         std::uint64_t samples);

// True when a WAVE file written with a plain header (written before the length was known)
// must become RF64 to hold `samples` samples.
[[nodiscard]] bool needs_widening(const OutputFormat& format, const SizeFieldPositions& positions,
                                  std::uint64_t samples);
// Makes the finished WAVE file at `path` RF64: moves everything after "WAVE" on by the
// "ds64" chunk, which it writes in front (with sizes still to be patched), and points the
// 32-bit size fields at it. `positions` becomes the layout of the new header. False after a
// message naming `output_name`.
[[nodiscard]] bool widen_to_rf64(const std::string& path, const std::string& output_name,
                                 SizeFieldPositions& positions);

}  // namespace velk::decode
