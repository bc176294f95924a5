// Creating, cloning, comparing and releasing metadata blocks.
#include <gtest/gtest.h>

#include "metadata_test_support.h"
#include "velk/metadata.h"

namespace velk {
namespace {

using testing::comments_block;
using testing::entry_of;

// block_new leaves is_last false and sets length to the size of the contents it creates. An
// unfamiliar type such as 7 or 126 still gets a block, holding the unknown alternative; type 127
// yields a null pointer.
TEST(BlockNew, DefaultsPerType) {
  struct Case {
    std::uint32_t type;
    std::uint32_t length;
    // Position of the expected alternative in the block's data variant; types 7 and 126 share
    // alternative 7.
    std::size_t contents_index;
  };
  // Type 4 starts at 40 bytes because its vendor string is already filled in: 4 for the string's
  // length, 32 for its text and 4 for the comment count.
  const Case cases[] = {{0, 34, 0},  {1, 0, 1},  {2, 4, 2}, {3, 0, 3},  {4, 40, 4},
                        {5, 396, 5}, {6, 32, 6}, {7, 0, 7}, {126, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto block = block_new(static_cast<MetadataType>(c.type));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(block->type), c.type);
    EXPECT_FALSE(block->is_last);
    EXPECT_EQ(block->length, c.length);
    EXPECT_EQ(block->data.index(), c.contents_index);
  }
  EXPECT_EQ(block_new(static_cast<MetadataType>(127)), nullptr);
}

TEST(BlockNew, VorbisCommentCarriesTheVendorString) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  const auto& comments = std::get<VorbisComment>(block->data);
  EXPECT_EQ(comments.vendor_string.view(), "reference libVELK 1.1.2 20050205");
  EXPECT_TRUE(comments.comments.empty());
}

TEST(BlockClone, DeepCopyIsEqualAndIndependent) {
  auto source = comments_block({"ARTIST=a", "TITLE=t"});
  ASSERT_NE(source, nullptr);
  // Set to the value block_new does not give, so a clone that lost the flag would fail the
  // comparison below.
  source->is_last = true;
  auto clone = block_clone(*source);
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(block_equal(*source, *clone));
  // Equal texts at different addresses show that the entry's bytes were copied and not shared.
  EXPECT_NE(std::get<VorbisComment>(source->data).comments[0].entry.data(),
            std::get<VorbisComment>(clone->data).comments[0].entry.data());
  // Editing the clone must leave both comments of the source in place.
  ASSERT_TRUE(comments_delete(*clone, 0));
  EXPECT_FALSE(block_equal(*source, *clone));
  EXPECT_EQ(testing::comment_texts(*source).size(), 2u);
}

TEST(BlockClone, CueSheetWithTracksAndIndices) {
  auto source = block_new(MetadataType::CUESHEET);
  ASSERT_TRUE(cue_sheet_resize_tracks(*source, 2));
  ASSERT_TRUE(cue_sheet_insert_index(*source, 0, 0, {588, 1}));
  auto clone = block_clone(*source);
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(block_equal(*source, *clone));
  // The length counts what the sheet holds: 396 fixed bytes, 36 for each of 2 tracks and 12 for
  // the one index, 480 in all.
  EXPECT_EQ(clone->length, 396u + 2 * 36 + 12);
}

// A clone is refused when type, length and contents disagree, so an inconsistent block is not
// multiplied.
TEST(BlockClone, RefusesBlocksWhoseDataIsMissing) {
  auto application = block_new(MetadataType::APPLICATION);
  application->length = 10;  // says 6 data bytes, holds none
  EXPECT_EQ(block_clone(*application), nullptr);

  auto unknown = block_new(static_cast<MetadataType>(9));
  unknown->length = 3;
  EXPECT_EQ(block_clone(*unknown), nullptr);
  // With 3 bytes behind the length of 3 the same block clones, so the refusal came from the
  // missing data and not from the unfamiliar type 9.
  std::get<UnknownBlock>(unknown->data).data = {1, 2, 3};
  EXPECT_NE(block_clone(*unknown), nullptr);

  auto mismatched = block_new(MetadataType::SEEKTABLE);
  // The length stays 0, which suits both kinds; what is wrong is that the type says SEEKTABLE
  // while the variant holds Padding.
  mismatched->data = Padding{};
  EXPECT_EQ(block_clone(*mismatched), nullptr);
}

TEST(BlockEqual, ComparesHeaderAndContents) {
  auto a = block_new(MetadataType::STREAMINFO);
  auto b = block_new(MetadataType::STREAMINFO);
  EXPECT_TRUE(block_equal(*a, *b));
  // The last byte of the sum differs, so a comparison that stops early would miss it. It is put
  // back below so that is_last is then the one difference.
  std::get<StreamInfo>(b->data).md5sum[15] = 1;
  EXPECT_FALSE(block_equal(*a, *b));
  std::get<StreamInfo>(b->data).md5sum[15] = 0;
  b->is_last = true;
  EXPECT_FALSE(block_equal(*a, *b));

  auto padding = block_new(MetadataType::PADDING);
  auto longer = block_new(MetadataType::PADDING);
  // Padding has no contents to compare, so the length alone has to tell these two apart.
  longer->length = 8;
  EXPECT_FALSE(block_equal(*padding, *longer));
  EXPECT_FALSE(block_equal(*padding, *a));
}

// Both blocks carry 7 bytes of text, 4 + 3 against 3 + 4, so their lengths agree and the entries
// themselves must be compared.
TEST(BlockEqual, CommentsSplitDifferentlyAreNotEqual) {
  auto a = comments_block({"A=bc", "D=e"});
  auto b = comments_block({"A=b", "D=ce"});
  ASSERT_EQ(a->length, b->length);
  EXPECT_FALSE(block_equal(*a, *b));
}

TEST(BlockEqual, CatalogNumbersCompareAsTexts) {
  auto a = block_new(MetadataType::CUESHEET);
  auto b = block_new(MetadataType::CUESHEET);
  std::get<CueSheet>(a->data).media_catalog_number[0] = '1';
  std::get<CueSheet>(b->data).media_catalog_number[0] = '1';
  std::get<CueSheet>(b->data).media_catalog_number[5] = 'x';  // after the terminating NUL
  EXPECT_TRUE(block_equal(*a, *b));
  // The text now reads "12" against "1": the NUL that hid the 'x' has been overwritten in b.
  std::get<CueSheet>(b->data).media_catalog_number[1] = '2';
  EXPECT_FALSE(block_equal(*a, *b));
}

// Emptying a block drops the comments and the vendor string but not the length, which from then on
// no longer describes the contents.
TEST(BlockDeleteContents, KeepsTypeAndLength) {
  auto block = comments_block({"A=1", "B=2"});
  const std::uint32_t length = block->length;
  block_delete_contents(*block);
  EXPECT_EQ(block->type, MetadataType::VORBIS_COMMENT);
  EXPECT_EQ(block->length, length);
  const auto& comments = std::get<VorbisComment>(block->data);
  EXPECT_TRUE(comments.comments.empty());
  EXPECT_TRUE(comments.vendor_string.entry.empty());
  // block_delete takes the caller's pointer by reference and leaves it null.
  block_delete(block);
  EXPECT_EQ(block, nullptr);
}

TEST(ApplicationSetData, CopyOrTakeOver) {
  auto block = block_new(MetadataType::APPLICATION);
  std::vector<std::uint8_t> data = {1, 2, 3};
  // With true the data is copied and the caller keeps its vector. The length becomes 4 for the id
  // plus 3.
  ASSERT_TRUE(application_set_data(*block, data, true));
  EXPECT_EQ(data.size(), 3u);
  EXPECT_EQ(block->length, 7u);

  std::vector<std::uint8_t> more = {9, 8, 7, 6, 5};
  // Remembered before the call, to show that the block took over this very buffer and made no
  // copy.
  const std::uint8_t* storage = more.data();
  ASSERT_TRUE(application_set_data(*block, more, false));
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(std::get<Application>(block->data).data.data(), storage);
  EXPECT_EQ(block->length, 9u);

  std::vector<std::uint8_t> none;
  // Empty data is valid and leaves just the id, 4 bytes.
  ASSERT_TRUE(application_set_data(*block, none, true));
  EXPECT_EQ(block->length, 4u);

  auto seek_table = block_new(MetadataType::SEEKTABLE);
  EXPECT_FALSE(application_set_data(*seek_table, data, true));
}

}  // namespace
}  // namespace velk
