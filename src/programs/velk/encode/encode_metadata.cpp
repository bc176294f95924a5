#include "encode/encode_metadata.h"
#include "format/allocation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "common/console.h"
#include "common/cue_sheet_import.h"
#include "common/picture_file.h"
#include "velk/foreign_chunks.h"
#include "common/seekpoint_spec.h"
#include "velk/cuesheet.h"
#include "velk/metadata.h"

namespace velk::encode {

using program::closest_spacing_seconds;
using program::file_message;
using program::import_cue_sheet;
using program::is_cd_audio;
using program::kMaxSeekTablePoints;
using program::MessageKind;
using program::parse_seekpoint_spec;
using program::seekpoint_spec_to_use;

namespace {

// Room kept for the points of a stream whose length is known only at the end: 2.3 KB, a point
// every 10 seconds for 21 minutes, and at wider spacing beyond.
constexpr std::size_t kSpreadSeekPointRoom = 128;

// A stream of unknown length written where it can be rewritten: placeholders that become
// points spaced as asked once the length is known.
void reserve_spread_points(EncodeContext& context, std::string_view spec, SeekTable& table) {
  const std::optional<double> seconds = closest_spacing_seconds(spec);
  if (!seconds || context.samples_to_encode > 0 || context.to_stdout) return;
  const double spacing = std::max(1.0, std::floor(*seconds * static_cast<double>(context.sample_rate)));
  context.spread_seek_point_spacing =
      spacing < 1e18 ? static_cast<std::uint64_t>(spacing) : UINT64_C(1000000000000000000);
  const std::size_t room = std::min<std::size_t>(kSpreadSeekPointRoom, kMaxSeekTablePoints - table.points.size());
  context.spread_seek_point_room = room;
  table.points.insert(table.points.end(), room, kPlaceholderSeekPoint);
}

// The points of the -S texts; real_points_wanted tells whether any but placeholders were asked for.
bool fill_seek_template(EncodeContext& context, const program::EncodeOptions& options, bool& real_points_wanted) {
  const std::optional<std::string_view> spec =
      seekpoint_spec_to_use(options.seekpoint_spec_count, options.seekpoint_specs);
  if (!spec) return true;
  auto& table = std::get<SeekTable>(context.seek_template->data);
  if (!parse_seekpoint_spec(*spec, context.to_stdout, context.samples_to_encode, context.sample_rate, table,
                            real_points_wanted)) {
    return false;
  }
  if (!allocating([&] { reserve_spread_points(context, *spec, table); })) {
    return false;
  }
  // The parser keeps the count within what the 24-bit length can say.
  context.seek_template->length = static_cast<std::uint32_t>(table.points.size() * kSeekPointLength);
  return true;
}

// The -T tags of the run after the input's own.
bool add_run_tags(StreamMetadata& tags, const StreamMetadata* run_tags) {
  if (run_tags == nullptr) return true;
  const auto* comments = std::get_if<VorbisComment>(&run_tags->data);
  if (comments == nullptr) return true;
  for (const VorbisCommentEntry& entry : comments->comments) {
    VorbisCommentEntry copy = entry;
    if (!comments_append(tags, copy, false)) return false;
  }
  return true;
}

// The whole text of a cue sheet that says more than its block holds, in place of any the tags
// had: a convention that players read.
bool set_cue_sheet_tag(StreamMetadata& tags, const std::string& text) {
  VorbisCommentEntry entry;
  if (!comment_from_name_value(entry, program::kCueSheetTagName, text)) return false;
  return comments_replace(tags, entry, true, false);
}

// A seek point at every index point of the cue sheet. On standard output, where nothing is
// rewritten at the end, they would stay as written, every one naming the first frame: none
// are added there, as with the points of -S.
bool add_cued_seek_points(EncodeContext& context, bool& real_points_wanted) {
  const CueSheet& cue_sheet = std::get<CueSheet>(context.cue_sheet->data);
  std::size_t points = 0;
  for (const CueSheetTrack& track : cue_sheet.tracks) points += track.indices.size();
  if (points == 0) return true;
  real_points_wanted = true;
  if (context.to_stdout) return true;
  return add_cue_sheet_seek_points(*context.seek_template, cue_sheet).has_value();
}

// The blocks the encoder is given, in stream order; false when a block could not be made or
// copied for want of memory.
bool list_metadata(EncodeContext& context, const program::EncodeOptions& options,
                   const std::optional<std::string>& cue_sheet_text, const char* name) {
  context.metadata.clear();
  if (!std::get<SeekTable>(context.seek_template->data).points.empty()) {
    context.seek_template->is_last = false;
    context.metadata.push_back(context.seek_template.get());
  }
  if (context.cue_sheet) context.metadata.push_back(context.cue_sheet.get());
  if (context.kept.tags) {
    if (!add_run_tags(*context.kept.tags, options.tag_block)) return false;
    if (cue_sheet_text && !set_cue_sheet_tag(*context.kept.tags, *cue_sheet_text)) return false;
    context.metadata.push_back(context.kept.tags.get());
  } else if (cue_sheet_text) {
    // The run's tags are shared by every file; this one gets a copy with its sheet's text.
    context.file_tags =
        options.tag_block != nullptr ? block_clone(*options.tag_block) : block_new(MetadataType::VORBIS_COMMENT);
    if (!context.file_tags || !set_cue_sheet_tag(*context.file_tags, *cue_sheet_text)) return false;
    context.metadata.push_back(context.file_tags.get());
  } else if (options.tag_block != nullptr) {
    // A copy too: the encoder sets its last-block flag, and files may be encoded at once.
    context.file_tags = block_clone(*options.tag_block);
    if (!context.file_tags) return false;
    context.metadata.push_back(context.file_tags.get());
  }
  // The run's pictures, each a copy: the encoder sets the last-block flags of what it is given.
  for (const StreamMetadata* picture : options.pictures) {
    context.pictures.push_back(block_clone(*picture));
    if (!context.pictures.back()) return false;
    context.metadata.push_back(context.pictures.back().get());
  }
  // The chunks of the original file describe all of it, so an excerpt goes without them.
  bool foreign_dropped = false;
  for (const auto& block : context.kept.carried) {
    if (context.excerpt && is_foreign_chunks_block(*block)) {
      foreign_dropped = true;
    } else {
      context.metadata.push_back(block.get());
    }
  }
  for (const auto& block : context.foreign_chunks) {
    if (context.excerpt) {
      foreign_dropped = true;
    } else {
      context.metadata.push_back(block.get());
    }
  }
  if (foreign_dropped) {
    file_message(MessageKind::WARNING, name,
                 ": the foreign chunks are not kept: they describe the whole file, not an excerpt\n");
  }
  if (options.padding.value_or(0) > 0) {
    context.padding_block = block_new(MetadataType::PADDING);
    if (!context.padding_block) return false;
    context.padding_block->length = static_cast<std::uint32_t>(*options.padding);
    context.metadata.push_back(context.padding_block.get());
  }
  return true;
}

}  // namespace

bool build_encode_metadata(EncodeContext& context, const program::EncodeOptions& options) {
  const char* name = context.base_name.c_str();
  std::optional<std::string> cue_sheet_text;
  if (options.cuesheet_file) {
    program::ImportedCueSheet imported =
        import_cue_sheet(context.base_name, *options.cuesheet_file,
                         {context.channels, context.bits_per_sample, context.sample_rate}, context.samples_to_encode);
    if (!imported.block) return false;
    context.cue_sheet = std::move(imported.block);
    cue_sheet_text = std::move(imported.whole_text);
  } else if (context.kept.cue_sheet) {
    // The cue sheet of a VELK input, unless an imported one takes its place; it describes the
    // whole stream, so an excerpt goes without it.
    if (context.excerpt) {
      file_message(MessageKind::WARNING, name, ": the input's cue sheet is not kept: it does not fit an excerpt\n");
    } else {
      context.cue_sheet = std::move(context.kept.cue_sheet);
    }
  }
  bool real_points_wanted = false;
  if (!fill_seek_template(context, options, real_points_wanted) ||
      (context.cue_sheet && options.cued_seekpoints && !add_cued_seek_points(context, real_points_wanted))) {
    file_message(MessageKind::ERROR, name, " allocating memory for seek table\n");
    return false;
  }
  if (real_points_wanted && context.to_stdout) {
    file_message(MessageKind::WARNING, name, ", cannot write back seekpoints when encoding to stdout\n");
  }
  const bool listed =
      allocating_value([&] { return list_metadata(context, options, cue_sheet_text, name); }).value_or(false);
  if (!listed) {
    file_message(MessageKind::ERROR, name, " allocating memory for metadata\n");
    return false;
  }
  // The pictures of a VELK input and those of --picture stand together in the new stream.
  if (const std::optional<std::string> problem = program::picture_set_problem(context.metadata)) {
    file_message(MessageKind::ERROR, name, ": the pictures cannot be stored together: %s\n", problem->c_str());
    return false;
  }
  return true;
}

}  // namespace velk::encode
