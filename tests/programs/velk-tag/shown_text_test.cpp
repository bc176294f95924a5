// The visible form of a file's texts in the plain listings: nothing a terminal acts on gets
// through, and printable text, UTF-8 included, stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "tag/shown_text.h"

namespace velk::tag {
namespace {

std::string shown(std::string_view text) {
  std::string out;
  append_shown(out, text);
  return out;
}

TEST(ShownText, PrintableTextAsItIs) {
  EXPECT_EQ(shown("TITLE=A \"b\" = c ~"), "TITLE=A \"b\" = c ~");
  EXPECT_EQ(shown("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5 \xc2\xa0"),
            "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5 \xc2\xa0");
  EXPECT_EQ(shown(""), "");
}

TEST(ShownText, ControlsEscaped) {
  EXPECT_EQ(shown("a\\b"), "a\\\\b");
  EXPECT_EQ(shown("one\ntwo\r\tthree"), "one\\ntwo\\r\\tthree");
  // The terminal's title, a cleared screen, a bell, DEL and a NUL.
  EXPECT_EQ(shown("\x1b]0;owned\x07\x1b[2J"), "\\x1b]0;owned\\x07\\x1b[2J");
  EXPECT_EQ(shown(std::string_view("x\x7f\0y", 4)), "x\\x7f\\x00y");
  // C1 controls in UTF-8 (U+009B is a control sequence introducer).
  EXPECT_EQ(shown("\xc2\x9b"
                  "2J \xc2\x85"),
            "\\xc2\\x9b2J \\xc2\\x85");
  // Every escape is itself printable ASCII without the characters escaped.
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  for (const char c : shown(all + "\xc2\x80")) {
    if (static_cast<unsigned char>(c) >= 0x80) continue;  // the well-formed UTF-8 kept
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
  }
}

TEST(ShownText, BytesThatAreNotUtf8InHex) {
  EXPECT_EQ(shown("caf\xe9"), "caf\\xe9");
  EXPECT_EQ(shown("\xc3"), "\\xc3");                             // cut short
  EXPECT_EQ(shown("\xc0\xaf"), "\\xc0\\xaf");                    // overlong
  EXPECT_EQ(shown("\xed\xa0\x80"), "\\xed\\xa0\\x80");           // a surrogate
  EXPECT_EQ(shown("\xf4\x90\x80\x80"), "\\xf4\\x90\\x80\\x80");  // past U+10FFFF
  EXPECT_EQ(shown("\xe2\x82x"), "\\xe2\\x82x");                  // a lead byte before ASCII
  EXPECT_EQ(shown("\x80\xbf"), "\\x80\\xbf");
}

}  // namespace
}  // namespace velk::tag
