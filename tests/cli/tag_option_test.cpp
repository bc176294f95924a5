// The -T FIELD=VALUE option: splitting, checking, conversion to UTF-8 and the comment added.
#include <gtest/gtest.h>

#include <clocale>

#include "cli/charset_conversion.h"
#include "cli/tag_option.h"
#include "velk/metadata.h"

namespace velk::cli {
namespace {

// The block must hold a VorbisComment, as std::get throws for another alternative. Each view is
// copied into a string, so the result stays valid when the block changes later.
std::vector<std::string> comment_texts(const StreamMetadata& block) {
  std::vector<std::string> texts;
  for (const auto& comment : std::get<VorbisComment>(block.data).comments) texts.emplace_back(comment.view());
  return texts;
}

// Runs with a UTF-8 locale, as the command-line cases do, and restores the previous one.
class TagOption : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale only queries the current setting. The returned text belongs to the C library
    // and a later setlocale may overwrite it, so it is copied before the switch below.
    previous_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    block_ = block_new(MetadataType::VORBIS_COMMENT);
  }
  // Runs after a failed assertion too, so neither the UTF-8 locale nor the "C" locale one test
  // selects reaches later tests.
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

  std::string previous_;
  std::unique_ptr<StreamMetadata> block_;
};

TEST_F(TagOption, AcceptedTextsBecomeComments) {
  // An empty name, an empty value and a repeated name all count as valid, and comments keep their
  // order and the case of their names.
  const char* texts[] = {"ARTIST=Some One", "artist=x", "TITLE=", "=x", "A=B=C", "ARTIST=Other", "C=caf\xC3\xA9"};
  for (const char* text : texts) {
    const char* reason = nullptr;
    EXPECT_EQ(add_tag_option(*block_, text, reason), TagResult::ADDED) << text;
  }
  EXPECT_EQ(comment_texts(*block_), (std::vector<std::string>{"ARTIST=Some One", "artist=x", "TITLE=", "=x", "A=B=C",
                                                             "ARTIST=Other", "C=caf\xC3\xA9"}));
}

TEST_F(TagOption, RefusedTextsGiveTheirReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"NOEQUALS", kTagNoEquals},
      {"BAD~NAME=x", kTagBadName},
      {"TAB\tNAME=x", kTagBadName},
      {"\xC3\xA9=x", kTagBadName},
      {"A=caf\xE9", kTagNotConvertible},             // not UTF-8 in a UTF-8 locale
      {"A=\xF0\x9F\x8E\xB5", kTagNotStorable},        // four-byte sequences cannot be stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset for each case, so that a reason left by the previous refusal cannot satisfy the check.
    const char* reason = nullptr;
    EXPECT_EQ(add_tag_option(*block_, c.text, reason), TagResult::REFUSED);
    EXPECT_STREQ(reason, c.reason);
  }
  // All cases share one block, so a single refused text that was stored anyway would show here.
  EXPECT_TRUE(comment_texts(*block_).empty());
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

TEST_F(TagOption, AsciiLocaleRefusesOtherCharacters) {
  // Replaces the locale chosen in SetUp. The same two bytes for the accented letter convert under
  // UTF-8 but not here, while plain ASCII is still added.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const char* reason = nullptr;
  EXPECT_EQ(add_tag_option(*block_, "A=caf\xC3\xA9", reason), TagResult::REFUSED);
  EXPECT_STREQ(reason, kTagNotConvertible);
  EXPECT_EQ(add_tag_option(*block_, "A=cafe", reason), TagResult::ADDED);
}

TEST(CharsetConversion, FromLatin1) {
  EXPECT_EQ(convert_to_utf8("caf\xE9", "ISO-8859-1"), "caf\xC3\xA9");
  // Empty input converts to an empty string, which is a success and differs from the nullopt of a
  // failed conversion.
  EXPECT_EQ(convert_to_utf8("", "ISO-8859-1"), "");
  // Long enough to take more than one round through the conversion buffer.
  const std::string latin1(1000, '\xE9');
  std::string utf8;
  // Each Latin-1 byte 0xE9 becomes two bytes in UTF-8, so 1000 input bytes give 2000.
  for (int i = 0; i < 1000; ++i) utf8 += "\xC3\xA9";
  EXPECT_EQ(convert_to_utf8(latin1, "ISO-8859-1"), utf8);
  EXPECT_EQ(convert_to_utf8("x", "NO-SUCH-CHARSET"), std::nullopt);
  EXPECT_EQ(convert_to_utf8("\xC3", "UTF-8"), std::nullopt);  // cut-off sequence
}

}  // namespace
}  // namespace velk::cli
