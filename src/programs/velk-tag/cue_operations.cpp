// --cue-in and --cue-out: a cue sheet text stored as the file's CUESHEET block, with a seek
// point at each of its index points, as the encoder's --cuesheet does; and the block written
// out as text.
#include <string>

#include "common/console.h"
#include "common/cue_sheet_import.h"
#include "tag/operations.h"
#include "tag/seek_point_merge.h"
#include "velk/cuesheet.h"
#include "velk/metadata.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

namespace {

// The samples the cue sheet's lead-out marks: STREAMINFO's total, or the decoded one when
// STREAMINFO does not know it.
std::optional<std::uint64_t> stream_length(FileEdit& edit) {
  if (edit.stream_info().total_samples > 0) return edit.stream_info().total_samples;
  const StreamScan* scan = edit.scan();
  if (scan == nullptr) return std::nullopt;
  return scan->total_samples;
}

// The CUESHEET tag follows the sheet: the whole text when the block cannot hold it all, and
// none (a stale one removed) when it can.
bool keep_whole_text(FileEdit& edit, const std::optional<std::string>& text) {
  if (!text) {
    StreamMetadata* tags = first_block(edit.chain(), MetadataType::VORBIS_COMMENT);
    return tags == nullptr || comments_remove_all(*tags, program::kCueSheetTagName) >= 0;
  }
  StreamMetadata* tags = block_to_edit(edit.chain(), MetadataType::VORBIS_COMMENT);
  VorbisCommentEntry entry;
  return tags != nullptr && comment_from_name_value(entry, program::kCueSheetTagName, *text) &&
         comments_replace(*tags, entry, true, false);
}

// The text kept in a CUESHEET tag, if the file has one: it says all the sheet said.
std::optional<std::string> whole_text(FileEdit& edit) {
  const StreamMetadata* tags = first_block(edit.chain(), MetadataType::VORBIS_COMMENT);
  if (tags == nullptr) return std::nullopt;
  const std::int64_t index = comments_find(*tags, 0, program::kCueSheetTagName);
  if (index < 0) return std::nullopt;
  std::string name, value;
  const auto& comments = std::get<VorbisComment>(tags->data).comments;
  if (!comment_to_name_value(comments[static_cast<std::size_t>(index)], name, value)) return std::nullopt;
  return value;
}

bool import_cue(FileEdit& edit, const std::string& path) {
  const std::optional<std::uint64_t> total = stream_length(edit);
  if (!total) return false;
  const StreamInfo& info = edit.stream_info();
  program::ImportedCueSheet sheet =
      program::import_cue_sheet(edit.name(), path, {info.channels, info.bits_per_sample, info.sample_rate}, *total,
                                program::CueSheetTarget::STREAM);
  if (!sheet.block) return false;
  if (!keep_whole_text(edit, sheet.whole_text)) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for metadata\n");
    return false;
  }
  std::unique_ptr<StreamMetadata> imported = std::move(sheet.block);
  const CueSheet cue_sheet = std::get<CueSheet>(imported->data);
  if (StreamMetadata* existing = first_block(edit.chain(), MetadataType::CUESHEET)) {
    existing->data = std::move(imported->data);
    existing->length = imported->length;
  } else if (add_block(edit.chain(), std::move(imported)) == nullptr) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for metadata\n");
    return false;
  }
  std::unique_ptr<StreamMetadata> targets = block_new(MetadataType::SEEKTABLE);
  if (!targets || !add_cue_sheet_seek_points(*targets, cue_sheet)) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for seek table\n");
    return false;
  }
  return add_seek_points(edit, std::get<SeekTable>(targets->data));
}

// The FILE line names what decoding the stream gives by default.
std::string file_reference(const std::string& name) {
  std::string base(program::base_name_of(name));
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return "\"" + base + ".wav\" WAVE";
}

bool export_cue(FileEdit& edit, const std::string& path, const RunContext& context) {
  const StreamMetadata* block = first_block(edit.chain(), MetadataType::CUESHEET);
  if (block == nullptr) {
    file_message(MessageKind::ERROR, edit.name(), ": has no cue sheet to write\n");
    return false;
  }
  if (std::optional<std::string> kept = whole_text(edit)) {
    return add_text_output(edit, context, path, std::move(*kept), "the cue sheet");
  }
  const std::optional<std::string> text = write_cue_sheet(std::get<CueSheet>(block->data), file_reference(edit.name()));
  if (!text) {
    file_message(MessageKind::ERROR, edit.name(), ": its cue sheet has no tracks to write\n");
    return false;
  }
  return add_text_output(edit, context, path, std::move(*text), "the cue sheet");
}

}  // namespace

bool apply_cue_sheet(FileEdit& edit, const Operation& op, const RunContext& context) {
  return op.kind == OperationKind::IMPORT_CUE_SHEET ? import_cue(edit, op.argument)
                                                    : export_cue(edit, op.argument, context);
}

}  // namespace velk::tag
