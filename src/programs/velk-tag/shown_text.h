// Text from a file as velk-tag's plain listings show it. A file's tags and vendor string are
// anyone's bytes, and a terminal acts on control characters: printed raw, a hostile file could
// set the terminal's title, clear the screen or draw a tag line of its own. So the listings
// show every byte that is not printable text in a visible form: a backslash as "\\", a line
// feed, carriage return and tab as "\n", "\r" and "\t", every other control character (C0,
// DEL and the C1 controls U+0080 to U+009F) and every byte that is not part of well-formed
// UTF-8 as "\x" and two lower-case hex digits per byte. Well-formed UTF-8 otherwise shows as
// it is.
#pragma once

#include <string>
#include <string_view>

namespace velk::tag {

// Appends `text` in its shown form.
void append_shown(std::string& out, std::string_view text);

}  // namespace velk::tag
