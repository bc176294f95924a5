/*
 * Parses the body of a "fmt " sub-chunk field by field in file order and fills a PcmFormat, or
 * returns false. Checks run between the reads, as soon as the value they need is known, and the
 * extension is read only when the format code is the extensible one. Its sub-format is judged
 * before the sample width, its valid bits and channel mask after it, because the padding is the
 * width less the valid bits. The result is assigned in the last step, so a failed call leaves the
 * caller's format as it was.
 */
#include "encode/wave_format_chunk.h"

#include <array>
#include <cstring>

#include "encode/input_primitives.h"
#include "common/channel_masks.h"
#include "velk/format.h"

namespace velk::encode {

namespace {

// Format code 2, channels 2, sample rate 4, byte rate 4, block alignment 2 and sample width 2
// bytes: 16.
constexpr std::uint32_t kPlainLength = 16;
// The 16 plain bytes and the 24 that read_extension takes: 2 + 2 + 4 + 16.
constexpr std::uint32_t kExtensibleLength = 40;
// Counts what follows the size field, not the field itself: 2 + 4 + 16 = 22.
constexpr std::uint16_t kExtensionSize = 22;  // valid bits, channel mask and sub-format
constexpr std::uint32_t kSubFormatPcm = 1;
constexpr std::uint32_t kSubFormatFloat = 3;

using Guid = std::array<std::uint8_t, 16>;

// Sub-formats that stand for a format code end in these 12 bytes, after the code.
constexpr std::array<std::uint8_t, 12> kSubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                         0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The extension of an extensible sub-chunk, after the fields of the plain one.
struct Extension {
  std::uint16_t size = 0;
  std::uint16_t valid_bits = 0;
  std::uint32_t channel_mask = 0;
  Guid sub_format{};
};

bool read_extension(ByteSource& source, InputReport& report, Extension& extension) {
  if (!read_le_uint16(source, extension.size, false, report) ||
      !read_le_uint16(source, extension.valid_bits, false, report) ||
      !read_le_uint32(source, extension.channel_mask, false, report)) {
    return false;
  }
  // The read gives back only a count, so a sub-format cut short is reported here.
  if (source.read(extension.sub_format) != extension.sub_format.size()) {
    report.print(1, "%s: ERROR: unexpected EOF\n", report.base_name().c_str());
    return false;
  }
  return true;
}

// Integer PCM only; said before anything about the sample width, which for floating point
// is usually 32 bits.
bool check_sub_format(const Extension& extension, InputReport& report) {
  const char* name = report.base_name().c_str();
  // A larger extension passes: the caller skips the surplus by the length of the sub-chunk, not by
  // this field.
  if (extension.size < kExtensionSize) {
    report.print(1, "%s: ERROR: extensible 'fmt ' sub-chunk has an extension of %u bytes; it needs %u\n", name,
                 unsigned{extension.size}, unsigned{kExtensionSize});
    return false;
  }
  const Guid& guid = extension.sub_format;
  // Little-endian: bytes 01 00 00 00 give 1. The casts keep the shifts unsigned, since a byte of
  // 0x80 or more shifted by 24 does not fit an int.
  const std::uint32_t code =
      guid[0] | (std::uint32_t{guid[1]} << 8) | (std::uint32_t{guid[2]} << 16) | (std::uint32_t{guid[3]} << 24);
  // The first four bytes are a format code only when the other twelve match the tail. Otherwise
  // the whole identifier is printed, with bytes 4 to 7 swapped in pairs because they hold two
  // little-endian 16-bit fields.
  if (std::memcmp(guid.data() + 4, kSubFormatTail.data(), kSubFormatTail.size()) != 0) {
    report.print(1,
                 "%s: ERROR: unsupported extensible sub-format "
                 "{%08X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n",
                 name, code, guid[5], guid[4], guid[7], guid[6], guid[8], guid[9], guid[10], guid[11], guid[12],
                 guid[13], guid[14], guid[15]);
    return false;
  }
  if (code == kSubFormatFloat) {
    report.print(1, "%s: ERROR: unsupported extensible sub-format %u (floating point)\n", name, code);
    return false;
  }
  if (code != kSubFormatPcm) {
    report.print(1, "%s: ERROR: unsupported extensible sub-format %u\n", name, code);
    return false;
  }
  return true;
}

// The valid bits and the channel mask against what a stream can keep: the padding bits to
// drop, or false after printing why not.
bool check_valid_bits_and_mask(const Extension& extension, const PcmInputOptions& options, InputReport& report,
                               unsigned channels, unsigned bits, unsigned& padding_bits) {
  const char* name = report.base_name().c_str();
  // Some writers leave the valid bits at 0: all of them are.
  const unsigned valid = extension.valid_bits == 0 ? bits : extension.valid_bits;
  // Must come before the subtraction below, which is unsigned and would wrap.
  if (valid > bits) {
    report.print(1, "%s: ERROR: %u valid bits do not fit in %u-bit samples\n", name, valid, bits);
    return false;
  }
  if (valid < kMinStoredBits) {
    report.print(1, "%s: ERROR: unsupported valid bits per sample %u\n", name, valid);
    return false;
  }
  // The caller's test sees only the stored width: 12 valid bits in 16-bit samples pass there and
  // are refused here.
  if (options.sector_align && valid != 16) {
    report.print(1, "%s: ERROR: file has %u bits per sample, must be 16 for --sector-align\n", name, valid);
    return false;
  }
  // 20 valid bits in 24-bit samples leave 4 padding bits; a valid count of 0 leaves none.
  padding_bits = bits - valid;

  // A stream keeps its channels in one order per count; a mask that names other speakers, or
  // fewer or more of them, cannot be kept.
  const std::uint32_t mask = extension.channel_mask;
  const std::uint32_t expected = program::default_channel_mask(channels);
  // A mask of 0 names no speakers, so it passes without a message.
  if (mask != 0 && mask != expected) {
    if (!options.channel_map_none) {
      report.print(1,
                   "%s: ERROR: channel mask 0x%X is not the channel order VELK streams have for %u channels "
                   "(0x%X); --channel-map=none encodes the channels in file order\n",
                   name, mask, channels, expected);
      return false;
    }
    report.print(1,
                 "%s: INFO: channel mask 0x%X ignored (--channel-map=none); the %u channels are encoded in file "
                 "order\n",
                 name, mask, channels);
  }
  return true;
}

}  // namespace

// A failed check leaves the source in the middle of the sub-chunk, so the caller cannot go on to
// the next one; read_wave gives up on the input.
bool read_wave_format_chunk(ByteSource& source, const PcmInputOptions& options, InputReport& report,
                            PcmFormat& format) {
  const char* name = report.base_name().c_str();
  std::uint32_t length = 0;
  if (!read_le_uint32(source, length, false, report)) return false;
  // Fewer than 16 bytes cannot hold the plain fields, and the length left to skip at the end would
  // wrap below zero.
  if (length < kPlainLength) {
    report.print(1, "%s: ERROR: found non-standard 'fmt ' sub-chunk which has length = %u\n", name, length);
    return false;
  }

  std::uint16_t compression = 0;
  if (!read_le_uint16(source, compression, false, report)) return false;
  const bool extensible = compression == kWaveFormatExtensible;
  // Only a warning: 18 is the plain form with an extension size field, and other lengths are still
  // read, their surplus skipped.
  if (length != 16 && length != 18 && !(extensible && length == kExtensibleLength)) {
    report.print(1, "%s: WARNING: found non-standard 'fmt ' sub-chunk which has length = %u\n", name, length);
  }
  if (compression != kWaveFormatPcm && !extensible) {
    report.print(1, "%s: ERROR: unsupported compression type %u\n", name, unsigned{compression});
    return false;
  }
  // Keeps the later subtraction of 40 from wrapping, as the first length check does for 16.
  if (extensible && length < kExtensibleLength) {
    report.print(1, "%s: ERROR: extensible 'fmt ' sub-chunk has length %u; it needs %u\n", name, length,
                 kExtensibleLength);
    return false;
  }

  std::uint16_t channels = 0;
  if (!read_le_uint16(source, channels, false, report)) return false;
  // Zero has to be caught here: with a block alignment of 0 as well, the alignment test below
  // would hold.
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
  if (!read_le_uint32(source, bytes_per_second, false, report) || !read_le_uint16(source, block_align, false, report) ||
      !read_le_uint16(source, bits, false, report)) {
    return false;
  }
  Extension extension;
  // A plain sub-chunk reads nothing here, even when it is longer than 16 bytes; its surplus is
  // skipped further down.
  if (extensible && (!read_extension(source, report, extension) || !check_sub_format(extension, report))) {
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
  // Both sides are in bits: two channels of 24 bits need an alignment of 6 bytes, 48 on each side.
  if (unsigned{bits} * channels != unsigned{block_align} * 8) {
    report.print(1, "%s: ERROR: unsupported block alignment (%u), for bits-per-sample=%u, channels=%u\n", name,
                 unsigned{block_align}, unsigned{bits}, unsigned{channels});
    return false;
  }

  // Stays 0 for the plain form, which has no valid bits field.
  unsigned padding_bits = 0;
  if (extensible && !check_valid_bits_and_mask(extension, options, report, channels, bits, padding_bits)) {
    return false;
  }
  // Bytes taken since the length field. A plain sub-chunk of 18 has 2 left to skip, an extensible
  // one of 40 none.
  const std::uint32_t read_so_far = extensible ? kExtensibleLength : kPlainLength;

  // What else a longer sub-chunk holds carries nothing integer PCM needs; an odd length is
  // followed by a pad byte, as after every chunk.
  if (!skip_bytes(source, length - read_so_far)) {
    report.print(1, "%s: ERROR during read while skipping samples\n", name);
    return false;
  }
  // A pad byte missing at the end of the input is accepted; only a read error fails.
  if ((length & 1) != 0 && !skip_bytes(source, 1) && source.read_error()) {
    report.print(1, "%s: ERROR during read while skipping samples\n", name);
    return false;
  }
  // WAVE stores samples of 8 bits unsigned and wider ones signed, hence the test for 8.
  format = PcmFormat{channels, bits, sample_rate, false, bits == 8, padding_bits};
  return true;
}

}  // namespace velk::encode
