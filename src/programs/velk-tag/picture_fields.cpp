/*
 * Attaches the picture options to their operations once the whole command line is known.
 * resolve_pictures finds the operation for each field, place_field checks the value and stores it
 * in the operation or in a load request, and then each picture to add is loaded with its completed
 * request. The first refusal ends the work.
 */
#include "tag/picture_fields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/c_numbers.h"
#include "common/picture_file.h"
#include "tag/tag_help.h"

namespace velk::tag {

namespace {

// One field given to its operation; false after printing why it does not go there.
bool place_field(const PictureField& field, Operation& op, program::PictureRequest& request) {
  const auto refuse = [&](const char* goes_with) {
    return refuse_tag_usage("%s goes with %s\n", field.label.c_str(), goes_with);
  };
  const auto invalid = [&] {
    return refuse_tag_usage("invalid value '%s' for %s\n", field.value.c_str(), field.label.c_str());
  };
  switch (field.kind) {
    case PictureFieldKind::TYPE: {
      const std::optional<std::uint32_t> type = program::parse_picture_type(field.value);
      if (!type) return invalid();
      // The value is checked before the operation, so a bad type is reported as invalid even where
      // no type belongs.
      if (op.kind == OperationKind::EXPORT_PICTURE) return refuse("--add-picture and --remove-pictures");
      // The type goes to both places: loading an added picture reads the request, while removal
      // filters by the operation's own field.
      request.type = *type;
      op.picture_type = *type;
      return true;
    }
    case PictureFieldKind::DESCRIPTION:
    case PictureFieldKind::MIME:
      if (op.kind != OperationKind::ADD_PICTURE) return refuse("--add-picture");
      if (field.kind == PictureFieldKind::MIME)
        request.mime_type = field.value;
      else
        request.description = field.value;
      return true;
    case PictureFieldKind::INDEX: {
      // The UINT32_MAX limit makes the cast below lossless. Pictures are counted from 1, so 0 is
      // refused.
      const std::optional<std::uint64_t> index = program::whole_number(field.value, UINT32_MAX);
      if (!index || *index == 0) return invalid();
      if (op.kind != OperationKind::EXPORT_PICTURE) return refuse("--export-picture");
      op.picture_index = static_cast<std::uint32_t>(*index);
      return true;
    }
  }
  return false;
}

}  // namespace

bool resolve_pictures(const PictureFields& given, TagOptions& options) {
  if (given.operations.empty()) {
    if (given.fields.empty()) return true;
    return refuse_tag_usage("%s needs --add-picture, --remove-pictures or --export-picture\n",
                            given.fields.front().label.c_str());
  }
  // One request per picture operation, at the same index as in given.operations.
  std::vector<program::PictureRequest> requests(given.operations.size());
  for (const PictureField& field : given.fields) {
    // With 2 operations before it, a field goes to index 1, the second; with 0 it goes to index 0,
    // the first.
    const std::size_t which = field.operations_before == 0 ? 0 : field.operations_before - 1;
    if (!place_field(field, options.operations[given.operations[which]], requests[which])) return false;
  }
  // Loading waits until all fields are placed, since a field may follow its operation on the
  // command line.
  for (std::size_t i = 0; i < given.operations.size(); ++i) {
    Operation& op = options.operations[given.operations[i]];
    if (op.kind != OperationKind::ADD_PICTURE) continue;
    requests[i].file = op.argument;
    std::string error;
    std::unique_ptr<StreamMetadata> block = program::load_picture(requests[i], error);
    if (!block) return refuse_tag_usage("(--add-picture) %s: %s\n", op.argument.c_str(), error.c_str());
    // The operation owns the loaded block, and add_picture clones it for each file it is applied
    // to.
    op.picture = std::move(block);
  }
  return true;
}

}  // namespace velk::tag
