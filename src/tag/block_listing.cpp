/*
 * Builds the text forms of a file's metadata by appending to one output string that is passed down
 * by reference. blocks_listing writes a heading for each block and then picks a helper by the kind
 * of data the block holds, while tags_listing stops after the first VORBIS_COMMENT block. Numbers
 * are formatted through appendf, whereas text taken from the blocks is appended directly.
 * metadata_shape_problem produces no listing: it checks only where STREAMINFO stands. The blocks
 * are read and never changed.
 */
#include "tag/block_listing.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace velk::tag {

namespace {

// The attribute has the compiler check the arguments from the third on against the format in the
// second. It needs a declaration of its own because GCC does not accept an attribute in this place
// on a definition.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats twice, first into no buffer to learn the length and then straight into the grown string,
// so no line is cut at a fixed size.
void appendf(std::string& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // vsnprintf uses up the va_list it is given, so the measuring pass works on a copy and leaves
  // args fresh for the second pass.
  std::va_list measuring;
  va_copy(measuring, args);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  // A negative length is a formatting error and zero is empty text; both leave the string as it
  // was.
  if (length > 0) {
    const std::size_t start = out.size();
    // The extra byte holds the NUL vsnprintf writes, and the last resize drops it. For "
    // channels: 2\n" the length is 14: the string grows by 15 and is cut back to 14.
    out.resize(start + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, args);
    out.resize(start + static_cast<std::size_t>(length));
  }
  va_end(args);
}

// Text of a fixed field: up to its first NUL.
template <std::size_t N>
std::string_view text_of(const std::array<char, N>& field) {
  // The bound N comes first in the loop test, so a field filled to its end without a NUL yields
  // all N characters and nothing past it is read.
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  // The view points into the field itself and must not outlive the block.
  return {field.data(), length};
}

void list_stream_info(std::string& out, const StreamInfo& info) {
  appendf(out, "  block size: %u to %u samples\n", info.min_blocksize, info.max_blocksize);
  appendf(out, "  frame size: %u to %u bytes\n", info.min_framesize, info.max_framesize);
  appendf(out, "  sample rate: %u Hz\n", info.sample_rate);
  appendf(out, "  channels: %u\n", info.channels);
  appendf(out, "  bits per sample: %u\n", info.bits_per_sample);
  appendf(out, "  total samples: %" PRIu64 "\n", info.total_samples);
  out += "  MD5 signature: " + hex_of(info.md5sum) + "\n";
}

void list_application(std::string& out, const Application& application) {
  out += "  id: " + hex_of(application.id);
  // The id is repeated as text only if all its bytes are printable ASCII, 0x20 to 0x7E. The bytes
  // 61 62 63 64 give 61626364 ("abcd"); a single byte outside the range leaves just the hex.
  bool printable = true;
  for (const std::uint8_t byte : application.id) printable = printable && byte >= 0x20 && byte < 0x7F;
  if (printable) out += " (\"" + std::string(application.id.begin(), application.id.end()) + "\")";
  appendf(out, "\n  data: %zu bytes\n", application.data.size());
}

void list_seek_table(std::string& out, const SeekTable& table) {
  appendf(out, "  points: %zu\n", table.points.size());
  for (std::size_t i = 0; i < table.points.size(); ++i) {
    const SeekPoint& point = table.points[i];
    // A placeholder still takes a number, so the printed index matches the point's position in the
    // table.
    if (point.sample_number == kSeekPointPlaceholder) {
      appendf(out, "  point %zu: placeholder\n", i);
    } else {
      appendf(out, "  point %zu: sample %" PRIu64 ", offset %" PRIu64 ", %u samples\n", i, point.sample_number,
              point.stream_offset, point.frame_samples);
    }
  }
}

void list_vorbis_comment(std::string& out, const VorbisComment& comments) {
  out += "  vendor: ";
  // Appended as a view rather than through %s, which would stop at the first NUL byte. The
  // comments below are handled the same way.
  out += comments.vendor_string.view();
  appendf(out, "\n  comments: %zu\n", comments.comments.size());
  for (std::size_t i = 0; i < comments.comments.size(); ++i) {
    appendf(out, "  comment %zu: ", i);
    out += comments.comments[i].view();
    out += '\n';
  }
}

void list_cue_sheet(std::string& out, const CueSheet& sheet) {
  out += "  catalog number: ";
  out += text_of(sheet.media_catalog_number);
  appendf(out, "\n  lead-in: %" PRIu64 " samples\n", sheet.lead_in);
  appendf(out, "  CD: %s\n", sheet.is_cd ? "yes" : "no");
  appendf(out, "  tracks: %zu\n", sheet.tracks.size());
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueSheetTrack& track = sheet.tracks[i];
    appendf(out, "  track %zu: number %u, offset %" PRIu64 " samples", i, track.number, track.offset);
    // The lead-out is recognised by being last, not by its number. Its line ends here: type,
    // pre-emphasis, ISRC and index points are not listed for it. In a sheet of three tracks that
    // is track 2, counting from 0.
    if (i + 1 == sheet.tracks.size()) {
      out += ", lead-out\n";
      continue;
    }
    out += track.type == 0 ? ", audio" : ", data";
    if (track.pre_emphasis != 0) out += ", pre-emphasis";
    // A field that starts with NUL means no ISRC, and the label is left out with it.
    if (const std::string_view isrc = text_of(track.isrc); !isrc.empty()) {
      out += ", ISRC ";
      out += isrc;
    }
    out += '\n';
    for (std::size_t j = 0; j < track.indices.size(); ++j) {
      appendf(out, "    index %zu: number %u, offset %" PRIu64 " samples\n", j, track.indices[j].number,
              track.indices[j].offset);
    }
  }
}

}  // namespace

const char* type_name(const StreamMetadata& block) {
  // The code may lie beyond the name table, so it is compared with the table's size before it is
  // used as an index.
  const auto code = static_cast<std::size_t>(block.type);
  return code < MetadataTypeString.size() ? MetadataTypeString[code] : "UNKNOWN";
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // The high four bits go first: 0xA5 becomes "a5", and a zero byte still takes two digits.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

const char* metadata_shape_problem(const BlockList& blocks) {
  // The empty test must stay first, since front() on an empty vector is undefined.
  if (blocks.empty() || blocks.front()->type != MetadataType::STREAMINFO) {
    return "its metadata does not begin with a STREAMINFO block";
  }
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i]->type == MetadataType::STREAMINFO) return "it has a second STREAMINFO block";
  }
  return nullptr;
}

std::string tags_listing(const BlockList& blocks, std::string_view prefix) {
  std::string out;
  for (const StreamMetadata* block : blocks) {
    const auto* comments = std::get_if<VorbisComment>(&block->data);
    // Both the type and the held data must match; a block where they disagree is passed over and
    // the search goes on.
    if (block->type != MetadataType::VORBIS_COMMENT || comments == nullptr) continue;
    for (const VorbisCommentEntry& entry : comments->comments) {
      out += prefix;
      out += entry.view();
      out += '\n';
    }
    // Later VORBIS_COMMENT blocks are ignored even when the first one has no comments.
    break;
  }
  return out;
}

std::string blocks_listing(const BlockList& blocks) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const StreamMetadata& block = *blocks[i];
    if (static_cast<std::size_t>(block.type) < MetadataTypeString.size()) {
      appendf(out, "block %zu: %s, %u bytes\n", i, type_name(block), block.length);
    } else {
      appendf(out, "block %zu: type %u (unknown), %u bytes\n", i, static_cast<unsigned>(block.type), block.length);
    }
    // StreamInfo alone is also checked against the block's type. Under any other type it matches
    // none of the branches below, and the block gets just its heading, as does one whose data has
    // no helper.
    if (const auto* info = std::get_if<StreamInfo>(&block.data); info && block.type == MetadataType::STREAMINFO) {
      list_stream_info(out, *info);
    } else if (const auto* application = std::get_if<Application>(&block.data)) {
      list_application(out, *application);
    } else if (const auto* table = std::get_if<SeekTable>(&block.data)) {
      list_seek_table(out, *table);
    } else if (const auto* comments = std::get_if<VorbisComment>(&block.data)) {
      list_vorbis_comment(out, *comments);
    } else if (const auto* sheet = std::get_if<CueSheet>(&block.data)) {
      list_cue_sheet(out, *sheet);
    }
  }
  return out;
}

}  // namespace velk::tag
