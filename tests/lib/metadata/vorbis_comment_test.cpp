// Editing Vorbis comments: vendor string, set, insert, replace, find and remove.
#include <gtest/gtest.h>

#include "metadata_test_support.h"
#include "velk/metadata.h"

namespace velk {
namespace {

using testing::comment_texts;
using testing::comments_block;
using testing::entry_of;
using Texts = std::vector<std::string>;

// 4 + vendor + 4 + (4 + bytes) per comment.
std::uint32_t expected_length(const StreamMetadata& block) {
  const auto& comments = std::get<VorbisComment>(block.data);
  // Counts the length afresh from the contents, to be compared with the length the edits keep up
  // to date. The 8 stands for the vendor length and the comment count; with a 32-byte vendor
  // string and the single comment A=1 the sum is 8 + 32 + 4 + 3 = 47.
  std::uint32_t length = 8 + static_cast<std::uint32_t>(comments.vendor_string.entry.size());
  for (const auto& comment : comments.comments) length += 4 + static_cast<std::uint32_t>(comment.entry.size());
  return length;
}

TEST(Comments, AppendCopyKeepsTheCallersEntry) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  VorbisCommentEntry entry = entry_of("ARTIST=Some One");
  ASSERT_TRUE(comments_append(*block, entry, true));
  EXPECT_EQ(entry.view(), "ARTIST=Some One");
  // A new block already has 40 bytes: the two 4-byte fields and a 32-byte vendor string. The
  // comment adds its 4-byte length and 15 bytes of text.
  EXPECT_EQ(block->length, 40u + 4 + 15);
}

TEST(Comments, AppendWithoutCopyTakesTheStorage) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  VorbisCommentEntry entry = entry_of("TITLE=x");
  // Taken before the call, because the entry is empty afterwards; the same address in the block
  // shows that the bytes were moved, not copied.
  const std::uint8_t* storage = entry.entry.data();
  ASSERT_TRUE(comments_append(*block, entry, false));
  EXPECT_TRUE(entry.entry.empty());
  EXPECT_EQ(std::get<VorbisComment>(block->data).comments[0].entry.data(), storage);
}

TEST(Comments, IllegalEntriesAreRefusedWithoutChange) {
  auto block = comments_block({"A=1"});
  const std::uint32_t length = block->length;
  // In turn: no equals sign, a character not allowed in names, a value that is not UTF-8, and no
  // text at all.
  const std::string_view illegal[] = {"NOEQUALS", "BAD~NAME=x", "A=\xFF", ""};
  for (const std::string_view text : illegal) {
    SCOPED_TRACE(text);
    VorbisCommentEntry entry = entry_of(text);
    // Asks for the storage to be taken, so a refusal has to come before the entry is emptied.
    EXPECT_FALSE(comments_append(*block, entry, false));
    EXPECT_EQ(entry.view(), text);  // still the caller's
    EXPECT_FALSE(comments_set(*block, 0, entry, true));
  }
  EXPECT_EQ(comment_texts(*block), Texts{"A=1"});
  EXPECT_EQ(block->length, length);
}

TEST(Comments, InsertSetDeleteKeepTheLength) {
  auto block = comments_block({"A=1", "C=3"});
  VorbisCommentEntry b = entry_of("B=2");
  ASSERT_TRUE(comments_insert(*block, 1, b, true));
  VorbisCommentEntry first = entry_of("Z=26");
  ASSERT_TRUE(comments_insert(*block, 0, first, true));
  EXPECT_EQ(comment_texts(*block), (Texts{"Z=26", "A=1", "B=2", "C=3"}));
  VorbisCommentEntry replacement = entry_of("C=three");
  // The two inserts have pushed C=3 from index 1 to index 3.
  ASSERT_TRUE(comments_set(*block, 3, replacement, false));
  ASSERT_TRUE(comments_delete(*block, 0));
  EXPECT_EQ(comment_texts(*block), (Texts{"A=1", "B=2", "C=three"}));
  EXPECT_EQ(block->length, expected_length(*block));
  // Three comments are left, so 3 would be the last valid place to insert and 2 the last to
  // delete.
  EXPECT_FALSE(comments_insert(*block, 4, b, true));
  EXPECT_FALSE(comments_delete(*block, 3));
}

TEST(Comments, ResizeAddsEmptyEntries) {
  auto block = comments_block({"A=1"});
  ASSERT_TRUE(comments_resize(*block, 3));
  // Resizing may create empty entries although appending one is refused. Each still costs the 4
  // bytes of its length field, so the block grows from 47 to 55.
  EXPECT_EQ(comment_texts(*block), (Texts{"A=1", "", ""}));
  EXPECT_EQ(block->length, expected_length(*block));
  ASSERT_TRUE(comments_resize(*block, 0));
  // Only the comments go; the vendor string stays, which leaves the 40 bytes of a new block.
  EXPECT_EQ(block->length, 40u);
}

TEST(Comments, VendorString) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  VorbisCommentEntry vendor = entry_of("me");
  // The vendor string is plain text, so it needs no equals sign, unlike a comment.
  ASSERT_TRUE(comments_set_vendor(*block, vendor, true));
  EXPECT_EQ(block->length, 4u + 2 + 4);
  // A lone first byte of a two-byte UTF-8 sequence; the vendor string is held to valid UTF-8 too.
  VorbisCommentEntry broken = entry_of(std::string_view("\xC3", 1));
  EXPECT_FALSE(comments_set_vendor(*block, broken, true));
  VorbisCommentEntry empty;
  ASSERT_TRUE(comments_set_vendor(*block, empty, false));
  // An empty vendor string is legal and leaves just the two 4-byte fields.
  EXPECT_EQ(block->length, 8u);
}

// Case is ignored, but the whole name up to the equals sign must match: neither a longer nor a
// shorter name counts, and an entry without an equals sign has no name to match.
TEST(Comments, NameMatching) {
  const VorbisCommentEntry title = entry_of("title=abc");
  EXPECT_TRUE(comment_name_matches(title, "TITLE"));
  EXPECT_FALSE(comment_name_matches(entry_of("TITLEX=abc"), "TITLE"));
  EXPECT_FALSE(comment_name_matches(entry_of("TITL=abc"), "TITLE"));
  EXPECT_FALSE(comment_name_matches(entry_of("TITLE"), "TITLE"));
  EXPECT_TRUE(comment_name_matches(entry_of("=x"), ""));
}

// The new entry takes the place of the first match, whatever its case. With all set, later matches
// are removed; otherwise they stay. If nothing matches, the entry is appended.
TEST(Comments, Replace) {
  struct Case {
    Texts before;
    bool all;
    Texts after;
  };
  const Case cases[] = {
      {{"ARTIST=a", "TITLE=t", "artist=c"}, true, {"ARTIST=b", "TITLE=t"}},
      {{"ARTIST=a", "TITLE=t", "artist=c"}, false, {"ARTIST=b", "TITLE=t", "artist=c"}},
      {{"TITLE=t"}, true, {"TITLE=t", "ARTIST=b"}},
      {{"X=1", "artist=a", "ARTIST=z", "Artist=y"}, true, {"X=1", "ARTIST=b"}},
  };
  for (const Case& c : cases) {
    auto block = comments_block(c.before);
    VorbisCommentEntry entry = entry_of("ARTIST=b");
    ASSERT_TRUE(comments_replace(*block, entry, c.all, true));
    EXPECT_EQ(comment_texts(*block), c.after);
    EXPECT_EQ(block->length, expected_length(*block));
  }
  auto block = comments_block({"A=1"});
  // Without an equals sign there is no name to search for, so the call is refused.
  VorbisCommentEntry no_equals = entry_of("ARTIST");
  EXPECT_FALSE(comments_replace(*block, no_equals, true, true));
}

TEST(Comments, FindAndRemove) {
  auto block = comments_block({"A=1", "B=2", "a=3", "C=4", "A=5"});
  EXPECT_EQ(comments_find(*block, 0, "a"), 0);
  // The search includes the start index: from 1 it passes B and finds a=3 at 2, and a start equal
  // to the number of comments just finds nothing.
  EXPECT_EQ(comments_find(*block, 1, "A"), 2);
  EXPECT_EQ(comments_find(*block, 3, "A"), 4);
  EXPECT_EQ(comments_find(*block, 5, "A"), -1);
  EXPECT_EQ(comments_find(*block, 0, "D"), -1);

  EXPECT_EQ(comments_remove_all(*block, "D"), 0);
  EXPECT_EQ(comment_texts(*block).size(), 5u);
  EXPECT_EQ(comments_remove_first(*block, "B"), 1);
  // Both remove calls return how many comments went, so 0 means no match and is not an error.
  EXPECT_EQ(comments_remove_first(*block, "B"), 0);
  EXPECT_EQ(comments_remove_all(*block, "A"), 3);
  EXPECT_EQ(comment_texts(*block), Texts{"C=4"});
  EXPECT_EQ(block->length, expected_length(*block));
}

TEST(Comments, FromAndToNameValue) {
  VorbisCommentEntry entry;
  ASSERT_TRUE(comment_from_name_value(entry, "A", ""));
  EXPECT_EQ(entry.view(), "A=");
  // No terminating zero is counted in the entry.
  EXPECT_EQ(entry.entry.size(), 2u);
  // Names may use the characters 0x20 to 0x7D except the equals sign. The tab lies below that
  // range, 0x7E just above it, and 0x80 is outside ASCII.
  const std::string_view bad_names[] = {"A=B", "A\tB", "A\x7E", "A\x80"};
  for (const std::string_view bad_name : bad_names) {
    EXPECT_FALSE(comment_from_name_value(entry, bad_name, "v")) << bad_name;
  }
  EXPECT_FALSE(comment_from_name_value(entry, "A", "\xE2\x82"));  // cut-off UTF-8

  // The value contains an equals sign itself, so splitting the entry again must stop at the first
  // one.
  ASSERT_TRUE(comment_from_name_value(entry, "Name", "x=\xC3\xA9"));
  std::string name;
  std::string value;
  ASSERT_TRUE(comment_to_name_value(entry, name, value));
  EXPECT_EQ(name, "Name");
  EXPECT_EQ(value, "x=\xC3\xA9");
  EXPECT_FALSE(comment_to_name_value(entry_of("NOEQUALS"), name, value));
}

}  // namespace
}  // namespace velk
