#include "encode/wave_reader.h"

#include <array>
#include <cstring>

#include "encode/input_primitives.h"
#include "encode/sound_data_end.h"
#include "velk/format.h"

namespace velk::encode {

namespace {

using ChunkId = std::array<std::uint8_t, 4>;

bool is_id(const ChunkId& id, const char (&name)[5]) { return std::memcmp(id.data(), name, 4) == 0; }

// A byte of an identifier as it is printed: control and non-ASCII bytes become "?".
int printable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F ? byte : '?'; }

// The "fmt " sub-chunk after its identifier.
bool read_format_chunk(ByteSource& source, const PcmInputOptions& options, InputReport& report, PcmFormat& format) {
  const char* name = report.base_name().c_str();
  std::uint32_t length = 0;
  if (!read_le_uint32(source, length, false, report)) return false;
  if (length < 16) {
    report.print(1, "%s: ERROR: found non-standard 'fmt ' sub-chunk which has length = %u\n", name, length);
    return false;
  }
  if (length != 16 && length != 18) {
    report.print(1, "%s: WARNING: found non-standard 'fmt ' sub-chunk which has length = %u\n", name, length);
  }

  std::uint16_t compression = 0;
  if (!read_le_uint16(source, compression, false, report)) return false;
  if (compression != 1) {
    report.print(1, "%s: ERROR: unsupported compression type %u\n", name, unsigned{compression});
    return false;
  }

  std::uint16_t channels = 0;
  if (!read_le_uint16(source, channels, false, report)) return false;
  if (channels == 0 || channels > kMaxInputChannels) {
    report.print(1, "%s: ERROR: unsupported number channels %u\n", name, unsigned{channels});
    return false;
  }
  if (options.sector_align && channels != 2) {
    report.print(1, "%s: ERROR: file has %u channels, must be 2 for --sector-align\n", name, unsigned{channels});
    return false;
  }

  std::uint32_t sample_rate = 0;
  if (!read_le_uint32(source, sample_rate, false, report)) return false;
  if (!valid_sample_rate(sample_rate)) {
    report.print(1, "%s: ERROR: unsupported sample rate %u\n", name, sample_rate);
    return false;
  }
  if (options.sector_align && sample_rate != 44100) {
    report.print(1, "%s: ERROR: file's sample rate is %u, must be 44100 for --sector-align\n", name, sample_rate);
    return false;
  }

  std::uint32_t bytes_per_second = 0;  // implied by the rest; not trusted
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
  if (!read_le_uint32(source, bytes_per_second, false, report) ||
      !read_le_uint16(source, block_align, false, report) || !read_le_uint16(source, bits, false, report)) {
    return false;
  }
  if (!supported_input_bits(bits)) {
    report.print(1, "%s: ERROR: unsupported bits-per-sample %u\n", name, unsigned{bits});
    return false;
  }
  if (options.sector_align && bits != 16) {
    report.print(1, "%s: ERROR: file has %u bits per sample, must be 16 for --sector-align\n", name, unsigned{bits});
    return false;
  }
  if (unsigned{bits} * channels != unsigned{block_align} * 8) {
    report.print(1, "%s: ERROR: unsupported block alignment (%u), for bits-per-sample=%u, channels=%u\n", name,
                 unsigned{block_align}, unsigned{bits}, unsigned{channels});
    return false;
  }

  // Extension bytes of longer format chunks carry nothing integer PCM needs.
  if (!skip_bytes(source, length - 16)) {
    report.print(1, "%s: ERROR during read while skipping samples\n", name);
    return false;
  }
  format = PcmFormat{channels, bits, sample_rate, false, bits == 8};
  return true;
}

// The data chunk's declared size against what the input holds. Streaming writers put 0,
// 0x7FFFFFFF or 0xFFFFFFFF there when they cannot know the size, and a size beyond the end
// of a file is wrong: in these cases the audio runs to the end of the input. Returns the
// bytes to take (none: read to the end of a pipe).
std::optional<std::uint64_t> trusted_data_size(std::uint32_t declared, std::uint64_t start,
                                               const PcmInputOptions& options, InputReport& report) {
  const char* name = report.base_name().c_str();
  std::optional<std::uint64_t> remaining;
  if (options.input_size) remaining = *options.input_size > start ? *options.input_size - start : 0;
  const bool placeholder = declared == 0x7FFFFFFF || declared == 0xFFFFFFFF;
  if (declared == 0) return remaining;  // the caller says so once it knows that audio followed
  if (!remaining) return placeholder ? std::nullopt : std::optional<std::uint64_t>(declared);
  if (declared == *remaining) return declared;
  if (placeholder) return remaining;
  if (declared > *remaining) {
    report.print(1, "%s: WARNING: 'data' sub-chunk says it holds %u bytes but the file has only %llu after it\n",
                 name, declared, static_cast<unsigned long long>(*remaining));
    report.note_input_short();
    return remaining;
  }
  return declared;
}

}  // namespace

bool read_wave(ByteSource& source, const PcmInputOptions& options, InputReport& report,
               const DataSectionHandler& on_data) {
  const char* name = report.base_name().c_str();
  bool seen_format = false;
  bool seen_data = false;
  PcmFormat format;
  while (!source.at_end()) {
    ChunkId id{};
    const std::size_t got = source.read(id);
    if (source.read_error()) {
      report.print(1, "%s: ERROR during read\n", name);
      return false;
    }
    if (got == 0) break;
    if (got < id.size()) {
      report.print(1, "%s: ERROR: unexpected EOF\n", name);
      return false;
    }

    if (is_id(id, "fmt ") && !seen_format) {
      if (!read_format_chunk(source, options, report, format)) return false;
      seen_format = true;
      continue;
    }

    if (is_id(id, "data") && !seen_data && seen_format) {
      std::uint32_t declared = 0;
      if (!read_le_uint32(source, declared, false, report)) return false;
      const std::uint64_t start = source.position();
      const std::optional<std::uint64_t> length = trusted_data_size(declared, start, options, report);
      if (!on_data(source, format, length, kWaveHeaderSize)) return false;
      seen_data = true;
      if (declared == 0 && source.position() > start) {
        report.print(1, "%s: WARNING: 'data' sub-chunk says it holds no samples; took the %llu bytes after it\n",
                     name, static_cast<unsigned long long>(source.position() - start));
      }
      if (!length) return !source.read_error();  // read to the end of the input
      const SoundDataEnd end = pass_rest_of_sound_data(source, start, *length);
      if (end == SoundDataEnd::read_failed) {
        report.print(1, "%s: ERROR during read\n", name);
        return false;
      }
      if (end == SoundDataEnd::input_ended) return true;
      if (*length & 1) {
        std::uint8_t pad = 0;
        if (source.read(std::span(&pad, 1)) == 0) {
          report.print(1, "%s: ERROR during read of data pad byte\n", name);
          return false;
        }
      }
      continue;
    }

    if (is_id(id, "fmt ")) {
      report.print(1, "%s: WARNING: skipping extra 'fmt ' sub-chunk\n", name);
    } else if (is_id(id, "data") && seen_data) {
      report.print(1, "%s: WARNING: skipping extra 'data' sub-chunk\n", name);
    } else if (is_id(id, "data")) {
      report.print(1, "%s: ERROR: got 'data' sub-chunk before 'fmt' sub-chunk\n", name);
      return false;
    } else {
      report.print(1, "%s: WARNING: skipping unknown sub-chunk '%c%c%c%c'\n", name, printable(id[0]),
                   printable(id[1]), printable(id[2]), printable(id[3]));
    }
    std::uint32_t length = 0;
    if (!read_le_uint32(source, length, false, report)) return false;
    // A chunk that runs past the end of the input is no chunk: often audio that a wrong
    // data size left out, taken for chunks. Only a last pad byte may be missing.
    if (!skip_bytes(source, length)) {
      report.print(1, "%s: ERROR during read while skipping unsupported sub-chunk\n", name);
      return false;
    }
    if ((length & 1) != 0 && !skip_bytes(source, 1) && source.read_error()) {
      report.print(1, "%s: ERROR during read while skipping unsupported sub-chunk\n", name);
      return false;
    }
  }

  if (!seen_format) {
    report.print(1, "%s: ERROR: missing 'fmt ' sub-chunk\n", name);
    return false;
  }
  if (!seen_data) {
    report.print(1, "%s: ERROR: missing 'data' sub-chunk\n", name);
    return false;
  }
  return true;
}

}  // namespace velk::encode
