// velk-tag's option table: one row per option with its name, its letter, the kind of argument
// it takes and the setter that applies it. getopt_long's view of it (the long options in table
// order, which resolves abbreviations, and the short-option string) is built from the rows, as
// program/option_rows.h builds it.
#pragma once

#include <getopt.h>

#include <array>
#include <cstddef>

#include "common/option_rows.h"
#include "tag/picture_fields.h"
#include "tag/tag_options.h"

namespace velk::tag {

// What the options build while the command line is read: the options, and the picture fields
// that wait for its end.
struct TagParse {
  TagOptions& options;
  PictureFields& pictures;
};

// One use of an option; messages name it "-s/--set" for an option with a letter, "--pad" for
// one without.
using TagOptionUse = program::OptionUse;

// False after printing why the use is refused.
using TagOptionSetter = bool (*)(TagParse& parse, const TagOptionUse& use);

using TagOptionRow = program::OptionRow<TagOptionSetter>;

inline constexpr std::size_t kTagOptionCount = 27;

// The rows, and getopt_long's view of them.
using TagOptionTable = program::OptionTable<TagOptionRow, kTagOptionCount>;
extern const TagOptionTable kTagOptionTable;

}  // namespace velk::tag
