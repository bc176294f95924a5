#include "tag/tag_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::tag {
namespace {

TEST(TagText, WhatMayBeStored) {
  struct Case {
    std::string text;
    bool storable;
  };
  const Case cases[] = {
      {"ARTIST=Some One", true},
      {"artist=lower case", true},
      {"A=B=C", true},                           // the value holds "="
      {"TITLE=", true},                          // an empty value
      {"=no name", true},                        // an empty name
      {"WORDS=caf\xc3\xa9 \xe6\x97\xa5", true},  // two- and three-byte characters
      {" !}=edges of the name range", true},
      {"NOEQUALS", false},
      {"BAD~NAME=x", false},  // 0x7E
      {"TAB\tNAME=x", false},
      {std::string("NUL\0NAME=x", 10), false},
      {"CAF\xc3\x89=x", false},  // not ASCII
      {"A=\xff", false},
      {"A=\xc3", false},             // cut short
      {"A=\xf0\x9f\x8e\xb5", true},  // four bytes: an emoji
      {"A=\xf0\x9f\x8e", false},     // four-byte lead cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tag_text_problem(c.text) == nullptr, c.storable);
  }
  EXPECT_EQ(field_name_problem("ARTIST"), nullptr);
  EXPECT_NE(field_name_problem("A=B"), nullptr);
  EXPECT_EQ(field_name_problem(""), nullptr);
}

TEST(TagText, LinesOfATagFile) {
  const TagLines lines = parse_tag_lines("A=1\r\n\nB=two words\n\r\nC=\nD=last");
  ASSERT_TRUE(lines) << lines.error;
  EXPECT_EQ(lines.entries, (std::vector<std::string>{"A=1", "B=two words", "C=", "D=last"}));
  EXPECT_TRUE(parse_tag_lines("").entries.empty());

  const TagLines bad = parse_tag_lines("A=1\n\nno equals\nB=2\n");
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.line, 3u);
  EXPECT_NE(bad.error, nullptr);
  EXPECT_EQ(parse_tag_lines("A=1\nB=\xff\n").line, 2u);
}

TEST(TagText, OneLineEach) {
  EXPECT_TRUE(fits_one_line("A=b c"));
  EXPECT_FALSE(fits_one_line("A=b\nc"));
  EXPECT_FALSE(fits_one_line("A=b\r"));
  // What a line gives back is what was written.
  EXPECT_EQ(parse_tag_lines("A=b\tc\n").entries, (std::vector<std::string>{"A=b\tc"}));
}

}  // namespace
}  // namespace velk::tag
