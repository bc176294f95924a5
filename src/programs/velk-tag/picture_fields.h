// --picture-type, --picture-description, --picture-mime and --picture-index wait for the end of
// the command line: each goes to the picture operation before it or, with none before it, to
// the first one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tag/tag_options.h"

namespace velk::tag {

enum class PictureFieldKind : unsigned { TYPE, DESCRIPTION, MIME, INDEX };

struct PictureField {
  PictureFieldKind kind = PictureFieldKind::TYPE;
  std::string label;  // "--picture-type", as messages name it
  std::string value;
  std::size_t operations_before = 0;  // how many picture operations came before it
};

struct PictureFields {
  std::vector<PictureField> fields;
  std::vector<std::size_t> operations;  // the picture operations' places in the operation list
};

// The fields placed, and the pictures to add read from their files, before any file is touched.
// False after printing why.
[[nodiscard]] bool resolve_pictures(const PictureFields& given, TagOptions& options);

}  // namespace velk::tag
