/*
 * Turns option arguments into entries of the operation list, or prints why not and returns false.
 * The checks come first and the append last, so a refused option leaves the list as it was.
 * Appending keeps the order of the command line, which is the order the operations run in. A tag
 * file is read and parsed here once, and its entries travel inside the operation.
 */
#include "tag/tag_option_setters.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "common/file_stats.h"
#include "common/owned_file.h"
#include "common/seekpoint_spec.h"
#include "tag/tag_help.h"
#include "tag/tag_text.h"
#include "velk/format.h"

namespace velk::tag {

namespace {

// A tag file is read whole; a VORBIS_COMMENT block cannot hold more than this.
constexpr std::size_t kLargestTagFile = kMaxMetadataLength;

// An option without an argument brings a null pointer, which a std::string must not be built from,
// so it becomes "". Fields beyond these two keep their defaults for the caller to fill.
Operation operation(OperationKind kind, const char* argument) {
  Operation op;
  op.kind = kind;
  op.argument = argument == nullptr ? "" : argument;
  return op;
}

}  // namespace

void push_operation(TagOptions& options, OperationKind kind, const char* argument) {
  options.operations.push_back(operation(kind, argument));
}

// Reads the argument without a null test, so it fits options that require one. It does not look
// whether the file exists, as the name may be of an output still to be written.
bool named_file(const TagOptionUse& use) {
  if (std::string_view(use.argument) == "-") {
    return refuse_tag_usage("%s needs a file name: velk-tag reads and writes no standard input or output\n", use.label);
  }
  if (*use.argument == '\0') return refuse_tag_usage("%s needs a file name\n", use.label);
  return true;
}

bool add_tag_entry(TagParse& parse, const TagOptionUse& use, OperationKind kind) {
  if (const char* problem = tag_text_problem(use.argument)) {
    return refuse_tag_usage("(%s) %s: %s\n", use.label, problem, use.argument);
  }
  Operation op = operation(kind, use.argument);
  // The text is stored in entries too, because add_entries reads the list and not the argument.
  op.entries.emplace_back(use.argument);
  parse.options.operations.push_back(std::move(op));
  return true;
}

bool remove_tag(TagParse& parse, const TagOptionUse& use) {
  const std::string_view name(use.argument);
  // Tested before the general name check, so that NAME=VALUE given to -r gets a message that fits
  // the mistake.
  if (name.find('=') != std::string_view::npos) {
    return refuse_tag_usage("(%s) takes a field name alone, without '=': %s\n", use.label, use.argument);
  }
  if (const char* problem = field_name_problem(name)) {
    return refuse_tag_usage("(%s) %s: %s\n", use.label, problem, use.argument);
  }
  push_operation(parse.options, OperationKind::REMOVE_TAG, use.argument);
  return true;
}

bool import_tags(TagParse& parse, const TagOptionUse& use) {
  const char* const file_name = use.argument;
  if (!named_file(use)) return false;
  // Asked before fopen, because on POSIX systems opening a folder for reading can succeed and fail
  // only at the first read.
  if (program::is_directory(file_name)) return refuse_tag_usage("(%s) %s is a folder\n", use.label, file_name);
  const program::OwnedFile file(std::fopen(file_name, "rb"));
  if (!file) return refuse_tag_usage("(%s) cannot open %s\n", use.label, file_name);
  std::string text;
  std::array<char, 65536> piece;
  for (;;) {
    const std::size_t count = std::fread(piece.data(), 1, piece.size(), file.get());
    text.append(piece.data(), count);
    // Checked after each piece, so a huge or endless input stops soon after the limit instead of
    // filling memory.
    if (text.size() > kLargestTagFile) {
      return refuse_tag_usage("(%s) %s holds more than a VORBIS_COMMENT block can (%u bytes)\n", use.label, file_name,
                              static_cast<unsigned>(kMaxMetadataLength));
    }
    // A short piece ends the loop: 100000 bytes arrive as 65536 and 34464. A file of exactly 65536
    // bytes takes one more read, which returns 0.
    if (count < piece.size()) break;
  }
  // A short count means the end or an error, and ferror tells them apart before the text is
  // parsed.
  if (std::ferror(file.get())) return refuse_tag_usage("(%s) cannot read %s\n", use.label, file_name);
  TagLines lines = parse_tag_lines(text);
  if (!lines) {
    return refuse_tag_usage("(%s) %s, line %llu: %s\n", use.label, file_name,
                            static_cast<unsigned long long>(lines.line), lines.error);
  }
  Operation op = operation(OperationKind::IMPORT_TAGS, file_name);
  op.entries = std::move(lines.entries);
  parse.options.operations.push_back(std::move(op));
  return true;
}

bool add_padding(TagParse& parse, const TagOptionUse& use) {
  const std::string_view text(use.argument);
  std::uint64_t bytes = 0;
  // Eight digits reach 99999999 at most, so the sum cannot overflow. Leading zeros count as
  // digits, so 000000010 is refused.
  bool valid = !text.empty() && text.size() <= 8;
  for (const char c : text) {
    valid = valid && c >= '0' && c <= '9';
    // Grows digit by digit: "4096" gives 4, 40, 409, 4096. In "12a" the letter clears valid for
    // good and the sum stops at 12.
    if (valid) bytes = bytes * 10 + static_cast<unsigned>(c - '0');
  }
  if (!valid || bytes > kMaxMetadataLength) {
    return refuse_tag_usage("(%s) needs a number of bytes from 0 to %u: %s\n", use.label,
                            static_cast<unsigned>(kMaxMetadataLength), use.argument);
  }
  Operation op = operation(OperationKind::ADD_PADDING, use.argument);
  // Fits 32 bits, as the range was checked above.
  op.padding = static_cast<std::uint32_t>(bytes);
  parse.options.operations.push_back(std::move(op));
  return true;
}

// Checked as velk -S checks its value, with the same message, before any file is opened.
bool add_seek_points(TagParse& parse, const TagOptionUse& use) {
  if (!program::valid_seekpoint_value(use.argument)) {
    return refuse_tag_usage("invalid value '%s' for %s\n", use.argument, use.label);
  }
  // Kept as text, since points spread evenly or set by seconds depend on the length and sample
  // rate of each file.
  push_operation(parse.options, OperationKind::ADD_SEEK_POINTS, use.argument);
  return true;
}

}  // namespace velk::tag
