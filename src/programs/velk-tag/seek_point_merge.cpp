/*
 * Adds seek points to the SEEKTABLE of an existing file. The stream's scan supplies the frame
 * positions, resolve_seek_points turns targets into real points, and these are appended to the
 * table's own before one sort puts the whole in order.
 */
#include "tag/seek_point_merge.h"

#include "common/console.h"
#include "common/seekpoint_spec.h"
#include "tag/chain_blocks.h"
#include "tag/stream_scan.h"
#include "velk/metadata.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

bool add_seek_points(FileEdit& edit, const SeekTable& targets) {
  if (targets.points.empty()) return true;
  const StreamScan* scan = edit.scan();
  if (scan == nullptr) return false;
  const SeekTable resolved = resolve_seek_points(targets, scan->frames);
  // Targets that all lie outside the audio add nothing, and returning here avoids creating an
  // empty table.
  if (resolved.points.empty()) return true;
  StreamMetadata* block = block_to_edit(edit.chain(), MetadataType::SEEKTABLE);
  if (block == nullptr) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for seek table\n");
    return false;
  }
  const std::size_t held = std::get<SeekTable>(block->data).points.size();
  // Testing the new count first keeps the subtraction from wrapping below zero, and no sum is
  // formed that could overflow.
  if (resolved.points.size() > program::kMaxSeekTablePoints ||
      held > program::kMaxSeekTablePoints - resolved.points.size()) {
    file_message(MessageKind::ERROR, edit.name(),
                 ": its SEEKTABLE block would grow beyond the %u bytes a block can hold\n",
                 static_cast<unsigned>(kMaxMetadataLength));
    return false;
  }
  bool merged = seek_table_resize(*block, static_cast<std::uint32_t>(held + resolved.points.size()));
  for (std::size_t i = 0; merged && i < resolved.points.size(); ++i) {
    // New points go after the `held` old ones, so none is overwritten.
    merged = seek_table_set_point(*block, static_cast<std::uint32_t>(held + i), resolved.points[i]);
  }
  if (!merged || !seek_table_sort(*block, true)) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for seek table\n");
    return false;
  }
  return true;
}

}  // namespace velk::tag
