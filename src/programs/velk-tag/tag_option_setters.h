// The setters of velk-tag's options with logic of their own, named in the option table's rows;
// the plain ones (an operation, a flag, a deferred picture field) are the table's. Each checks
// its argument before any file is opened and is false after printing why.
#pragma once

#include "tag/tag_option_table.h"
#include "tag/tag_options.h"

namespace velk::tag {

// Appends an operation with its argument as given ("" for none).
void push_operation(TagOptions& options, OperationKind kind, const char* argument);

// The argument names a file: not empty, and not "-".
[[nodiscard]] bool named_file(const TagOptionUse& use);

// -s and -a: one NAME=VALUE comment.
[[nodiscard]] bool add_tag_entry(TagParse& parse, const TagOptionUse& use, OperationKind kind);

[[nodiscard]] bool remove_tag(TagParse& parse, const TagOptionUse& use);
[[nodiscard]] bool import_tags(TagParse& parse, const TagOptionUse& use);
[[nodiscard]] bool add_padding(TagParse& parse, const TagOptionUse& use);
[[nodiscard]] bool add_seek_points(TagParse& parse, const TagOptionUse& use);

}  // namespace velk::tag
