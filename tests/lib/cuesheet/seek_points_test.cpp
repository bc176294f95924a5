// Index points as seek point targets in a SEEKTABLE template.
#include <gtest/gtest.h>

#include <vector>

#include "cue_sheet_support.h"

namespace velk::testing {
namespace {

// Returns the sample numbers in stored order, without sorting, so the expectations below check the
// table's order as well as its contents.
std::vector<std::uint64_t> targets(const StreamMetadata& block) {
  std::vector<std::uint64_t> samples;
  for (const SeekPoint& point : std::get<SeekTable>(block.data).points) samples.push_back(point.sample_number);
  return samples;
}

TEST(CueSheetSeekPoints, EveryIndexPointSortedWithTheTemplate) {
  auto table = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_point(*table, 600000));
  ASSERT_TRUE(seek_table_add_point(*table, 441000));  // also an index point: kept once
  ASSERT_TRUE(seek_table_add_placeholders(*table, 1));
  // Each target is track offset plus index offset: 0 + 0, 441000 + 0 and 441000 + 88200 = 529200.
  // Track 170 has no index points and adds none.
  const CueSheet cd =
      sheet(true, 88200, {track(1, 0, {{0, 1}}), track(2, 441000, {{0, 0}, {88200, 1}}), track(170, 1000000, {})});
  // Counts the index points of the sheet, including 441000, which the table already held.
  EXPECT_EQ(add_cue_sheet_seek_points(*table, cd), 3u);
  // Two points, a placeholder and three targets make six entries; merging 441000 leaves five, with
  // the placeholder last.
  EXPECT_EQ(targets(*table), (std::vector<std::uint64_t>{0, 441000, 529200, 600000, kSeekPointPlaceholder}));
  EXPECT_EQ(table->length, 5 * kSeekPointLength);
}

TEST(CueSheetSeekPoints, NoIndexPointsLeavesTheTemplateAlone) {
  auto table = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_point(*table, 9));
  ASSERT_TRUE(seek_table_add_point(*table, 3));
  // Zero means a valid table with nothing to add, unlike the nullopt given for a block of another
  // type.
  EXPECT_EQ(add_cue_sheet_seek_points(*table, sheet(false, 0, {track(1, 50, {})})), 0u);
  EXPECT_EQ(targets(*table), (std::vector<std::uint64_t>{9, 3}));  // not sorted
}

TEST(CueSheetSeekPoints, OnlyIntoASeekTable) {
  auto padding = block_new(MetadataType::PADDING);
  EXPECT_EQ(add_cue_sheet_seek_points(*padding, sheet(false, 0, {track(1, 0, {{0, 1}})})), std::nullopt);
}

TEST(CueSheetSeekPoints, FromAParsedSheet) {
  const CueSheetParseResult parsed = parse(
      "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:10:00\nINDEX 01 00:12:00\n"
      "TRACK 03 AUDIO\nINDEX 01 01:00:00\n",
      true);
  ASSERT_TRUE(parsed);
  auto table = block_new(MetadataType::SEEKTABLE);
  EXPECT_EQ(add_cue_sheet_seek_points(*table, sheet_of(parsed)), 4u);
  // CD times count 75 frames a second and 588 samples a frame: 00:12:00 is 900 frames, or 529200
  // samples.
  EXPECT_EQ(targets(*table), (std::vector<std::uint64_t>{0, 441000, 529200, 2646000}));
}

}  // namespace
}  // namespace velk::testing
