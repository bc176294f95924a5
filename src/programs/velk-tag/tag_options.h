// velk-tag's command line: the operations in the order given, the files, and how they are
// written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velk/format.h"

namespace velk::tag {

enum class OperationKind : unsigned {
  LIST_TAGS,
  LIST_BLOCKS,
  LIST_JSON,
  SET_TAG,
  ADD_TAG,
  REMOVE_TAG,
  REMOVE_ALL_TAGS,
  IMPORT_TAGS,
  EXPORT_TAGS,
  IMPORT_CUE_SHEET,
  EXPORT_CUE_SHEET,
  ADD_GAIN,
  REMOVE_GAIN,
  ADD_SEEK_POINTS,
  ADD_PADDING,
  COMPACT_PADDING,
  ADD_PICTURE,
  REMOVE_PICTURES,
  EXPORT_PICTURE,
};

struct Operation {
  OperationKind kind = OperationKind::LIST_TAGS;
  // NAME=VALUE, NAME, a file name or a seek point text, as given.
  std::string argument;
  // The comments to set or add: the one of -s and -a, every line of the file of -i.
  std::vector<std::string> entries;
  std::uint32_t padding = 0;  // bytes, for ADD_PADDING
  // ADD_PICTURE: the block, read from its file before any file is touched.
  std::shared_ptr<const StreamMetadata> picture;
  // REMOVE_PICTURES: only the pictures of this type; all without it.
  std::optional<std::uint32_t> picture_type;
  std::uint32_t picture_index = 1;  // EXPORT_PICTURE: which of the file's pictures, from 1
};

struct TagOptions {
  bool help_requested = false;
  bool version_requested = false;
  // In command-line order; none given means LIST_TAGS.
  std::vector<Operation> operations;
  std::vector<std::string> files;
  bool keep_time = false;
  bool rewrite = false;
};

// Whether any operation is of the kind.
[[nodiscard]] bool has_operation(const TagOptions& options, OperationKind kind);

// Parses and checks the command line: the texts of -s and -a, the files of -i (read now), the
// numbers of --pad, and what the files named allow. False after printing why.
[[nodiscard]] bool parse_tag_command_line(int argc, char** argv, TagOptions& options);

}  // namespace velk::tag
