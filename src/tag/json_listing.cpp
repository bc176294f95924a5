/*
 * Turns a file's name, tags and blocks into one JSON document on a single line. json_listing
 * builds the tags array from the first VORBIS_COMMENT block, then one object per block through
 * block_fields, which merges the fields for the data held into a common head. The ordered JSON
 * type keeps keys in the order they are inserted, so the order in these initialisers is the order
 * in the output. Text is copied byte for byte, and bytes that are not UTF-8 are dealt with only in
 * the final dump.
 */
#include "tag/json_listing.h"

#include <nlohmann/json.hpp>

#include "tag/block_listing.h"

namespace velk::tag {

namespace {

using Json = nlohmann::ordered_json;

std::string text_of(std::string_view bytes) { return std::string(bytes); }

// For fixed-size fields: the text ends at the first NUL, or at N when there is none.
template <std::size_t N>
std::string text_of(const std::array<char, N>& field) {
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field.data(), length);
}

Json stream_info(const StreamInfo& info) {
  return Json{{"min_blocksize", info.min_blocksize}, {"max_blocksize", info.max_blocksize},
              {"min_framesize", info.min_framesize}, {"max_framesize", info.max_framesize},
              {"sample_rate", info.sample_rate},     {"channels", info.channels},
              {"bits_per_sample", info.bits_per_sample}, {"total_samples", info.total_samples},
              {"md5", hex_of(info.md5sum)}};
}

Json application(const Application& application) {
  Json out{{"id", hex_of(application.id)}};
  bool printable = true;
  for (const std::uint8_t byte : application.id) printable = printable && byte >= 0x20 && byte < 0x7F;
  // The key is absent, not null, when a byte of the id falls outside 0x20 to 0x7E.
  if (printable) out["id_text"] = std::string(application.id.begin(), application.id.end());
  out["data_length"] = application.data.size();
  return out;
}

Json seek_table(const SeekTable& table) {
  // Made an array explicitly, because a default Json value is null and an empty table would then
  // print null instead of [].
  Json points = Json::array();
  for (const SeekPoint& point : table.points) {
    if (point.sample_number == kSeekPointPlaceholder) {
      // A placeholder has this one key and no sample, offset or samples, so a reader must test for
      // it before using a point.
      points.push_back(Json{{"placeholder", true}});
    } else {
      points.push_back(
          Json{{"sample", point.sample_number}, {"offset", point.stream_offset}, {"samples", point.frame_samples}});
    }
  }
  return Json{{"points", std::move(points)}};
}

Json vorbis_comment(const VorbisComment& comments) {
  Json entries = Json::array();
  for (const VorbisCommentEntry& entry : comments.comments) entries.push_back(text_of(entry.view()));
  return Json{{"vendor", text_of(comments.vendor_string.view())}, {"comments", std::move(entries)}};
}

Json cue_sheet(const CueSheet& sheet) {
  Json tracks = Json::array();
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueSheetTrack& track = sheet.tracks[i];
    Json indices = Json::array();
    for (const CueSheetIndex& index : track.indices) indices.push_back(Json{{"number", index.number}, {"offset", index.offset}});
    // Each track has the same keys, the lead-out included. It is the last track by position, so a
    // sheet of three tracks has lead_out true at index 2 only. A missing ISRC is an empty string.
    tracks.push_back(Json{{"number", track.number},
                          {"offset", track.offset},
                          {"lead_out", i + 1 == sheet.tracks.size()},
                          {"audio", track.type == 0},
                          {"pre_emphasis", track.pre_emphasis != 0},
                          {"isrc", text_of(track.isrc)},
                          {"indices", std::move(indices)}});
  }
  return Json{{"catalog", text_of(sheet.media_catalog_number)},
              {"lead_in", sheet.lead_in},
              {"is_cd", sheet.is_cd},
              {"tracks", std::move(tracks)}};
}

Json block_fields(const StreamMetadata& block) {
  Json out{{"type", type_name(block)}, {"code", static_cast<unsigned>(block.type)}, {"length", block.length}};
  // Stays null when no branch below matches, as for a block whose data has no helper here.
  Json fields;
  if (const auto* info = std::get_if<StreamInfo>(&block.data); info && block.type == MetadataType::STREAMINFO) {
    fields = stream_info(*info);
  } else if (const auto* app = std::get_if<Application>(&block.data)) {
    fields = application(*app);
  } else if (const auto* table = std::get_if<SeekTable>(&block.data)) {
    fields = seek_table(*table);
  } else if (const auto* comments = std::get_if<VorbisComment>(&block.data)) {
    fields = vorbis_comment(*comments);
  } else if (const auto* sheet = std::get_if<CueSheet>(&block.data)) {
    fields = cue_sheet(*sheet);
  }
  // update throws when given null, so a block without fields keeps just type, code and length. The
  // merged keys follow those three, and none of the helpers uses one of these names, so nothing is
  // overwritten.
  if (fields.is_object()) out.update(fields);
  return out;
}

// The first VORBIS_COMMENT block's comments as name and value; a comment without "=" has
// no value (null).
Json tags(const BlockList& blocks) {
  Json out = Json::array();
  for (const StreamMetadata* block : blocks) {
    const auto* comments = std::get_if<VorbisComment>(&block->data);
    if (block->type != MetadataType::VORBIS_COMMENT || comments == nullptr) continue;
    for (const VorbisCommentEntry& entry : comments->comments) {
      const std::string_view text = entry.view();
      // Only the first "=" splits: "A=B=C" gives the name "A" and the value "B=C". "A=" gives an
      // empty string, which stays distinct from null.
      const std::size_t equals = text.find('=');
      if (equals == std::string_view::npos) {
        out.push_back(Json{{"name", text_of(text)}, {"value", nullptr}});
      } else {
        out.push_back(Json{{"name", text_of(text.substr(0, equals))}, {"value", text_of(text.substr(equals + 1))}});
      }
    }
    // One block supplies the tags; comments in later blocks still appear under "blocks".
    break;
  }
  return out;
}

}  // namespace

std::string json_listing(std::string_view file, const BlockList& blocks) {
  Json document{{"file", text_of(file)}, {"tags", tags(blocks)}};
  Json list = Json::array();
  for (const StreamMetadata* block : blocks) list.push_back(block_fields(*block));
  document["blocks"] = std::move(list);
  // An indent of -1 keeps everything on one line, and false leaves non-ASCII characters unescaped.
  // The replace handler puts U+FFFD for invalid UTF-8, which can occur in tags or file names; the
  // default handler would throw and lose the whole listing.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velk::tag
