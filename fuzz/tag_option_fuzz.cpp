// Arbitrary text as a -T FIELD=VALUE option, in a UTF-8 locale, and as text in several other
// character sets. A text is added exactly when it has an "=" after a legal field name and is a
// legal comment, and then it is stored as given; a refusal names one of the reasons and leaves
// the block as it was. Conversions from character sets whose mapping is plain come out exact.
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cli/charset_conversion.h"
#include "cli/tag_option.h"
#include "velk/metadata.h"

namespace {

using namespace velk;
using namespace velk::cli;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Well-formed UTF-8 of any length, read independently of the comment checks.
bool well_formed_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

constexpr const char* kCharsets[] = {"ISO-8859-1",  "ANSI_X3.4-1968", "SHIFT_JIS", "GB18030",
                                     "ISO-2022-JP", "UTF-16",         "UTF-7",     "UTF-8"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool utf8_locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  require(utf8_locale);
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The text as the option's argument (to the first NUL, as on a command line).
  const std::string_view argument = text.substr(0, std::min(text.find('\0'), text.size()));
  TagText tag;
  const char* reason = nullptr;
  const bool split = parse_tag_text(argument, tag, reason);
  const std::size_t equals = argument.find('=');
  require(split == (equals != std::string_view::npos && legal_comment_name(argument.substr(0, equals))));
  if (split) require(tag.name + "=" + tag.value == argument && tag.whole == argument);

  const std::unique_ptr<StreamMetadata> block = block_new(MetadataType::VORBIS_COMMENT);
  require(block != nullptr);
  const std::uint32_t length_before = block->length;
  reason = nullptr;
  const TagResult result = add_tag_option(*block, argument, reason);
  const auto& comments = std::get<VorbisComment>(block->data).comments;
  if (result == TagResult::ADDED) {
    require(split && comments.size() == 1 && legal_comment_entry(comments[0].entry));
    require(std::string_view(reinterpret_cast<const char*>(comments[0].entry.data()), comments[0].entry.size()) ==
            argument);
    require(block->length == length_before + 4 + argument.size());
  } else {
    require(result == TagResult::REFUSED && comments.empty() && block->length == length_before);
    const std::string_view why = reason != nullptr ? reason : "";
    require(why == kTagNoEquals || why == kTagBadName || why == kTagNotConvertible || why == kTagNotStorable);
    // The locale's conversion may refuse what the comment check would take (overlong forms).
    if (split && why != kTagNotConvertible) require(!legal_comment_entry(bytes_of(argument)));
  }

  // The whole text, NULs and all, from a character set the first byte picks. Every byte is a
  // character in ISO-8859-1 and in ASCII every byte below 0x80 is one, so there the result is
  // known exactly; elsewhere the conversion must only end, and end well.
  const char* charset = kCharsets[data[0] % std::size(kCharsets)];
  const std::optional<std::string> converted = convert_to_utf8(text, charset);
  if (std::string_view(charset) == "ISO-8859-1") {
    std::string expected;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        expected += c;
      } else {
        expected += static_cast<char>(0xC0 | byte >> 6);
        expected += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    require(converted && *converted == expected && well_formed_utf8(*converted));
  } else if (std::string_view(charset) == "ANSI_X3.4-1968") {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    require(converted.has_value() == ascii && (!ascii || *converted == text));
  }
  return 0;
}
