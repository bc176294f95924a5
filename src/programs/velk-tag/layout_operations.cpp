// --seek, --pad and --compact: seek points in the encoder's syntax, padding added at the end
// of the metadata, and all padding gathered into one block at the end.
#include <string>

#include "common/console.h"
#include "common/seekpoint_spec.h"
#include "tag/operations.h"
#include "tag/seek_point_merge.h"
#include "velk/metadata.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

namespace {

bool add_spec_points(FileEdit& edit, const std::string& spec) {
  const StreamScan* scan = edit.scan();
  if (scan == nullptr) return false;
  SeekTable targets;
  bool real_points = false;
  if (!program::parse_seekpoint_spec(spec, false, scan->total_samples, edit.stream_info().sample_rate, targets,
                                     real_points)) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for seek table\n");
    return false;
  }
  return add_seek_points(edit, targets);
}

bool add_padding(FileEdit& edit, std::uint32_t bytes) {
  // Asked for, it is not slack the write may take back.
  edit.keep_padding();
  MetadataIterator it;
  it.init(edit.chain());
  while (it.next()) {
  }
  StreamMetadata* last = it.get_block();
  if (last != nullptr && last->type == MetadataType::PADDING) {
    if (!metadata_length_fits(std::uint64_t{last->length} + bytes)) {
      file_message(MessageKind::ERROR, edit.name(),
                   ": its PADDING block would grow beyond the %u bytes a block can hold\n",
                   static_cast<unsigned>(kMaxMetadataLength));
      return false;
    }
    last->length += bytes;
    return true;
  }
  std::unique_ptr<StreamMetadata> padding = block_new(MetadataType::PADDING);
  if (padding != nullptr) padding->length = bytes;
  if (padding == nullptr || !it.insert_block_after(padding)) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for padding\n");
    return false;
  }
  return true;
}

}  // namespace

bool apply_layout(FileEdit& edit, const Operation& op) {
  switch (op.kind) {
    case OperationKind::ADD_SEEK_POINTS:
      return add_spec_points(edit, op.argument);
    case OperationKind::ADD_PADDING:
      return add_padding(edit, op.padding);
    default:
      edit.chain().move_padding_to_end();
      return true;
  }
}

}  // namespace velk::tag
