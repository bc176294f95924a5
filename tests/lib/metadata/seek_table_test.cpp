// Editing seek tables and building seek table templates.
#include <gtest/gtest.h>

#include "velk/metadata.h"

namespace velk {
namespace {

// Pulls out only the sample numbers, in table order, so that a test can compare a whole table with
// one list. std::get throws if the block holds anything but a SeekTable.
std::vector<std::uint64_t> sample_numbers(const StreamMetadata& block) {
  std::vector<std::uint64_t> numbers;
  for (const SeekPoint& point : std::get<SeekTable>(block.data).points) numbers.push_back(point.sample_number);
  return numbers;
}

constexpr std::uint64_t kPlaceholder = kSeekPointPlaceholder;

TEST(SeekTable, ResizeAddsPlaceholdersAndShrinksToNothing) {
  auto block = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_resize(*block, 3));
  // Each point takes 18 bytes in the block, so three make 54.
  EXPECT_EQ(block->length, 54u);
  for (const SeekPoint& point : std::get<SeekTable>(block->data).points) EXPECT_EQ(point, kPlaceholderSeekPoint);
  ASSERT_TRUE(seek_table_resize(*block, 0));
  EXPECT_EQ(block->length, 0u);
  // Clearing a vector keeps its capacity, so this holds only if the storage itself is given back.
  EXPECT_EQ(std::get<SeekTable>(block->data).points.capacity(), 0u);
}

TEST(SeekTable, SetInsertDelete) {
  auto block = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_points(*block, std::vector<std::uint64_t>{10, 30}));
  ASSERT_TRUE(seek_table_insert_point(*block, 1, {20, 5, 6}));
  // Index 3 equals the number of points at this moment, so the insert appends.
  ASSERT_TRUE(seek_table_insert_point(*block, 3, {40, 0, 0}));
  EXPECT_EQ(sample_numbers(*block), (std::vector<std::uint64_t>{10, 20, 30, 40}));
  EXPECT_EQ(std::get<SeekTable>(block->data).points[1], (SeekPoint{20, 5, 6}));
  EXPECT_EQ(block->length, 72u);
  ASSERT_TRUE(seek_table_set_point(*block, 0, {11, 1, 1}));
  // The table is 11, 20, 30, 40 here, so index 2 takes out the 30.
  ASSERT_TRUE(seek_table_delete_point(*block, 2));
  EXPECT_EQ(sample_numbers(*block), (std::vector<std::uint64_t>{11, 20, 40}));
  EXPECT_EQ(block->length, 54u);
  // Out of range: refused, nothing changes.
  EXPECT_FALSE(seek_table_insert_point(*block, 4, {1, 0, 0}));
  // With three points left, index 3 is a valid place to insert but names no point to delete or
  // set.
  EXPECT_FALSE(seek_table_delete_point(*block, 3));
  EXPECT_FALSE(seek_table_set_point(*block, 3, {1, 0, 0}));
  EXPECT_EQ(sample_numbers(*block), (std::vector<std::uint64_t>{11, 20, 40}));
}

TEST(SeekTable, TemplateAppends) {
  auto block = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_point(*block, 7));
  ASSERT_TRUE(seek_table_add_placeholders(*block, 2));
  // Adding nothing is a success, not an error, and leaves the table as it was; the same goes for
  // the empty list below.
  ASSERT_TRUE(seek_table_add_placeholders(*block, 0));
  ASSERT_TRUE(seek_table_add_points(*block, {}));
  EXPECT_EQ(sample_numbers(*block), (std::vector<std::uint64_t>{7, kPlaceholder, kPlaceholder}));
  EXPECT_EQ(block->length, 54u);
}

// Point j lies at total x j / count, rounded down: 10 samples and 3 points give 0, 3 and 6. The
// total itself is never a point, and a total of 0 still yields the full count of points, all at
// sample 0.
TEST(SeekTable, SpacedPoints) {
  struct Case {
    std::uint32_t count;
    std::uint64_t total;
    std::vector<std::uint64_t> expected;
  };
  const Case cases[] = {
      {4, 100, {0, 25, 50, 75}},
      {3, 10, {0, 3, 6}},
      {2, 0, {0, 0}},
      {0, 100, {}},
      // The product total x j would not fit 64 bits; the points must still be exact.
      {3, 0xFFFFFFFFFFFFFFF0ull, {0, 0x5555555555555550ull, 0xAAAAAAAAAAAAAAA0ull}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto block = block_new(MetadataType::SEEKTABLE);
    ASSERT_TRUE(seek_table_add_spaced_points(*block, c.count, c.total));
    EXPECT_EQ(sample_numbers(*block), c.expected);
  }
}

TEST(SeekTable, SortWithAndWithoutCompaction) {
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact);
    auto block = block_new(MetadataType::SEEKTABLE);
    ASSERT_TRUE(seek_table_add_points(*block, std::vector<std::uint64_t>{50, 0, 50}));
    ASSERT_TRUE(seek_table_add_placeholders(*block, 1));
    // The numbers 50, 0, 50 are out of order and hold a duplicate, so the table cannot be legal
    // before the sort.
    EXPECT_FALSE(seek_table_is_legal(*block));
    ASSERT_TRUE(seek_table_sort(*block, compact));
    EXPECT_TRUE(seek_table_is_legal(*block));
    // The sort keeps one of the two points at 50. With compaction the duplicate is dropped,
    // leaving 3 points; without it the duplicate turns into a placeholder, so the count stays at
    // 4. Placeholders go to the end in both cases.
    const std::vector<std::uint64_t> expected = compact ? std::vector<std::uint64_t>{0, 50, kPlaceholder}
                                                        : std::vector<std::uint64_t>{0, 50, kPlaceholder, kPlaceholder};
    EXPECT_EQ(sample_numbers(*block), expected);
    // The length must follow the compaction: 54 bytes for 3 points, 72 for 4.
    EXPECT_EQ(block->length, 18u * expected.size());
  }
}

TEST(SeekTable, WrongBlockTypeIsRefused) {
  // A block of another type holds no SeekTable, so each call has to report false instead of
  // reaching for one.
  auto block = block_new(MetadataType::PADDING);
  EXPECT_FALSE(seek_table_resize(*block, 1));
  EXPECT_FALSE(seek_table_add_point(*block, 1));
  EXPECT_FALSE(seek_table_sort(*block, true));
  EXPECT_FALSE(seek_table_is_legal(*block));
}

}  // namespace
}  // namespace velk
