/*
 * Describes the layout of decoded PCM for each container and handles the size fields in its
 * header. make_output_format() fixes byte order and signedness, container_header() builds the
 * bytes that precede the samples, and patch_container_sizes() rewrites the sizes in a finished
 * file once the sample count is known. container_sizes_fit() tells beforehand whether a count can
 * be expressed in the 32-bit fields at all.
 */
#include "decode/pcm_output.h"

#include <cstdio>
#include <limits>

#include "program/console.h"
#include "program/owned_file.h"

namespace velk::decode {

// The two raw flags matter for RAW alone; WAVE and AIFF dictate their own byte order and
// signedness.
OutputFormat make_output_format(Container container, unsigned bits_per_sample, unsigned channels,
                                std::uint32_t sample_rate, bool raw_big_endian, bool raw_unsigned) {
  OutputFormat format;
  format.container = container;
  format.bits_per_sample = bits_per_sample;
  format.channels = channels;
  format.sample_rate = sample_rate;
  switch (container) {
    case Container::WAVE:
      format.big_endian = false;
      // WAVE stores samples of up to 8 bits unsigned and wider ones signed.
      format.unsigned_samples = bits_per_sample <= 8;
      break;
    case Container::AIFF:
      format.big_endian = true;
      format.unsigned_samples = false;
      break;
    case Container::RAW:
      format.big_endian = raw_big_endian;
      format.unsigned_samples = raw_unsigned;
      break;
  }
  return format;
}

const char* container_name(Container container) {
  switch (container) {
    case Container::WAVE:
      return "WAVE";
    case Container::AIFF:
      return "AIFF";
    case Container::RAW:
      break;
  }
  return "raw";
}

// Counts sample bytes without the pad byte that follows odd-sized data; the size checks and
// headers add it themselves.
std::uint64_t container_data_size(const OutputFormat& format, std::uint64_t samples) {
  return samples * format.bytes_per_interleaved_sample();
}

bool container_sizes_fit(const OutputFormat& format, std::uint64_t samples) {
  constexpr std::uint64_t kSizeFieldMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t overhead = format.container == Container::AIFF ? 46 : 36;
  const std::uint64_t per_sample = format.bytes_per_interleaved_sample();
  if (per_sample == 0) return true;
  // Dividing the limit instead of multiplying the count keeps a huge sample count from wrapping
  // round 64 bits and seeming to fit.
  if (samples > (kSizeFieldMax - overhead) / per_sample) return false;
  const std::uint64_t data_size = samples * per_sample;
  // The division above leaves out the pad byte. With one byte per sample in WAVE, 4294967259
  // samples pass it exactly, but the odd size needs a pad: 4294967259 + 1 + 36 is 4294967296, one
  // too many.
  return data_size + (data_size & 1) + overhead <= kSizeFieldMax;
}

ContainerHeader container_header(const OutputFormat& format, std::uint64_t samples) {
  switch (format.container) {
    case Container::WAVE:
      return wave_header(format, samples);
    case Container::AIFF:
      return aiff_header(format, samples);
    case Container::RAW:
      break;
  }
  return {};
}

bool patch_container_sizes(const std::string& output_name, const OutputFormat& format,
                           const SizeFieldPositions& positions, std::uint64_t samples) {
  return patch_container_sizes(output_name, output_name, format, positions, samples);
}

// path is the file opened, output_name the one shown in messages; they differ while the output
// still has a temporary name. positions must come from the header written to this file.
bool patch_container_sizes(const std::string& path, const std::string& output_name, const OutputFormat& format,
                           const SizeFieldPositions& positions, std::uint64_t samples) {
  const char* kind = container_name(format.container);
  const std::uint64_t data_size = container_data_size(format, samples);
  const std::vector<SizeFieldPatch> patches = format.container == Container::AIFF
                                                  ? aiff_size_patches(positions, samples, data_size)
                                                  : wave_size_patches(positions, data_size);
  // Opens for update, which keeps the contents; a "wb" mode would empty the file.
  std::FILE* raw_file = std::fopen(path.c_str(), "r+b");
  if (raw_file == nullptr) {
    program::level_print(stderr, 1, "ERROR, couldn't open file %s while fixing up %s chunk size\n", output_name.c_str(),
                     kind);
    return false;
  }
  // Closes the file on the early returns below; release() later gives it up so that the result of
  // fclose() can be checked without closing twice.
  program::OwnedFile file(raw_file);
  for (const SizeFieldPatch& patch : patches) {
    if (std::fseek(file.get(), static_cast<long>(patch.position), SEEK_SET) != 0) {
      program::level_print(stderr, 1, "ERROR, couldn't seek in file %s while fixing up %s chunk size\n",
                       output_name.c_str(), kind);
      return false;
    }
    if (std::fwrite(patch.bytes.data(), 1, patch.bytes.size(), file.get()) != patch.bytes.size()) {
      program::level_print(stderr, 1, "ERROR, couldn't write size in file %s while fixing up %s chunk size\n",
                       output_name.c_str(), kind);
      return false;
    }
  }
  // The sizes reach the disk only when the file closes.
  if (std::fclose(file.release()) != 0) {
    program::level_print(stderr, 1, "ERROR, couldn't write size in file %s while fixing up %s chunk size\n",
                     output_name.c_str(), kind);
    return false;
  }
  return true;
}

}  // namespace velk::decode
