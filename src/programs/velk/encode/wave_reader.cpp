#include "encode/wave_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "encode/input_primitives.h"
#include "encode/known_chunks.h"
#include "encode/sound_data_end.h"
#include "encode/wave_format_chunk.h"

namespace velk::encode {

namespace {

using ChunkId = std::array<std::uint8_t, 4>;

bool is_id(const ChunkId& id, const char (&name)[5]) { return std::memcmp(id.data(), name, 4) == 0; }

// A byte of an identifier as it is printed: control and non-ASCII bytes become "?".
int printable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F ? byte : '?'; }

// The 32-bit size an RF64 file gives a chunk whose real size is in the "ds64" chunk.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;
constexpr std::uint32_t kDs64FixedLength = 28;  // RIFF size, data size, sample count, table length
constexpr std::uint32_t kDs64EntryLength = 12;  // chunk identifier and 64-bit size

// The sizes of an RF64 file. The table, for chunks other than "data" that outgrow 32 bits,
// is kept only as far as a real file needs it.
struct Ds64 {
  bool seen = false;
  std::uint64_t data_size = 0;
  struct Entry {
    ChunkId id{};
    std::uint64_t size = 0;
    bool used = false;
  };
  std::array<Entry, 8> table{};
  std::size_t table_count = 0;

  // The size of a chunk whose 32-bit field says "in ds64": its table entry's, none without one.
  std::optional<std::uint64_t> take(const ChunkId& id) {
    for (std::size_t k = 0; k < table_count; ++k) {
      if (!table[k].used && table[k].id == id) {
        table[k].used = true;
        return table[k].size;
      }
    }
    return std::nullopt;
  }
};

// The "ds64" chunk after its identifier, through its pad byte.
bool read_ds64_chunk(ByteSource& source, InputReport& report, Ds64& ds64) {
  const char* name = report.base_name().c_str();
  std::uint32_t length = 0;
  if (!read_le_uint32(source, length, false, report)) return false;
  if (length < kDs64FixedLength) {
    report.print(1, "%s: ERROR: 'ds64' chunk has length %u; it needs %u\n", name, length, kDs64FixedLength);
    return false;
  }
  std::uint64_t riff_size = 0;     // the container's size: never needed
  std::uint64_t sample_count = 0;  // what a "fact" chunk would say: implied by the data
  std::uint32_t table_length = 0;
  if (!read_le_uint64(source, riff_size, false, report) || !read_le_uint64(source, ds64.data_size, false, report) ||
      !read_le_uint64(source, sample_count, false, report) || !read_le_uint32(source, table_length, false, report)) {
    return false;
  }
  // The entries that lie inside the chunk; any beyond the kept ones are passed over.
  std::uint32_t entries = std::min(table_length, (length - kDs64FixedLength) / kDs64EntryLength);
  std::uint64_t rest = length - kDs64FixedLength;
  ds64.table_count = 0;
  for (; entries > 0 && ds64.table_count < ds64.table.size(); --entries) {
    Ds64::Entry& entry = ds64.table[ds64.table_count];
    if (source.read(entry.id) != entry.id.size()) {
      report.print(1, "%s: ERROR: unexpected EOF\n", name);
      return false;
    }
    if (!read_le_uint64(source, entry.size, false, report)) return false;
    ++ds64.table_count;
    rest -= kDs64EntryLength;
  }
  if (!skip_bytes(source, rest + (length & 1))) {
    report.print(1, "%s: ERROR during read while skipping unsupported sub-chunk\n", name);
    return false;
  }
  ds64.seen = true;
  return true;
}

// The data chunk's declared size against what the input holds. Streaming writers put 0,
// 0x7FFFFFFF or 0xFFFFFFFF there (all ones in a ds64 chunk) when they cannot know the size,
// and a size beyond the end of a file is wrong: in these cases the audio runs to the end of
// the input. Returns the bytes to take (none: read to the end of a pipe).
std::optional<std::uint64_t> trusted_data_size(std::uint64_t declared, bool placeholder, std::uint64_t start,
                                               const PcmInputOptions& options, InputReport& report) {
  const char* name = report.base_name().c_str();
  std::optional<std::uint64_t> remaining;
  if (options.input_size) remaining = *options.input_size > start ? *options.input_size - start : 0;
  if (declared == 0) return remaining;  // the caller says so once it knows that audio followed
  if (!remaining) return placeholder ? std::nullopt : std::optional<std::uint64_t>(declared);
  if (declared == *remaining) return declared;
  if (placeholder) return remaining;
  if (declared > *remaining) {
    report.print(1, "%s: WARNING: 'data' sub-chunk says it holds %llu bytes but the file has only %llu after it\n",
                 name, static_cast<unsigned long long>(declared), static_cast<unsigned long long>(*remaining));
    report.note_input_short();
    return remaining;
  }
  return declared;
}

// The size the "data" sub-chunk declares, from its own field or the ds64 chunk, and whether
// it is one a writer leaves when it cannot know the size.
struct DeclaredSize {
  std::uint64_t bytes = 0;
  bool placeholder = false;
};

DeclaredSize declared_data_size(std::uint32_t field, const Ds64& ds64) {
  if (field == kSizeInDs64 && ds64.seen) return {ds64.data_size, ds64.data_size == UINT64_MAX};
  return {field, field == 0x7FFFFFFF || field == 0xFFFFFFFF};
}

}  // namespace

bool read_wave(ByteSource& source, const PcmInputOptions& options, InputReport& report,
               const DataSectionHandler& on_data) {
  const char* name = report.base_name().c_str();
  bool seen_format = false;
  bool seen_data = false;
  Ds64 ds64;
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

    if (is_id(id, "ds64") && options.rf64 && !ds64.seen && !seen_data) {
      if (!read_ds64_chunk(source, report, ds64)) return false;
      continue;
    }

    if (is_id(id, "fmt ") && !seen_format) {
      if (!read_wave_format_chunk(source, options, report, format)) return false;
      seen_format = true;
      continue;
    }

    if (is_id(id, "data") && !seen_data && seen_format) {
      std::uint32_t field = 0;
      if (!read_le_uint32(source, field, false, report)) return false;
      const std::uint64_t start = source.position();
      const DeclaredSize declared = declared_data_size(field, ds64);
      const std::optional<std::uint64_t> length =
          trusted_data_size(declared.bytes, declared.placeholder, start, options, report);
      if (!on_data(source, format, length, kWaveHeaderSize)) return false;
      seen_data = true;
      if (declared.bytes == 0 && source.position() > start) {
        report.print(1, "%s: WARNING: 'data' sub-chunk says it holds no samples; took the %llu bytes after it\n", name,
                     static_cast<unsigned long long>(source.position() - start));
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
      report.print(1, "%s: WARNING: skipping extra 'data' sub-chunk; its sound data is not encoded\n", name);
      report.note_input_unread();
    } else if (is_id(id, "data")) {
      report.print(1, "%s: ERROR: got 'data' sub-chunk before 'fmt' sub-chunk\n", name);
      return false;
    } else if (seen_data && (is_id(id, "RIFF") || is_id(id, "RF64") || is_id(id, "BW64"))) {
      // Files written one after another, read as one: the next one's whole body is this "chunk".
      report.print(1, "%s: WARNING: another WAVE file follows this one; its sound data is not encoded\n", name);
      report.note_input_unread();
    } else if (!known_chunk(id, kKnownWaveChunks)) {
      report.print(1, "%s: WARNING: skipping unknown sub-chunk '%c%c%c%c'\n", name, printable(id[0]), printable(id[1]),
                   printable(id[2]), printable(id[3]));
    }
    std::uint32_t field = 0;
    if (!read_le_uint32(source, field, false, report)) return false;
    std::uint64_t length = field;
    if (field == kSizeInDs64 && ds64.seen) length = ds64.take(id).value_or(field);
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
