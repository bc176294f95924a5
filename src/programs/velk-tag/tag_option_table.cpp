/*
 * Binds each option to the function that applies it. Small templates turn an operation kind, an
 * option field or a picture field into a plain function; setters with checks of their own come
 * from tag_option_setters.h. The rows feed kTagOptionTable, which gives getopt_long its arrays and
 * the parser the row for a returned code. Setters write to the shared TagParse, where picture
 * fields wait for the end of the command line.
 */
#include "tag/tag_option_table.h"

#include "tag/tag_option_setters.h"

namespace velk::tag {

namespace {

using K = OperationKind;
using O = TagOptions;
using Use = TagOptionUse;

// The setters of the plain options: an operation of a kind, with its argument as given or, for
// a file it writes or reads, a file name; a field of the options set to a value.
template <OperationKind Kind>
bool operation(TagParse& parse, const Use& use) {
  // The kind is a template parameter, so each one yields its own function of the TagOptionSetter
  // type, which has no room for extra data. The argument is null for options that take none, which
  // push_operation accepts.
  push_operation(parse.options, Kind, use.argument);
  return true;
}

// The name is checked first, so a refused one appends no operation.
template <OperationKind Kind>
bool file_operation(TagParse& parse, const Use& use) {
  return named_file(use) && operation<Kind>(parse, use);
}

// Field is a pointer to a member: assign<&O::rewrite, true> sets options.rewrite to true. Giving
// such an option twice changes nothing more.
template <auto Field, auto Value>
bool assign(TagParse& parse, const Use&) {
  parse.options.*Field = Value;
  return true;
}

// Fixes whether the shared setter makes a replacing or an adding operation.
template <OperationKind Kind>
bool tag_entry(TagParse& parse, const Use& use) {
  return add_tag_entry(parse, use, Kind);
}

// A picture operation, which the picture fields find by its place.
template <TagOptionSetter Add>
bool picture_operation(TagParse& parse, const Use& use) {
  // Taken before Add runs, because Add appends at this index: with two operations in the list, the
  // picture operation becomes number 2. It is recorded after Add succeeds, so a refused one leaves
  // no place behind. This relies on Add appending exactly one operation.
  const std::size_t place = parse.options.operations.size();
  if (!Add(parse, use)) return false;
  parse.pictures.operations.push_back(place);
  return true;
}

// Stores the text unchecked, with the number of picture operations seen so far. A count of 1 means
// the field came after the first picture operation, and 0 that none came before it, in which case
// it goes to the first one to follow.
template <PictureFieldKind Kind>
bool picture_field(TagParse& parse, const Use& use) {
  parse.pictures.fields.push_back({Kind, use.label, use.argument, parse.pictures.operations.size()});
  return true;
}

using program::long_only;
using program::with_letter;

// Table order resolves abbreviations.
constexpr std::array<TagOptionRow, kTagOptionCount> kRows = {{
    with_letter("tags", no_argument, 't', operation<K::LIST_TAGS>),
    with_letter("blocks", no_argument, 'l', operation<K::LIST_BLOCKS>),
    long_only("json", no_argument, operation<K::LIST_JSON>),
    with_letter("set", required_argument, 's', tag_entry<K::SET_TAG>),
    with_letter("add", required_argument, 'a', tag_entry<K::ADD_TAG>),
    with_letter("remove", required_argument, 'r', remove_tag),
    with_letter("remove-all", no_argument, 'R', operation<K::REMOVE_ALL_TAGS>),
    with_letter("import-tags", required_argument, 'i', import_tags),
    with_letter("export-tags", required_argument, 'e', file_operation<K::EXPORT_TAGS>),
    long_only("cue-in", required_argument, file_operation<K::IMPORT_CUE_SHEET>),
    long_only("cue-out", required_argument, file_operation<K::EXPORT_CUE_SHEET>),
    long_only("gain", no_argument, operation<K::ADD_GAIN>),
    long_only("no-gain", no_argument, operation<K::REMOVE_GAIN>),
    long_only("seek", required_argument, add_seek_points),
    long_only("pad", required_argument, add_padding),
    long_only("compact", no_argument, operation<K::COMPACT_PADDING>),
    long_only("keep-time", no_argument, assign<&O::keep_time, true>),
    long_only("rewrite", no_argument, assign<&O::rewrite, true>),
    long_only("add-picture", required_argument, picture_operation<file_operation<K::ADD_PICTURE>>),
    long_only("remove-pictures", no_argument, picture_operation<operation<K::REMOVE_PICTURES>>),
    long_only("export-picture", required_argument, picture_operation<file_operation<K::EXPORT_PICTURE>>),
    long_only("picture-type", required_argument, picture_field<PictureFieldKind::TYPE>),
    long_only("picture-description", required_argument, picture_field<PictureFieldKind::DESCRIPTION>),
    long_only("picture-mime", required_argument, picture_field<PictureFieldKind::MIME>),
    long_only("picture-index", required_argument, picture_field<PictureFieldKind::INDEX>),
    with_letter("help", no_argument, 'h', assign<&O::help_requested, true>),
    long_only("version", no_argument, assign<&O::version_requested, true>),
}};

}  // namespace

// constinit makes the compiler build the table, so it is ready before any code runs, whatever the
// order of start-up. The extern declaration in the header gives this const object external
// linkage. The rows are an array of kTagOptionCount, so a new option needs that number raised as
// well.
constinit const TagOptionTable kTagOptionTable{kRows};

}  // namespace velk::tag
