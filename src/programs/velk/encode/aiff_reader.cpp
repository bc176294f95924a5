/*
 * Walks the chunks of an AIFF or AIFF-C input and hands its sound data to a callback. The source
 * must stand at the first chunk identifier when read_aiff starts. The first COMM chunk fills a
 * CommonChunk, which the first SSND chunk needs both to describe the samples and to check its own
 * length, so COMM has to come first. Other chunks are skipped by their length, some with a
 * warning. For the walk to go on, each helper must leave the source just behind its chunk, pad
 * byte included.
 */
#include "encode/aiff_reader.h"

#include <array>
#include <cstring>

#include "encode/input_primitives.h"
#include "encode/known_chunks.h"
#include "encode/sound_data_end.h"
#include "velk/format.h"

namespace velk::encode {

namespace {

using ChunkId = std::array<std::uint8_t, 4>;

bool is_id(const ChunkId& id, const char (&name)[5]) { return std::memcmp(id.data(), name, 4) == 0; }

// The identifier as printable text: control and non-ASCII bytes become "?".
std::array<char, 5> id_text(const ChunkId& id) {
  // The fifth element stays zero and ends the text for %s.
  std::array<char, 5> text{};
  for (std::size_t k = 0; k < id.size(); ++k) {
    text[k] = id[k] >= 0x20 && id[k] < 0x7F ? static_cast<char>(id[k]) : '?';
  }
  return text;
}

constexpr std::uint32_t kCommonLength = 18;
constexpr std::uint32_t kCommonLengthAifc = 22;  // with the compression type

// The whole bytes a sample of `bits` bits takes.
unsigned container_bits(unsigned bits) { return (bits + 7) / 8 * 8; }

// What read_sound_chunk needs from COMM; filled only once the whole chunk has been read and
// accepted.
struct CommonChunk {
  PcmFormat format;
  std::uint32_t sample_frames = 0;
};

// The COMM chunk after its identifier.
bool read_common_chunk(ByteSource& source, const PcmInputOptions& options, InputReport& report, CommonChunk& common) {
  const char* name = report.base_name().c_str();
  std::uint32_t length = 0;
  if (!read_be_uint32(source, length, false, report)) return false;
  if (length < kCommonLength) {
    report.print(1, "%s: ERROR: non-standard 'COMM' chunk has length = %u\n", name, length);
    return false;
  }
  if (options.aifc && length < kCommonLengthAifc) {
    report.print(1, "%s: ERROR: AIFF-C 'COMM' chunk has length %u; it needs %u\n", name, length, kCommonLengthAifc);
    return false;
  }
  // AIFF-C adds the compression type and its name, a text of any length.
  if (!options.aifc && length != kCommonLength) {
    report.print(1, "%s: WARNING: non-standard 'COMM' chunk has length = %u\n", name, length);
  }
  // The bytes after the 18 fixed ones, pad byte included. The length checks above keep this
  // subtraction, and the later one for the compression type, from wrapping; the sum is 64-bit
  // because 4294967295 plus a pad byte would wrap in 32. An AIFF-C length of 24 gives 6 here, and
  // 2 to skip after the type.
  std::uint64_t extra = std::uint64_t{length} + (length & 1) - kCommonLength;

  std::uint16_t channels = 0;
  if (!read_be_uint16(source, channels, false, report)) return false;
  if (channels == 0 || channels > kMaxInputChannels) {
    report.print(1, "%s: ERROR: unsupported number channels %u\n", name, unsigned{channels});
    return false;
  }
  if (options.sector_align && channels != 2) {
    report.print(1, "%s: ERROR: file has %u channels, must be 2 for --sector-align\n", name, unsigned{channels});
    return false;
  }

  std::uint32_t sample_frames = 0;
  std::uint16_t bits = 0;
  if (!read_be_uint32(source, sample_frames, false, report) || !read_be_uint16(source, bits, false, report)) {
    return false;
  }
  // Sizes between whole bytes are kept left-justified in the next whole byte, zero below.
  if (bits < kMinStoredBits || !supported_input_bits(container_bits(bits))) {
    report.print(1, "%s: ERROR: unsupported bits per sample %u\n", name, unsigned{bits});
    return false;
  }
  if (options.sector_align && bits != 16) {
    report.print(1, "%s: ERROR: file has %u bits per sample, must be 16 for --sector-align\n", name, unsigned{bits});
    return false;
  }

  std::uint32_t sample_rate = 0;
  if (!read_extended_rate(source, sample_rate, report)) return false;
  if (!valid_sample_rate(sample_rate)) {
    report.print(1, "%s: ERROR: unsupported sample rate %u\n", name, sample_rate);
    return false;
  }
  if (options.sector_align && sample_rate != 44100) {
    report.print(1, "%s: ERROR: file's sample rate is %u, must be 44100 for --sector-align\n", name, sample_rate);
    return false;
  }

  // The compression type "sowt" changes the byte order of the samples only; the chunk fields are
  // read as big-endian either way.
  bool big_endian = true;
  if (options.aifc) {
    ChunkId compression{};
    if (source.read(compression) != compression.size()) {
      report.print(1, "%s: ERROR: unexpected EOF\n", name);
      return false;
    }
    extra -= compression.size();
    if (is_id(compression, "sowt")) {
      big_endian = false;
    } else if (!is_id(compression, "NONE")) {
      report.print(1, "%s: ERROR: unsupported AIFF-C compression type '%s'\n", name, id_text(compression).data());
      return false;
    }
  }

  // Passes the compression name and the pad byte, so that the next identifier is read from the
  // right place.
  if (!skip_bytes(source, extra)) {
    report.print(1, "%s: ERROR during read while skipping extra COMM data\n", name);
    return false;
  }
  const unsigned container = container_bits(bits);
  // A 12-bit file is described as 16-bit samples with 16 - 12 = 4 padding bits, matching how they
  // are stored.
  common.format = PcmFormat{channels, container, sample_rate, big_endian, false, container - bits};
  common.sample_frames = sample_frames;
  return true;
}

// Tells read_aiff how to continue: go_on reads the next chunk, done ends with success because the
// input is over, and failed ends without a further message.
enum class Walk { go_on, done, failed };

// The SSND chunk after its identifier, with a COMM chunk already read.
Walk read_sound_chunk(ByteSource& source, const CommonChunk& common, InputReport& report,
                      const DataSectionHandler& on_data) {
  const char* name = report.base_name().c_str();
  std::uint32_t length = 0;
  std::uint32_t offset = 0;
  std::uint32_t block_size = 0;
  if (!read_be_uint32(source, length, false, report) || !read_be_uint32(source, offset, false, report) ||
      !read_be_uint32(source, block_size, false, report)) {
    return Walk::failed;
  }
  if (block_size != 0) {
    report.print(1, "%s: ERROR: block size is %u; must be 0\n", name, block_size);
    return Walk::failed;
  }
  // The offset and block size fields and the offset bytes all lie inside the chunk.
  const std::uint64_t expected_bytes =
      std::uint64_t{common.sample_frames} * common.format.bytes_per_interleaved_sample();
  // The order of the tests matters: length - 8 would wrap for a length under 8, and length - 8 -
  // offset for too large an offset. For 100 frames of 16-bit stereo and an offset of 0, the length
  // must be 408.
  if (length < 8 || offset > length - 8 || length - 8 - offset != expected_bytes) {
    report.print(1, "%s: ERROR: SSND chunk size inconsistent with sample frame count\n", name);
    return Walk::failed;
  }
  if (!skip_bytes(source, offset)) {
    report.print(1, "%s: ERROR: skipping offset in SSND chunk\n", name);
    return Walk::failed;
  }

  // Taken after the offset bytes and before on_data gets the source, so that it marks the first
  // sample byte for pass_rest_of_sound_data.
  const std::uint64_t start = source.position();
  if (!on_data(source, common.format, expected_bytes, kAiffHeaderSize)) return Walk::failed;
  const SoundDataEnd end = pass_rest_of_sound_data(source, start, expected_bytes);
  if (end == SoundDataEnd::read_failed) {
    report.print(1, "%s: ERROR during read\n", name);
    return Walk::failed;
  }
  if (end == SoundDataEnd::input_ended) return Walk::done;
  // The parity is that of the whole chunk, not of the sound data alone: an odd offset before 400
  // sample bytes also calls for a pad byte. A missing one is an error here.
  if (length & 1) {
    std::uint8_t pad = 0;
    if (source.read(std::span(&pad, 1)) == 0) {
      report.print(1, "%s: ERROR during read of SSND pad byte\n", name);
      return Walk::failed;
    }
  }
  return Walk::go_on;
}

}  // namespace

bool read_aiff(ByteSource& source, const PcmInputOptions& options, InputReport& report,
               const DataSectionHandler& on_data) {
  const char* name = report.base_name().c_str();
  bool seen_common = false;
  bool seen_sound = false;
  CommonChunk common;
  while (!source.at_end()) {
    ChunkId id{};
    const std::size_t got = source.read(id);
    // Tested before the count, since a failed read can also come up short and would pass for the
    // end of the input.
    if (source.read_error()) {
      report.print(1, "%s: ERROR during read\n", name);
      return false;
    }
    if (got == 0) break;
    if (got < id.size()) {
      report.print(1, "%s: ERROR: incomplete chunk identifier\n", name);
      return false;
    }

    // Only the first COMM counts; a later one falls through to the warning and the skip below, so
    // the format cannot change once sound data has been described with it.
    if (is_id(id, "COMM") && !seen_common) {
      if (!read_common_chunk(source, options, report, common)) return false;
      seen_common = true;
      continue;
    }

    if (is_id(id, "SSND") && !seen_sound) {
      if (!seen_common) {
        report.print(1, "%s: ERROR: got 'SSND' chunk before 'COMM' chunk\n", name);
        return false;
      }
      const Walk walk = read_sound_chunk(source, common, report, on_data);
      if (walk == Walk::failed) return false;
      seen_sound = true;
      if (walk == Walk::done) return true;
      continue;
    }

    if (options.aifc && is_id(id, "FVER")) {
      // The version every AIFF-C file carries: nothing to read in it, nothing to warn about.
    } else if (is_id(id, "COMM")) {
      report.print(1, "%s: WARNING: skipping extra 'COMM' chunk\n", name);
    } else if (is_id(id, "SSND")) {
      report.print(1, "%s: WARNING: skipping extra 'SSND' chunk; its sound data is not encoded\n", name);
      report.note_input_unread();
    } else if (seen_sound && is_id(id, "FORM")) {
      // Files written one after another, read as one: the next one's whole body is this "chunk".
      report.print(1, "%s: WARNING: another AIFF file follows this one; its sound data is not encoded\n", name);
      report.note_input_unread();
    } else if (!known_chunk(id, kKnownAiffChunks)) {
      report.print(1, "%s: WARNING: skipping unknown chunk '%s'\n", name, id_text(id).data());
    }
    // Chunks not handled above end up here, warned about or not, with the source still at their
    // length field.
    std::uint32_t length = 0;
    if (!read_be_uint32(source, length, false, report)) return false;
    // A chunk that runs past the end of the input is no chunk; only a last pad byte may be
    // missing.
    if (!skip_bytes(source, length) || ((length & 1) != 0 && !skip_bytes(source, 1) && source.read_error())) {
      report.print(0, "%s: ERROR during read while skipping unknown chunk\n", name);
      return false;
    }
  }

  // The end of the input is a success only if sound data was passed on; otherwise the missing
  // chunk is named, COMM before SSND.
  if (seen_sound) return true;
  if (!seen_common) {
    report.print(1, "%s: ERROR: missing COMM chunk\n", name);
  } else {
    report.print(1, "%s: ERROR: missing SSND chunk\n", name);
  }
  return false;
}

}  // namespace velk::encode
