/*
 * Settles the byte layout of decoded PCM and repairs the size fields of a finished file once the
 * real sample count is known. The limit check in sizes_fit_32_bits also tells needs_widening when
 * a plain WAVE header no longer suffices. In that case widen_to_rf64 has to run before
 * patch_container_sizes, because it changes the positions the patches go to and leaves the 64-bit
 * sizes at zero. Both reopen the file by path, so whatever another stream wrote to it must have
 * been flushed first.
 */
#include "decode/pcm_output.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/console.h"
#include "format/allocation.h"
#include "common/owned_file.h"

namespace velk::decode {

// wave_extensible keeps its default of false, so a caller that wants the extensible header sets it
// on the result, before any header length or size limit is worked out from it. The two raw flags
// have no effect on WAVE and AIFF.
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

std::uint64_t container_data_size(const OutputFormat& format, std::uint64_t samples) {
  return samples * format.bytes_per_interleaved_sample();
}

bool sizes_fit_32_bits(const OutputFormat& format, std::uint64_t samples) {
  constexpr std::uint64_t kSizeFieldMax = std::numeric_limits<std::uint32_t>::max();
  // The header bytes after the container size field, which it counts.
  const std::uint64_t overhead = format.container == Container::AIFF ? 46 : wave_header_length(format, false) - 8;
  const std::uint64_t per_sample = format.bytes_per_interleaved_sample();
  if (per_sample == 0) return true;
  // Dividing the limit instead of multiplying the count keeps a huge count from wrapping. For
  // 16-bit stereo with the 44-byte header, (4294967295 - 36) / 4 allows 1073741814 samples.
  if (samples > (kSizeFieldMax - overhead) / per_sample) return false;
  const std::uint64_t data_size = samples * per_sample;
  // The division above leaves out the pad byte, which matters at the very edge: 4294967259 samples
  // of 8-bit mono pass it, but with the pad byte and 36 header bytes they come to 4294967296, one
  // too many.
  return data_size + (data_size & 1) + overhead <= kSizeFieldMax;
}

bool container_sizes_fit(const OutputFormat& format, std::uint64_t samples) {
  if (format.container != Container::WAVE) return sizes_fit_32_bits(format, samples);
  // 64-bit sizes: what a sample count can reach never overflows them.
  const std::uint64_t per_sample = format.bytes_per_interleaved_sample();
  // Half the 64-bit range leaves room for the header and pad bytes that are added to the data size
  // later.
  return per_sample == 0 || samples <= (std::numeric_limits<std::uint64_t>::max() / 2) / per_sample;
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

bool patch_container_sizes(const std::string& path, const std::string& output_name, const OutputFormat& format,
                           const SizeFieldPositions& positions, std::uint64_t samples) {
  const char* kind = container_name(format.container);
  const std::uint64_t data_size = container_data_size(format, samples);
  const std::vector<SizeFieldPatch> patches = format.container == Container::AIFF
                                                  ? aiff_size_patches(positions, samples, data_size)
                                                  : wave_size_patches(positions, samples, data_size);
  // The mode must not truncate, as the samples are already in the file.
  std::FILE* raw_file = std::fopen(path.c_str(), "r+b");
  if (raw_file == nullptr) {
    program::level_print(stderr, 1, "ERROR, couldn't open file %s while fixing up %s chunk size\n", output_name.c_str(),
                         kind);
    return false;
  }
  program::OwnedFile file(raw_file);
  // A failure part way leaves the earlier fields rewritten, so after false the sizes in the file
  // may disagree with each other.
  for (const SizeFieldPatch& patch : patches) {
    if (::fseeko(file.get(), static_cast<off_t>(patch.position), SEEK_SET) != 0) {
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

bool needs_widening(const OutputFormat& format, const SizeFieldPositions& positions, std::uint64_t samples) {
  // With ds64 set the header is already RF64, and widening it again would insert a second chunk.
  return format.container == Container::WAVE && !positions.ds64 && !sizes_fit_32_bits(format, samples);
}

namespace {

// Moves the bytes from `from` to the end of the file on by `distance`, last piece first, so
// that nothing is overwritten before it has been moved.
bool move_tail(std::FILE* file, off_t from, off_t distance) {
  if (::fseeko(file, 0, SEEK_END) != 0) return false;
  off_t end = ::ftello(file);
  // Also catches a failed ftello, which returns -1.
  if (end < from) return false;
  std::vector<std::uint8_t> piece;
  if (!allocating([&] { piece.resize(std::size_t{1} << 20); })) return false;
  // With from at 12 and a file of 2500000 bytes, the pieces start at 1451424, 402848 and 12, the
  // last one 402836 bytes long.
  while (end > from) {
    const off_t length = std::min<off_t>(end - from, static_cast<off_t>(piece.size()));
    const off_t start = end - length;
    const auto count = static_cast<std::size_t>(length);
    // Besides moving to the new place, the seek between reading and writing is required by C on a
    // stream open for update.
    if (::fseeko(file, start, SEEK_SET) != 0 || std::fread(piece.data(), 1, count, file) != count ||
        ::fseeko(file, start + distance, SEEK_SET) != 0 || std::fwrite(piece.data(), 1, count, file) != count) {
      return false;
    }
    end = start;
  }
  return true;
}

}  // namespace

bool widen_to_rf64(const std::string& path, const std::string& output_name, SizeFieldPositions& positions) {
  constexpr off_t kAfterWave = 12;  // "RIFF", the size, "WAVE"
  const std::vector<std::uint8_t> preamble = ds64_preamble();
  const auto distance = static_cast<off_t>(preamble.size()) - kAfterWave;
  std::FILE* raw_file = std::fopen(path.c_str(), "r+b");
  if (raw_file == nullptr) {
    program::level_print(stderr, 1, "ERROR, couldn't open file %s while fixing up WAVE chunk size\n",
                         output_name.c_str());
    return false;
  }
  program::OwnedFile file(raw_file);
  // A copy, so that positions stays as it was when a step fails; the file itself may by then be
  // partly moved.
  SizeFieldPositions moved = positions;
  // The 48-byte preamble replaces 12 bytes, so the distance is 36: the field at 40 in a 44-byte
  // header is now at 76, while container_size stays at 4.
  moved.data_size += static_cast<std::uint32_t>(distance);
  moved.ds64 = 20;  // after "ds64" and its length
  static constexpr std::uint8_t kSizeInDs64[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The tail must move first, since the preamble would overwrite the format chunk that starts at
  // byte 12. The chain stops at the first failure.
  const bool written = move_tail(file.get(), kAfterWave, distance) && ::fseeko(file.get(), 0, SEEK_SET) == 0 &&
                       std::fwrite(preamble.data(), 1, preamble.size(), file.get()) == preamble.size() &&
                       ::fseeko(file.get(), moved.data_size, SEEK_SET) == 0 &&
                       std::fwrite(kSizeInDs64, 1, sizeof kSizeInDs64, file.get()) == sizeof kSizeInDs64;
  // The sizes reach the disk only when the file closes.
  if (std::fclose(file.release()) != 0 || !written) {
    program::level_print(stderr, 1, "ERROR, couldn't write size in file %s while fixing up WAVE chunk size\n",
                         output_name.c_str());
    return false;
  }
  positions = moved;
  return true;
}

}  // namespace velk::decode
