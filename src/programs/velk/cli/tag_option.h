// The -T FIELD=VALUE option: checked, converted from the user's character set to UTF-8 and
// added to the run's VORBIS_COMMENT block.
#pragma once

#include <string>
#include <string_view>

#include "velk/format.h"

namespace velk::cli {

enum class TagResult : unsigned { ADDED, REFUSED, OUT_OF_MEMORY };

inline constexpr const char* kTagNoEquals = "field contains no '=' character";
inline constexpr const char* kTagBadName = "field name contains invalid character";
inline constexpr const char* kTagNotConvertible = "couldn't convert comment to UTF-8";
// Under an ASCII locale only UTF-8 passes unconverted.
inline constexpr const char* kTagNotUtf8 =
    "couldn't convert comment to UTF-8: it is not valid UTF-8, and the locale's character set is ASCII";
inline constexpr const char* kTagNotStorable = "value contains a character that cannot be stored in a comment";
inline constexpr const char* kTagNoMemory = "memory allocation failure";

struct TagText {
  std::string whole;
  std::string name;
  std::string value;
};

// Splits FIELD=VALUE at the first "=" and checks the field name; on refusal `reason` receives
// one of the texts above.
[[nodiscard]] bool parse_tag_text(std::string_view text, TagText& tag, const char*& reason);

// Converts the whole text from the locale's character set and appends it as one comment.
[[nodiscard]] bool append_tag(StreamMetadata& block, std::string_view whole_text, const char*& reason);

// parse_tag_text then append_tag. OUT_OF_MEMORY when the text itself could not be copied.
TagResult add_tag_option(StreamMetadata& block, std::string_view text, const char*& reason);

}  // namespace velk::cli
