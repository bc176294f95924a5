// --add-picture, --remove-pictures and --export-picture: PICTURE blocks added with the rules
// pictures keep together, removed all or by type, and one picture's data written to a file.
#include <string>
#include <vector>

#include "common/console.h"
#include "common/picture_file.h"
#include "tag/chain_blocks.h"
#include "tag/operations.h"
#include "velk/metadata.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

namespace {

// Collects the PICTURE blocks in file order, which gives --picture-index its numbering. The
// pointers are borrowed from the edit, so they must not be used once their blocks are removed.
std::vector<const StreamMetadata*> pictures_of(FileEdit& edit) {
  std::vector<const StreamMetadata*> pictures;
  for (const StreamMetadata* block : edit.blocks()) {
    if (block->type == MetadataType::PICTURE) pictures.push_back(block);
  }
  return pictures;
}

// The new picture is checked together with those already in the file, before the chain is touched,
// so a refused set leaves the chain unchanged.
bool add_picture(FileEdit& edit, const Operation& op) {
  std::vector<const StreamMetadata*> pictures = pictures_of(edit);
  pictures.push_back(op.picture.get());
  if (const std::optional<std::string> problem = program::picture_set_problem(pictures)) {
    file_message(MessageKind::ERROR, edit.name(), ": %s cannot be added: %s\n", op.argument.c_str(), problem->c_str());
    return false;
  }
  // The operation keeps its block, because the same operation may be applied to several files; the
  // chain gets a copy of its own.
  std::unique_ptr<StreamMetadata> copy = block_clone(*op.picture);
  if (!copy || add_block(edit.chain(), std::move(copy)) == nullptr) {
    file_message(MessageKind::ERROR, edit.name(), " allocating memory for metadata\n");
    return false;
  }
  return true;
}

// Walks the chain once and deletes each picture of the chosen type, or every picture when no type
// was given. Finding none is a success.
bool remove_pictures(FileEdit& edit, const Operation& op) {
  MetadataIterator it;
  it.init(edit.chain());
  // The block under the iterator is handled before next() is called, so the first block is looked
  // at too. With pictures P1 and P2 after block A, deleting P1 steps back to A, and next() then
  // reaches P2.
  for (bool more = true; more;) {
    const StreamMetadata* block = it.get_block();
    const auto* picture = std::get_if<Picture>(&block->data);
    const bool chosen = block->type == MetadataType::PICTURE && picture != nullptr &&
                        (!op.picture_type || static_cast<std::uint32_t>(picture->type) == *op.picture_type);
    // A removal leaves the iterator on the block before, so next() goes on either way.
    if (chosen && !it.delete_block(false)) {
      file_message(MessageKind::ERROR, edit.name(), ": cannot remove a picture\n");
      return false;
    }
    more = it.next();
  }
  return true;
}

// Queues the picture's bytes as a text output instead of writing them, so the target file is not
// touched here.
bool export_picture(FileEdit& edit, const Operation& op, const RunContext& context) {
  const std::vector<const StreamMetadata*> pictures = pictures_of(edit);
  // The index counts from 1: with two pictures, 2 reads pictures[1] below, while 3 is refused
  // here.
  if (op.picture_index > pictures.size()) {
    if (pictures.empty()) {
      file_message(MessageKind::ERROR, edit.name(), ": has no picture to write\n");
    } else {
      file_message(MessageKind::ERROR, edit.name(), ": has %zu picture%s, so no picture %u to write\n", pictures.size(),
                   pictures.size() == 1 ? "" : "s", op.picture_index);
    }
    return false;
  }
  const Picture& picture = std::get<Picture>(pictures[op.picture_index - 1]->data);
  // The string is built from a pair of iterators, so zero bytes in the image data do not cut it
  // short.
  return add_text_output(edit, context, op.argument, std::string(picture.data.begin(), picture.data.end()),
                         "the picture");
}

}  // namespace

// Export is the default case, so callers must pass picture operations only.
bool apply_picture(FileEdit& edit, const Operation& op, const RunContext& context) {
  switch (op.kind) {
    case OperationKind::ADD_PICTURE:
      return add_picture(edit, op);
    case OperationKind::REMOVE_PICTURES:
      return remove_pictures(edit, op);
    default:
      return export_picture(edit, op, context);
  }
}

}  // namespace velk::tag
