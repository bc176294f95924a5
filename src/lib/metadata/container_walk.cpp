/*
 * Finds where the samples of a WAVE, RF64 or AIFF file lie and how they are laid out, reading only
 * headers and never the samples. walk_container picks a walk from the first 12 bytes; the walk
 * then steps from chunk to chunk, checks each size against the file before using it, and fills a
 * ContainerLayout. The format chunk must come before the sample chunk, whose length is checked
 * against the frame size. A WalkResult with a non-empty reason is a refusal and ends the walk at
 * once, while an empty reason lets it go on.
 */
#include "velk/foreign_chunks.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velk {

namespace {

using Id = std::array<std::uint8_t, 4>;

// A 32-bit size field with this value says that the real 64-bit size stands in the 'ds64' chunk.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;
constexpr std::uint32_t kDs64FixedLength = 28;  // RIFF size, data size, sample count, table length
constexpr std::uint32_t kDs64EntryLength = 12;  // chunk identifier and 64-bit size
constexpr std::size_t kMaxDs64Entries = 256;    // far more than any file has chunks of 4 GiB
constexpr std::uint32_t kCommonLength = 18;
constexpr std::uint32_t kCommonLengthAifc = 22;  // with the compression type

// These assemble numbers byte by byte, so neither the alignment of the pointer nor the byte order
// of the machine matters.
std::uint32_t le16(const std::uint8_t* p) { return p[0] | unsigned{p[1]} << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | std::uint64_t{le32(p + 4)} << 32; }
std::uint32_t be16(const std::uint8_t* p) { return unsigned{p[0]} << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// The array reference accepts only literals of four characters; their terminator is not compared.
bool is_id(const Id& id, const char (&name)[5]) { return std::memcmp(id.data(), name, 4) == 0; }

// Bytes outside printable ASCII become '?', so a damaged identifier cannot garble the message or
// end it early.
std::string id_text(const Id& id) {
  std::string text;
  for (std::uint8_t byte : id) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  return text;
}

// The attribute lets the compiler check the arguments of each call against its format string.
WalkResult refusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
WalkResult refusal(const char* format, ...) {
  // A longer message is cut to 255 characters and still terminated.
  std::array<char, 256> text{};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  return {std::nullopt, text.data()};
}

// The format %llu needs exactly this type, and std::uint64_t is unsigned long on some platforms.
unsigned long long ull(std::uint64_t value) { return value; }

// Reads only whole ranges inside the container.
class Bytes {
 public:
  // Keeps a reference to the callback, which must outlive this object.
  Bytes(const ReadAt& read, std::uint64_t total) : read_(read), total_(total) {}
  bool fetch(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // The offset is tested first, so the subtraction cannot wrap, and offset plus size is never
    // formed, which could overflow. The callback is not called for a range that fails.
    return offset <= total_ && out.size() <= total_ - offset && read_(offset, out);
  }
  std::uint64_t total() const { return total_; }

 private:
  const ReadAt& read_;
  std::uint64_t total_;
};

struct ChunkHeader {
  Id id{};
  std::uint32_t field = 0;  // the 32-bit size as written
};

// The chunk header at `offset`, with the chunk's size checked against what follows it.
WalkResult read_chunk_header(const Bytes& bytes, std::uint64_t offset, bool little_endian, ChunkHeader& header) {
  std::array<std::uint8_t, 8> raw{};
  // Needs an offset no greater than the total, which the loop conditions of both walks ensure. In
  // a file of 100 bytes, a header at byte 96 has only 4 bytes left and is refused.
  if (bytes.total() - offset < raw.size())
    return refusal("the file ends inside a chunk header at byte %llu", ull(offset));
  if (!bytes.fetch(offset, raw)) return refusal("the chunk header at byte %llu cannot be read", ull(offset));
  std::memcpy(header.id.data(), raw.data(), 4);
  header.field = little_endian ? le32(raw.data() + 4) : be32(raw.data() + 4);
  return {};
}

// The size of a chunk against the bytes after its header.
WalkResult check_chunk_extent(const Bytes& bytes, const Id& id, std::uint64_t offset, std::uint64_t size) {
  // The header was read before this call, so the body starts within the file and the subtraction
  // below cannot wrap.
  const std::uint64_t body = offset + 8;
  const std::uint64_t after = bytes.total() - body;
  if (size > after) {
    return refusal("chunk '%s' at byte %llu says it holds %llu bytes, but the file has %llu after its header",
                   id_text(id).c_str(), ull(offset), ull(size), ull(after));
  }
  return {};
}

// The offset after a chunk and its pad byte, which the last chunk of a file may lack.
std::uint64_t next_chunk(const Bytes& bytes, std::uint64_t body, std::uint64_t size) {
  // The size has passed check_chunk_extent, so the sum stays within the file. A body at 20 with 5
  // bytes ends at 25; the next chunk is at 26, or the walk ends at 25 if the file does.
  const std::uint64_t end = body + size;
  return end + ((size & 1) != 0 && end < bytes.total() ? 1 : 0);
}

// Filled by read_ds64 and used up by walk_wave. An entry is erased once taken, so chunks with the
// same identifier receive their sizes in the order of the table.
struct Ds64 {
  bool seen = false;
  std::uint64_t data_size = 0;
  std::vector<std::pair<Id, std::uint64_t>> table;  // sizes of the other chunks, each taken once
};

WalkResult read_ds64(const Bytes& bytes, std::uint64_t body, std::uint64_t size, std::uint32_t riff_field, Ds64& ds64) {
  if (size < kDs64FixedLength)
    return refusal("the 'ds64' chunk holds %llu bytes; it needs %u", ull(size), kDs64FixedLength);
  std::array<std::uint8_t, kDs64FixedLength> fixed{};
  if (!bytes.fetch(body, fixed)) return refusal("the 'ds64' chunk cannot be read");
  const std::uint64_t riff_size = le64(fixed.data());
  ds64.data_size = le64(fixed.data() + 8);
  // The stated count is capped by what the chunk has room for, which keeps the reads below inside
  // it: a chunk of 52 bytes has room for (52 - 28) / 12 = 2 entries, even if it claims 5.
  const std::uint64_t entries =
      std::min<std::uint64_t>(le32(fixed.data() + 24), (size - kDs64FixedLength) / kDs64EntryLength);
  if (entries > kMaxDs64Entries) return refusal("the 'ds64' chunk lists %llu chunk sizes", ull(entries));
  for (std::uint64_t k = 0; k < entries; ++k) {
    std::array<std::uint8_t, kDs64EntryLength> entry{};
    if (!bytes.fetch(body + kDs64FixedLength + k * kDs64EntryLength, entry))
      return refusal("the 'ds64' chunk cannot be read");
    Id id{};
    std::memcpy(id.data(), entry.data(), 4);
    ds64.table.emplace_back(id, le64(entry.data() + 4));
  }
  // The 64-bit size must match the file, not counting its first 8 bytes. The 32-bit field in the
  // file header may hold the marker or repeat the same size, but nothing else.
  if (riff_size != bytes.total() - 8 || (riff_field != kSizeInDs64 && riff_field != riff_size)) {
    return refusal("the RF64 size says %llu bytes, but the file has %llu after it", ull(riff_size),
                   ull(bytes.total() - 8));
  }
  // Set only after all checks, since from here on walk_wave looks up marked sizes in this struct.
  ds64.seen = true;
  return {};
}

WalkResult read_wave_format(const Bytes& bytes, std::uint64_t body, std::uint64_t size, ContainerLayout& layout) {
  std::array<std::uint8_t, 16> format{};
  if (size < format.size() || !bytes.fetch(body, format)) return refusal("the 'fmt ' chunk is too short");
  const unsigned channels = le16(format.data() + 2);
  const unsigned block_align = le16(format.data() + 12);
  // Zero channels must be ruled out before the division. The rest demands whole bytes per sample,
  // 1 to 4 of them.
  if (channels == 0 || block_align == 0 || block_align % channels != 0 || block_align / channels > 4) {
    return refusal("the 'fmt ' chunk gives %u channels in blocks of %u bytes", channels, block_align);
  }
  layout.channels = channels;
  layout.frame_bytes = block_align;
  // The width comes from the block size, not from the chunk's own bit count: 2 channels in blocks
  // of 6 bytes give 24 bits.
  layout.container_bits = 8 * (block_align / channels);
  layout.little_endian = true;
  // WAVE stores 8-bit samples unsigned and wider ones signed.
  layout.unsigned_samples = layout.container_bits == 8;
  return {};
}

WalkResult walk_wave(const Bytes& bytes, const std::array<std::uint8_t, 12>& head) {
  // walk_container lets only RIFF, RF64 and BW64 through, so whatever is not RIFF has a 'ds64'
  // chunk to read.
  const bool rf64 = std::memcmp(head.data(), "RIFF", 4) != 0;
  const std::uint32_t riff_field = le32(head.data() + 4);
  ContainerLayout layout;
  layout.form = rf64 ? ContainerForm::rf64_wave : ContainerForm::riff_wave;
  Ds64 ds64;
  bool seen_format = false;
  bool seen_data = false;
  std::uint64_t offset = 12;
  while (offset < bytes.total()) {
    ChunkHeader header;
    if (WalkResult failed = read_chunk_header(bytes, offset, true, header); !failed.reason.empty()) return failed;
    const std::uint64_t body = offset + 8;
    // Later sizes may depend on 'ds64', so it has to be the first chunk.
    if (rf64 && offset == 12 && !is_id(header.id, "ds64"))
      return refusal("the RF64 file does not begin with a 'ds64' chunk");
    std::uint64_t size = header.field;
    // In a RIFF file no 'ds64' is ever read, so there the marker value counts as an ordinary size.
    if (ds64.seen && header.field == kSizeInDs64) {
      // The first 'data' chunk has a size field of its own in 'ds64'; every other marked chunk
      // needs a table entry.
      if (is_id(header.id, "data") && !seen_data) {
        size = ds64.data_size;
      } else {
        auto entry =
            std::find_if(ds64.table.begin(), ds64.table.end(), [&](const auto& e) { return e.first == header.id; });
        if (entry == ds64.table.end()) {
          return refusal("chunk '%s' at byte %llu has its size in 'ds64', which does not give it",
                         id_text(header.id).c_str(), ull(offset));
        }
        size = entry->second;
        ds64.table.erase(entry);
      }
    }
    // Checked after the lookup, so that sizes from 'ds64' are held against the file as well.
    if (WalkResult failed = check_chunk_extent(bytes, header.id, offset, size); !failed.reason.empty()) return failed;
    if (rf64 && offset == 12) {
      if (WalkResult failed = read_ds64(bytes, body, size, riff_field, ds64); !failed.reason.empty()) return failed;
    } else if (is_id(header.id, "fmt ") && !seen_format) {
      if (WalkResult failed = read_wave_format(bytes, body, size, layout); !failed.reason.empty()) return failed;
      seen_format = true;
    } else if (is_id(header.id, "data") && !seen_data) {
      if (!seen_format) return refusal("the 'data' chunk comes before the 'fmt ' chunk");
      // The frame size is not zero here, because read_wave_format refuses a zero block size before
      // seen_format is set. With frames of 4 bytes, 10 bytes of data are refused.
      if (size % layout.frame_bytes != 0) return refusal("the 'data' chunk does not hold whole samples");
      layout.data_offset = body;
      layout.data_bytes = size;
      seen_data = true;
    }
    // Unknown chunks and repeats of 'fmt ' or 'data' end up here unread; the first of each kind
    // counts.
    offset = next_chunk(bytes, body, size);
  }
  // After the walk, so that a file cut short is told by the chunk it ends in.
  if (!rf64 && std::uint64_t{riff_field} + 8 != bytes.total()) {
    return refusal("the RIFF size says %llu bytes, but the file has %llu after it", ull(riff_field),
                   ull(bytes.total() - 8));
  }
  if (!seen_format) return refusal("the file has no 'fmt ' chunk");
  if (!seen_data) return refusal("the file has no 'data' chunk");
  return {layout, {}};
}

WalkResult read_common(const Bytes& bytes, std::uint64_t body, std::uint64_t size, bool aifc, ContainerLayout& layout,
                       std::uint32_t& frames) {
  // Sized for the longer AIFF-C form; a plain AIFF chunk fills only the first 18 bytes.
  std::array<std::uint8_t, kCommonLengthAifc> common{};
  const std::size_t wanted = aifc ? kCommonLengthAifc : kCommonLength;
  if (size < wanted || !bytes.fetch(body, std::span(common).first(wanted)))
    return refusal("the 'COMM' chunk is too short");
  const unsigned channels = be16(common.data());
  frames = be32(common.data() + 2);
  const unsigned bits = be16(common.data() + 6);
  if (channels == 0 || bits == 0 || bits > 32)
    return refusal("the 'COMM' chunk gives %u channels of %u bits", channels, bits);
  layout.channels = channels;
  // Samples are stored in whole bytes, so the width is rounded up: 12 bits take 16 and 20 bits
  // take 24. Two channels of 24 bits then make a frame of 6 bytes.
  layout.container_bits = (bits + 7) / 8 * 8;
  layout.frame_bytes = channels * layout.container_bits / 8;
  layout.little_endian = false;
  layout.unsigned_samples = false;
  // Only AIFF-C names a compression type. Of these, 'sowt' means little-endian samples and 'NONE'
  // the usual big-endian ones; the rest are refused.
  if (aifc) {
    const Id compression = {common[18], common[19], common[20], common[21]};
    if (is_id(compression, "sowt")) {
      layout.little_endian = true;
    } else if (!is_id(compression, "NONE")) {
      return refusal("the AIFF-C compression type '%s' is not plain samples", id_text(compression).c_str());
    }
  }
  return {};
}

WalkResult walk_aiff(const Bytes& bytes, const std::array<std::uint8_t, 12>& head) {
  const std::uint32_t form_field = be32(head.data() + 4);
  const bool aifc = std::memcmp(head.data() + 8, "AIFC", 4) == 0;
  ContainerLayout layout;
  layout.form = aifc ? ContainerForm::aiff_c : ContainerForm::aiff;
  std::uint32_t frames = 0;
  bool seen_common = false;
  bool seen_sound = false;
  std::uint64_t offset = 12;
  while (offset < bytes.total()) {
    ChunkHeader header;
    if (WalkResult failed = read_chunk_header(bytes, offset, false, header); !failed.reason.empty()) return failed;
    const std::uint64_t body = offset + 8;
    const std::uint64_t size = header.field;
    if (WalkResult failed = check_chunk_extent(bytes, header.id, offset, size); !failed.reason.empty()) return failed;
    if (is_id(header.id, "COMM") && !seen_common) {
      if (WalkResult failed = read_common(bytes, body, size, aifc, layout, frames); !failed.reason.empty())
        return failed;
      seen_common = true;
    } else if (is_id(header.id, "SSND") && !seen_sound) {
      if (!seen_common) return refusal("the 'SSND' chunk comes before the 'COMM' chunk");
      // The chunk opens with two 4-byte fields, of which only the first, the offset to the
      // samples, is used.
      std::array<std::uint8_t, 8> fields{};
      if (size < fields.size() || !bytes.fetch(body, fields)) return refusal("the 'SSND' chunk is too short");
      const std::uint32_t data_offset = be32(fields.data());
      // The size is known to be at least 8 by now, so the subtraction cannot wrap. A chunk of 108
      // bytes with an offset of 4 has its samples 12 bytes into the body and holds 96 bytes of
      // them.
      if (data_offset > size - fields.size()) return refusal("the 'SSND' chunk's offset lies outside it");
      layout.data_offset = body + fields.size() + data_offset;
      layout.data_bytes = size - fields.size() - data_offset;
      // Multiplied in 64 bits, as frames times frame size can exceed 32. Those 96 bytes would
      // match 16 frames of 6 bytes.
      if (layout.data_bytes != std::uint64_t{frames} * layout.frame_bytes) {
        return refusal("the 'SSND' chunk holds %llu sample bytes, but 'COMM' gives %u sample frames of %u bytes",
                       ull(layout.data_bytes), frames, layout.frame_bytes);
      }
      seen_sound = true;
    }
    offset = next_chunk(bytes, body, size);
  }
  // Compared after the loop, so a truncated file is reported by the chunk that runs past its end.
  if (std::uint64_t{form_field} + 8 != bytes.total()) {
    return refusal("the FORM size says %llu bytes, but the file has %llu after it", ull(form_field),
                   ull(bytes.total() - 8));
  }
  if (!seen_common) return refusal("the file has no 'COMM' chunk");
  if (!seen_sound) return refusal("the file has no 'SSND' chunk");
  return {layout, {}};
}

}  // namespace

// The switch has no default, so compilers can warn about a form without a name; the last return
// serves values outside the enumeration.
const char* container_form_name(ContainerForm form) {
  switch (form) {
    case ContainerForm::riff_wave:
      return "WAVE";
    case ContainerForm::rf64_wave:
      return "RF64";
    case ContainerForm::aiff:
      return "AIFF";
    case ContainerForm::aiff_c:
      return "AIFF-C";
  }
  return "unknown";
}

// The total must be the real size of the file, since every bound and both outer size checks rest
// on it. BW64 files take the same path as RF64 and are reported as that form.
WalkResult walk_container(const ReadAt& read, std::uint64_t total_size) {
  const Bytes bytes(read, total_size);
  std::array<std::uint8_t, 12> head{};
  if (!bytes.fetch(0, head)) return refusal("the file is too short for a WAVE or AIFF header");
  const bool wave_tag = std::memcmp(head.data() + 8, "WAVE", 4) == 0;
  if (wave_tag && (std::memcmp(head.data(), "RIFF", 4) == 0 || std::memcmp(head.data(), "RF64", 4) == 0 ||
                   std::memcmp(head.data(), "BW64", 4) == 0)) {
    return walk_wave(bytes, head);
  }
  if (std::memcmp(head.data(), "FORM", 4) == 0 &&
      (std::memcmp(head.data() + 8, "AIFF", 4) == 0 || std::memcmp(head.data() + 8, "AIFC", 4) == 0)) {
    return walk_aiff(bytes, head);
  }
  return refusal("the file is neither WAVE, RF64 nor AIFF");
}

}  // namespace velk
