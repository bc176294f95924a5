/*
 * Turns the text of one -T option into a stored comment. add_tag_option runs the split and the
 * name check first and hands on the whole text, so a refused tag leaves the block as it was. The
 * other steps, conversion, check of the converted bytes and append, each set their own reason when
 * they fail.
 */
#include "cli/tag_option.h"
#include "format/allocation.h"

#include <optional>

#include "cli/charset_conversion.h"
#include "velk/metadata.h"

namespace velk::cli {

namespace {

// Takes an unsigned char, so that bytes from 0x80 up compare as large values and are refused.
bool legal_field_name_char(unsigned char c) { return c >= 0x20 && c <= 0x7D && c != '='; }

}  // namespace

bool parse_tag_text(std::string_view text, TagText& tag, const char*& reason) {
  tag.whole = std::string(text);
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    reason = kTagNoEquals;
    return false;
  }
  const std::string_view name = text.substr(0, equals);
  for (const char c : name) {
    if (!legal_field_name_char(static_cast<unsigned char>(c))) {
      reason = kTagBadName;
      return false;
    }
  }
  tag.name = std::string(name);
  // Only the first "=" divides: "A=B=C" gives the name "A" and the value "B=C".
  tag.value = std::string(text.substr(equals + 1));
  return true;
}

bool append_tag(StreamMetadata& block, std::string_view whole_text, const char*& reason) {
  std::optional<std::string> converted = local_to_utf8(whole_text);
  if (!converted) {
    reason = local_charset_is_ascii() ? kTagNotUtf8 : kTagNotConvertible;
    return false;
  }
  VorbisCommentEntry entry;
  if (!allocating([&] { entry.entry.assign(converted->begin(), converted->end()); })) {
    reason = kTagNoMemory;
    return false;
  }
  // What the conversion gave is checked as the stored comment will be: a converter may still
  // yield bytes that are not well-formed UTF-8.
  if (!legal_comment_entry(entry.entry)) {
    reason = kTagNotStorable;
    return false;
  }
  if (!comments_append(block, entry, true)) {
    reason = kTagNoMemory;
    return false;
  }
  return true;
}

TagResult add_tag_option(StreamMetadata& block, std::string_view text, const char*& reason) {
  const std::optional<TagResult> result = allocating_value([&] {
    TagText tag;
    if (!parse_tag_text(text, tag, reason)) return TagResult::REFUSED;
    return append_tag(block, tag.whole, reason) ? TagResult::ADDED : TagResult::REFUSED;
  });
  // No value means that an allocation failed outside append_tag's own handling, which reports
  // REFUSED with kTagNoMemory.
  return result.value_or(TagResult::OUT_OF_MEMORY);
}

}  // namespace velk::cli
