/*
 * Runs one operation on a file's metadata in memory and carries its text results to disk.
 * apply_operation picks the handler for the kind and, after an edit, has blocks_fit check every
 * block's length. Handlers that produce a file pass its contents to add_text_output, which queues
 * them in the run context; write_text_output later turns one queued entry into a file.
 */
#include "tag/operations.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/output_file.h"
#include "common/owned_file.h"
#include "format/allocation.h"
#include "tag/block_listing.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

bool apply_operation(FileEdit& edit, const Operation& op, const RunContext& context) {
  bool applied = false;
  switch (op.kind) {
    case OperationKind::LIST_TAGS:
    case OperationKind::LIST_BLOCKS:
    case OperationKind::LIST_JSON:
      // Listings return here, past the length check that follows the edits.
      return apply_listing(edit, op, context);
    case OperationKind::SET_TAG:
    case OperationKind::ADD_TAG:
    case OperationKind::REMOVE_TAG:
    case OperationKind::REMOVE_ALL_TAGS:
    case OperationKind::IMPORT_TAGS:
    case OperationKind::EXPORT_TAGS:
    case OperationKind::ADD_GAIN:
    case OperationKind::REMOVE_GAIN:
      applied = apply_tag_edit(edit, op, context);
      break;
    case OperationKind::IMPORT_CUE_SHEET:
    case OperationKind::EXPORT_CUE_SHEET:
      applied = apply_cue_sheet(edit, op, context);
      break;
    case OperationKind::ADD_SEEK_POINTS:
    case OperationKind::ADD_PADDING:
    case OperationKind::COMPACT_PADDING:
      applied = apply_layout(edit, op);
      break;
    case OperationKind::ADD_PICTURE:
    case OperationKind::REMOVE_PICTURES:
    case OperationKind::EXPORT_PICTURE:
      applied = apply_picture(edit, op, context);
      break;
  }
  // The length check runs only after a successful edit, so an operation that has already printed
  // its failure does not print a second one.
  return applied && blocks_fit(edit);
}

bool blocks_fit(FileEdit& edit) {
  for (const StreamMetadata* block : edit.blocks()) {
    if (metadata_length_fits(block->length)) continue;
    file_message(MessageKind::ERROR, edit.name(), ": its %s block would grow beyond the %u bytes a block can hold\n",
                 type_name(*block), static_cast<unsigned>(kMaxMetadataLength));
    return false;
  }
  return true;
}

bool add_text_output(const FileEdit& edit, const RunContext& context, const std::string& path, std::string text,
                     const char* what) {
  if (context.outputs != nullptr && allocating([&] {
        // The text is moved into the queue, while `what` is kept as a bare pointer, so it must
        // outlive the entry; a string literal does.
        context.outputs->push_back(TextOutput{path, std::move(text), what});
      })) {
    return true;
  }
  file_message(MessageKind::ERROR, edit.name(), " allocating memory for %s\n", what);
  return false;
}

bool write_text_output(const FileEdit& edit, const TextOutput& text_output) {
  const std::string& path = text_output.path;
  const std::string_view text = text_output.text;
  const auto fail = [&](int error) {
    file_message(MessageKind::ERROR, edit.name(), ": cannot write %s to %s: %s\n", text_output.what, path.c_str(),
                 std::strerror(error));
    return false;
  };
  std::optional<program::OutputFile> output = program::OutputFile::create(path);
  if (!output) return fail(errno);
  program::OwnedFile file(std::fopen(output->path().c_str(), "wb"));
  if (!file) return fail(errno);
  // Flushing here brings out write errors that buffering would hide, while errno still tells their
  // cause.
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
    return fail(errno);
  }
  // Closing can fail too, so it is done by hand and checked; release() gives up ownership first,
  // so that the file is not closed twice.
  if (std::fclose(file.release()) != 0) return fail(errno);
  // Commit comes last: every failure above returns before it, so an incomplete text is never put
  // in place.
  if (!output->commit()) return fail(errno);
  return true;
}

}  // namespace velk::tag
