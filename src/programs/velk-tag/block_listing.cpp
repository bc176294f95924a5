/*
 * Prints metadata blocks to a stdio stream as indented text, with one helper for each kind of
 * content that has fields to show. list_blocks writes a heading for a block and then picks the
 * helper by what the block's variant holds. Texts taken from the file go through put_shown, while
 * labels, numbers and hex go straight out. list_tags is the shorter form for tags alone, and
 * metadata_shape_problem prints nothing but returns its reason for the caller to report.
 */
#include "tag/block_listing.h"

#include <cinttypes>
#include <cstdio>

#include "tag/shown_text.h"

namespace velk::tag {

namespace {

// Writes by length, not up to a NUL, since a string_view need not end with one and may hold some
// inside.
void put(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// Text from the file, in the form that shows control characters.
void put_shown(std::FILE* out, std::string_view text) {
  std::string shown;
  append_shown(shown, text);
  put(out, shown);
}

// Text of a fixed field: up to its first NUL.
template <std::size_t N>
std::string_view text_of(const std::array<char, N>& field) {
  // The bound is tested before the byte, so a field filled to its last place, with no NUL, ends at
  // N instead of being read past. The view points into the field and must not outlive it.
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return {field.data(), length};
}

void list_stream_info(std::FILE* out, const StreamInfo& info) {
  std::fprintf(out, "  block size: %u to %u samples\n", info.min_blocksize, info.max_blocksize);
  std::fprintf(out, "  frame size: %u to %u bytes\n", info.min_framesize, info.max_framesize);
  std::fprintf(out, "  sample rate: %u Hz\n", info.sample_rate);
  std::fprintf(out, "  channels: %u\n", info.channels);
  std::fprintf(out, "  bits per sample: %u\n", info.bits_per_sample);
  std::fprintf(out, "  total samples: %" PRIu64 "\n", info.total_samples);
  put(out, "  MD5 signature: " + hex_of(info.md5sum) + "\n");
}

void list_application(std::FILE* out, const Application& application) {
  put(out, "  id: " + hex_of(application.id));
  bool printable = true;
  // One byte outside 0x20 to 0x7E is enough to leave the quoted form out. The bytes 61 62 63 64
  // print as 61626364 ("abcd"); with 00 as the last byte only the hex appears.
  for (const std::uint8_t byte : application.id) printable = printable && byte >= 0x20 && byte < 0x7F;
  if (printable) put(out, " (\"" + std::string(application.id.begin(), application.id.end()) + "\")");
  // The leading newline ends the id line, whether or not the quoted form was added to it.
  std::fprintf(out, "\n  data: %zu bytes\n", application.data.size());
}

void list_seek_table(std::FILE* out, const SeekTable& table) {
  std::fprintf(out, "  points: %zu\n", table.points.size());
  for (std::size_t i = 0; i < table.points.size(); ++i) {
    const SeekPoint& point = table.points[i];
    // The other fields of a placeholder are not printed. It still takes its number, so the numbers
    // shown stay positions in the table.
    if (point.sample_number == kSeekPointPlaceholder) {
      std::fprintf(out, "  point %zu: placeholder\n", i);
    } else {
      std::fprintf(out, "  point %zu: sample %" PRIu64 ", offset %" PRIu64 ", %u samples\n", i, point.sample_number,
                   point.stream_offset, point.frame_samples);
    }
  }
}

void list_vorbis_comment(std::FILE* out, const VorbisComment& comments) {
  put(out, "  vendor: ");
  put_shown(out, comments.vendor_string.view());
  std::fprintf(out, "\n  comments: %zu\n", comments.comments.size());
  for (std::size_t i = 0; i < comments.comments.size(); ++i) {
    std::fprintf(out, "  comment %zu: ", i);
    put_shown(out, comments.comments[i].view());
    put(out, "\n");
  }
}

void list_cue_sheet(std::FILE* out, const CueSheet& sheet) {
  put(out, "  catalog number: ");
  put_shown(out, text_of(sheet.media_catalog_number));
  std::fprintf(out, "\n  lead-in: %" PRIu64 " samples\n", sheet.lead_in);
  std::fprintf(out, "  CD: %s\n", sheet.is_cd ? "yes" : "no");
  std::fprintf(out, "  tracks: %zu\n", sheet.tracks.size());
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueSheetTrack& track = sheet.tracks[i];
    std::fprintf(out, "  track %zu: number %u, offset %" PRIu64 " samples", i, track.number, track.offset);
    // The lead-out is known by its place at the end of the list, not by its track number: of three
    // tracks it is the one at i = 2. Its type, pre-emphasis, ISRC and index points are not listed.
    if (i + 1 == sheet.tracks.size()) {
      put(out, ", lead-out\n");
      continue;
    }
    put(out, track.type == 0 ? ", audio" : ", data");
    if (track.pre_emphasis != 0) put(out, ", pre-emphasis");
    // A field that starts with NUL gives an empty text, and then the label is left out as well.
    if (const std::string_view isrc = text_of(track.isrc); !isrc.empty()) {
      put(out, ", ISRC ");
      put_shown(out, isrc);
    }
    put(out, "\n");
    for (std::size_t j = 0; j < track.indices.size(); ++j) {
      std::fprintf(out, "    index %zu: number %u, offset %" PRIu64 " samples\n", j, track.indices[j].number,
                   track.indices[j].offset);
    }
  }
}

void list_picture(std::FILE* out, const Picture& picture) {
  const auto type = static_cast<std::uint32_t>(picture.type);
  // The number may lie beyond the table of names, so it is compared with the table's size before
  // it is used as an index. The number itself is printed either way.
  std::fprintf(out, "  type: %u (%s)\n", type, type < PictureTypeString.size() ? PictureTypeString[type] : "unknown");
  put(out, "  MIME type: ");
  put_shown(out, picture.mime_type);
  put(out, "\n  description: ");
  put_shown(out, picture.description);
  std::fprintf(out, "\n  size: %u x %u pixels, %u bits per pixel", picture.width, picture.height, picture.depth);
  if (picture.colors != 0) std::fprintf(out, ", %u colours", picture.colors);
  std::fprintf(out, "\n  data: %zu bytes\n", picture.data.size());
}

}  // namespace

const char* type_name(const StreamMetadata& block) {
  const auto code = static_cast<std::size_t>(block.type);
  return code < MetadataTypeString.size() ? MetadataTypeString[code] : "UNKNOWN";
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Two digits stand for each byte, so the text grows without a second allocation.
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // High half first: 0x3A gives '3' and then 'a'.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

const char* metadata_shape_problem(const BlockList& blocks) {
  // The test for an empty list must come first, because front() of an empty vector is undefined.
  if (blocks.empty() || blocks.front()->type != MetadataType::STREAMINFO) {
    return "its metadata does not begin with a STREAMINFO block";
  }
  // Starts at 1, as the block at 0 is known by now to be the STREAMINFO one.
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i]->type == MetadataType::STREAMINFO) return "it has a second STREAMINFO block";
  }
  return nullptr;
}

void list_tags(std::FILE* out, const BlockList& blocks, std::string_view prefix) {
  for (const StreamMetadata* block : blocks) {
    const auto* comments = std::get_if<VorbisComment>(&block->data);
    // Both the type code and the content must agree. A block where they differ is passed over and
    // the search goes on.
    if (block->type != MetadataType::VORBIS_COMMENT || comments == nullptr) continue;
    for (const VorbisCommentEntry& entry : comments->comments) {
      put(out, prefix);
      put_shown(out, entry.view());
      put(out, "\n");
    }
    // Ends the search at the first such block, even if it has no comments; those of later blocks
    // are not listed.
    break;
  }
}

void list_blocks(std::FILE* out, const BlockList& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const StreamMetadata& block = *blocks[i];
    // type_name gives the same word for every code past the table, so such blocks print their
    // number to stay distinguishable.
    if (static_cast<std::size_t>(block.type) < MetadataTypeString.size()) {
      std::fprintf(out, "block %zu: %s, %u bytes\n", i, type_name(block), block.length);
    } else {
      std::fprintf(out, "block %zu: type %u (unknown), %u bytes\n", i, static_cast<unsigned>(block.type), block.length);
    }
    // Stream info is listed only when the type code says STREAMINFO too; the other kinds go by
    // content alone. A block that matches no branch shows just its heading line.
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
    } else if (const auto* picture = std::get_if<Picture>(&block.data)) {
      list_picture(out, *picture);
    }
  }
}

}  // namespace velk::tag
