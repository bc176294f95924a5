// The -T FIELD=VALUE option: splitting, checking, conversion to UTF-8 and the comment added.
#include <gtest/gtest.h>

#include <clocale>

#include "cli/charset_conversion.h"
#include "cli/tag_option.h"
#include "velk/metadata.h"

namespace velk::cli {
namespace {

// Adds -T texts to a comment block under a chosen locale and reads the block back, then tests the
// UTF-8 check and the charset conversion separately. The locale matters because it decides how the
// bytes of a text are understood: the fixture selects a UTF-8 one for each of its tests, and one
// test switches on to the plain C locale. A refused text must give its reason and leave the block
// as it was.
std::vector<std::string> comment_texts(const StreamMetadata& block) {
  std::vector<std::string> texts;
  for (const auto& comment : std::get<VorbisComment>(block.data).comments) texts.emplace_back(comment.view());
  return texts;
}

// Runs with a UTF-8 locale, as the command-line cases do, and restores the previous one.
class TagOption : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale only asks for the current name. The string returned may be overwritten by the
    // next setlocale call, so it is copied into a std::string first.
    previous_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    block_ = block_new(MetadataType::VORBIS_COMMENT);
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

  std::string previous_;
  std::unique_ptr<StreamMetadata> block_;
};

TEST_F(TagOption, AcceptedTextsBecomeComments) {
  const char* texts[] = {"ARTIST=Some One", "artist=x",     "TITLE=",        "=x",
                         "A=B=C",           "ARTIST=Other", "C=caf\xC3\xA9", "TITLE=Song \xF0\x9F\x8E\xB5"};
  for (const char* text : texts) {
    const char* reason = nullptr;
    EXPECT_EQ(add_tag_option(*block_, text, reason), TagResult::ADDED) << text;
  }
  EXPECT_EQ(comment_texts(*block_),
            (std::vector<std::string>{"ARTIST=Some One", "artist=x", "TITLE=", "=x", "A=B=C", "ARTIST=Other",
                                      "C=caf\xC3\xA9", "TITLE=Song \xF0\x9F\x8E\xB5"}));
}

TEST_F(TagOption, RefusedTextsGiveTheirReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"NOEQUALS", kTagNoEquals},  {"BAD~NAME=x", kTagBadName},       {"TAB\tNAME=x", kTagBadName},
      {"\xC3\xA9=x", kTagBadName}, {"A=caf\xE9", kTagNotConvertible},  // not UTF-8 in a UTF-8 locale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case, so a reason left by the case before cannot pass for this one.
    const char* reason = nullptr;
    EXPECT_EQ(add_tag_option(*block_, c.text, reason), TagResult::REFUSED);
    EXPECT_STREQ(reason, c.reason);
  }
  EXPECT_TRUE(comment_texts(*block_).empty());
  // The length must not have grown either, since it is kept beside the list of comments.
  EXPECT_EQ(block_->length, 40u);
}

TEST_F(TagOption, ParseSplitsAtTheFirstEquals) {
  TagText tag;
  const char* reason = nullptr;
  ASSERT_TRUE(parse_tag_text("A=B=C", tag, reason));
  EXPECT_EQ(tag.whole, "A=B=C");
  EXPECT_EQ(tag.name, "A");
  EXPECT_EQ(tag.value, "B=C");
}

TEST_F(TagOption, AsciiLocaleTakesUtf8AsItIsAndRefusesOtherBytes) {
  // Replaces the locale chosen by SetUp for this test alone; TearDown goes back to the one in
  // force before both.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  ASSERT_TRUE(local_charset_is_ascii());
  const char* reason = nullptr;
  EXPECT_EQ(add_tag_option(*block_, "A=caf\xC3\xA9", reason), TagResult::ADDED);
  EXPECT_EQ(add_tag_option(*block_, "A=cafe", reason), TagResult::ADDED);
  // The literal is split because a hex escape takes in every hex digit that follows, and the
  // letter e is one.
  EXPECT_EQ(add_tag_option(*block_,
                           "TITLE=Gr\xC3\xBC\xC3\x9F"
                           "e",
                           reason),
            TagResult::ADDED);
  EXPECT_EQ(comment_texts(*block_), (std::vector<std::string>{"A=caf\xC3\xA9", "A=cafe",
                                                              "TITLE=Gr\xC3\xBC\xC3\x9F"
                                                              "e"}));
  // In order: a three-byte lead with nothing after it, a two-byte lead cut short, an overlong NUL,
  // a surrogate, a code point above U+10FFFF, and a continuation byte on its own.
  for (const char* invalid : {"A=caf\xE9", "A=\xC3", "A=\xC0\x80", "A=\xED\xA0\x80", "A=\xF4\x90\x80\x80", "A=\x80"}) {
    EXPECT_EQ(add_tag_option(*block_, invalid, reason), TagResult::REFUSED) << invalid;
    EXPECT_STREQ(reason, kTagNotUtf8);
  }
}

TEST(CharsetConversion, WellFormedUtf8) {
  // The last two are U+FFFF and U+10FFFF, the highest code points of the three- and four-byte
  // forms.
  for (const char* good :
       {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB5", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(valid_utf8(good)) << good;
  }
  // Besides stray and missing continuation bytes, these hold a slash in overlong two- and
  // three-byte forms, a surrogate, and a lead byte for a five-byte form, which UTF-8 does not
  // allow.
  for (const char* bad : {"\x80", "\xC3", "\xC3\x28", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xB2\x80", "\xF4\x90\x80\x80",
                          "\xF8\x88\x80\x80\x80", "\xFF", "\xE2\x82"}) {
    EXPECT_FALSE(valid_utf8(bad)) << bad;
  }
}

TEST(CharsetConversion, FromLatin1) {
  EXPECT_EQ(convert_to_utf8("caf\xE9", "ISO-8859-1"), "caf\xC3\xA9");
  EXPECT_EQ(convert_to_utf8("", "ISO-8859-1"), "");
  // Long enough to take more than one round through the conversion buffer.
  const std::string latin1(1000, '\xE9');
  // Each Latin-1 byte becomes two in UTF-8, so 1000 bytes in must give 2000 out, with none lost or
  // doubled where one round ends and the next begins.
  std::string utf8;
  for (int i = 0; i < 1000; ++i) utf8 += "\xC3\xA9";
  EXPECT_EQ(convert_to_utf8(latin1, "ISO-8859-1"), utf8);
  EXPECT_EQ(convert_to_utf8("x", "NO-SUCH-CHARSET"), std::nullopt);
  EXPECT_EQ(convert_to_utf8("\xC3", "UTF-8"), std::nullopt);  // cut-off sequence
}

}  // namespace
}  // namespace velk::cli
