/*
 * Writes a file's metadata as one JSON object on a single line: the file name, the tags split into
 * name and value, and then every block with its fields. list_json opens the outer object and hands
 * one JsonWriter to the helpers, which add their fields to whatever object or array is open at
 * that moment. The writer does not check nesting, so each begin needs its end, and inside an
 * object a key must come before its value.
 */
#include "tag/json_listing.h"

#include <cinttypes>
#include <nlohmann/json.hpp>

#include "tag/block_listing.h"

namespace velk::tag {

namespace {

template <std::size_t N>
std::string_view text_of(const std::array<char, N>& field) {
  // A field of nothing but NULs gives an empty text, which is still written as "" so that the key
  // is present.
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return {field.data(), length};
}

// Writes one JSON document as it goes: the separators are its own, every string goes through
// the JSON library's escaping (bytes that are not UTF-8 become U+FFFD), so the document never
// has to be held whole.
class JsonWriter {
 public:
  // The stream is borrowed: the writer neither opens nor closes it.
  explicit JsonWriter(std::FILE* out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // Clears the flag after the colon, or the value that follows would be preceded by a comma.
  void key(std::string_view name) {
    separate();
    string(name);
    std::fputc(':', out_);
    need_comma_ = false;
  }

  // Callers wrap C strings in std::string_view, because a bare const char* would choose the bool
  // overload: pointer to bool is a standard conversion and wins over the class conversion.
  void value(std::string_view text) {
    separate();
    string(text);
    need_comma_ = true;
  }
  // Narrower integers are widened to std::uint64_t by the callers, since an unsigned int converts
  // equally well to this overload and to the bool one and the call would be ambiguous.
  void value(std::uint64_t number) {
    separate();
    std::fprintf(out_, "%" PRIu64, number);
    need_comma_ = true;
  }
  void value(bool truth) {
    separate();
    std::fputs(truth ? "true" : "false", out_);
    need_comma_ = true;
  }
  void null() {
    separate();
    std::fputs("null", out_);
    need_comma_ = true;
  }

  template <typename T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

 private:
  // The comma is written before an item, not after one, so the last item needs no special case: in
  // [1,2] only the 2 finds the flag set.
  void separate() {
    if (need_comma_) std::fputc(',', out_);
  }
  // The bracket is itself an item of the enclosing level and may need a comma, while the first
  // item inside must not have one.
  void open(char bracket) {
    separate();
    std::fputc(bracket, out_);
    need_comma_ = false;
  }
  // A closed object or array counts as a finished item of the level around it, even when it was
  // empty. That is why one flag is enough and no stack of levels is kept.
  void close(char bracket) {
    std::fputc(bracket, out_);
    need_comma_ = true;
  }
  void string(std::string_view text) {
    // Printable ASCII without quote or backslash is its own JSON text; the rest is the library's.
    bool plain = true;
    // Bytes from 0x80 up fail this test whether char is signed or not: as negative values they are
    // below 0x20, otherwise they are above 0x7E.
    for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    if (plain) {
      std::fputc('"', out_);
      std::fwrite(text.data(), 1, text.size(), out_);
      std::fputc('"', out_);
      return;
    }
    // The indent of -1 keeps the output on one line, and the result brings its own quotes. With
    // the default error handler, bytes that are not UTF-8 would throw instead of being replaced.
    const std::string escaped =
        nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(escaped.data(), 1, escaped.size(), out_);
  }

  std::FILE* out_;
  // True once an item is complete at the current level, so that the next one is set off by a
  // comma.
  bool need_comma_ = false;
};

void stream_info(JsonWriter& json, const StreamInfo& info) {
  json.field("min_blocksize", std::uint64_t{info.min_blocksize});
  json.field("max_blocksize", std::uint64_t{info.max_blocksize});
  json.field("min_framesize", std::uint64_t{info.min_framesize});
  json.field("max_framesize", std::uint64_t{info.max_framesize});
  json.field("sample_rate", std::uint64_t{info.sample_rate});
  json.field("channels", std::uint64_t{info.channels});
  json.field("bits_per_sample", std::uint64_t{info.bits_per_sample});
  json.field("total_samples", info.total_samples);
  // The temporary string from hex_of lives until the end of the full expression, so the view stays
  // valid through the call.
  json.field("md5", std::string_view(hex_of(info.md5sum)));
}

void application(JsonWriter& json, const Application& application) {
  json.field("id", std::string_view(hex_of(application.id)));
  bool printable = true;
  for (const std::uint8_t byte : application.id) printable = printable && byte >= 0x20 && byte < 0x7F;
  // The key is absent when a byte is not printable; a reader can count on "id" alone.
  if (printable) {
    json.field("id_text",
               std::string_view(reinterpret_cast<const char*>(application.id.data()), application.id.size()));
  }
  json.field("data_length", std::uint64_t{application.data.size()});
}

void seek_table(JsonWriter& json, const SeekTable& table) {
  json.key("points");
  json.begin_array();
  for (const SeekPoint& point : table.points) {
    json.begin_object();
    // A placeholder object has this key and no others, and ordinary points do not have it.
    if (point.sample_number == kSeekPointPlaceholder) {
      json.field("placeholder", true);
    } else {
      json.field("sample", point.sample_number);
      json.field("offset", point.stream_offset);
      json.field("samples", std::uint64_t{point.frame_samples});
    }
    json.end_object();
  }
  json.end_array();
}

void vorbis_comment(JsonWriter& json, const VorbisComment& comments) {
  json.field("vendor", comments.vendor_string.view());
  json.key("comments");
  json.begin_array();
  // Each comment is one unsplit string here; tags() is where name and value are separated.
  for (const VorbisCommentEntry& entry : comments.comments) json.value(entry.view());
  json.end_array();
}

void cue_sheet(JsonWriter& json, const CueSheet& sheet) {
  json.field("catalog", text_of(sheet.media_catalog_number));
  json.field("lead_in", sheet.lead_in);
  json.field("is_cd", sheet.is_cd);
  json.key("tracks");
  json.begin_array();
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueSheetTrack& track = sheet.tracks[i];
    json.begin_object();
    json.field("number", std::uint64_t{track.number});
    json.field("offset", track.offset);
    // Decided by position, as in the text listing, but here the lead-out track keeps all its
    // fields and its index array.
    json.field("lead_out", i + 1 == sheet.tracks.size());
    json.field("audio", track.type == 0);
    json.field("pre_emphasis", track.pre_emphasis != 0);
    json.field("isrc", text_of(track.isrc));
    json.key("indices");
    json.begin_array();
    for (const CueSheetIndex& index : track.indices) {
      json.begin_object();
      json.field("number", std::uint64_t{index.number});
      json.field("offset", index.offset);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

// The picture's fields without its data, which only its length stands for.
void picture(JsonWriter& json, const Picture& picture) {
  json.field("picture_type", std::uint64_t{static_cast<std::uint32_t>(picture.type)});
  json.field("mime_type", std::string_view(picture.mime_type));
  json.field("description", std::string_view(picture.description));
  json.field("width", std::uint64_t{picture.width});
  json.field("height", std::uint64_t{picture.height});
  json.field("depth", std::uint64_t{picture.depth});
  json.field("colors", std::uint64_t{picture.colors});
  json.field("data_length", std::uint64_t{picture.data.size()});
}

void block_fields(JsonWriter& json, const StreamMetadata& block) {
  json.begin_object();
  json.field("type", std::string_view(type_name(block)));
  // Tells apart the blocks whose type is "UNKNOWN", as that name covers all codes past the table.
  json.field("code", std::uint64_t{static_cast<unsigned>(block.type)});
  json.field("length", std::uint64_t{block.length});
  // Content that matches no branch, or a StreamInfo under another type code, leaves an object with
  // just type, code and length.
  if (const auto* info = std::get_if<StreamInfo>(&block.data); info && block.type == MetadataType::STREAMINFO) {
    stream_info(json, *info);
  } else if (const auto* app = std::get_if<Application>(&block.data)) {
    application(json, *app);
  } else if (const auto* table = std::get_if<SeekTable>(&block.data)) {
    seek_table(json, *table);
  } else if (const auto* comments = std::get_if<VorbisComment>(&block.data)) {
    vorbis_comment(json, *comments);
  } else if (const auto* sheet = std::get_if<CueSheet>(&block.data)) {
    cue_sheet(json, *sheet);
  } else if (const auto* image = std::get_if<Picture>(&block.data)) {
    picture(json, *image);
  }
  json.end_object();
}

// The first VORBIS_COMMENT block's comments as name and value; a comment without "=" has
// no value (null).
void tags(JsonWriter& json, const BlockList& blocks) {
  json.begin_array();
  for (const StreamMetadata* block : blocks) {
    const auto* comments = std::get_if<VorbisComment>(&block->data);
    if (block->type != MetadataType::VORBIS_COMMENT || comments == nullptr) continue;
    for (const VorbisCommentEntry& entry : comments->comments) {
      const std::string_view text = entry.view();
      // Only the first "=" separates: "A=b=c" gives the name "A" and the value "b=c", and "A="
      // gives an empty value, not null.
      const std::size_t equals = text.find('=');
      json.begin_object();
      // Without an "=" the count is npos, and substr then takes the whole text as the name.
      json.field("name", text.substr(0, equals));
      if (equals == std::string_view::npos) {
        json.key("value");
        json.null();
      } else {
        json.field("value", text.substr(equals + 1));
      }
      json.end_object();
    }
    // Later VORBIS_COMMENT blocks do not add to this array, but their comments still appear under
    // "blocks". With no such block the array is empty.
    break;
  }
  json.end_array();
}

}  // namespace

void list_json(std::FILE* out, std::string_view file, const BlockList& blocks) {
  JsonWriter json(out);
  json.begin_object();
  json.field("file", file);
  json.key("tags");
  tags(json, blocks);
  json.key("blocks");
  json.begin_array();
  for (const StreamMetadata* block : blocks) block_fields(json, *block);
  json.end_array();
  json.end_object();
  // The writer puts no line breaks inside the document, so this newline makes it exactly one line.
  std::fputc('\n', out);
}

}  // namespace velk::tag
