// Editing cue sheets: tracks, index points, the copy flag and the 8-bit count limits.
#include <gtest/gtest.h>

#include "velk/metadata.h"

namespace velk {
namespace {

// std::get throws std::bad_variant_access when the block holds another kind of data, so pass only
// cue sheet blocks.
const CueSheet& sheet_of(const StreamMetadata& block) { return std::get<CueSheet>(block.data); }

// Recomputes the length from the tracks, independently of the block's own length field: 396 bytes
// fixed, 36 per track and 12 per index point. One track with three points gives 396 + 36 + 36 =
// 468.
std::uint32_t expected_length(const StreamMetadata& block) {
  std::uint32_t length = 396;
  for (const CueSheetTrack& track : sheet_of(block).tracks) {
    length += 36 + 12 * static_cast<std::uint32_t>(track.indices.size());
  }
  return length;
}

TEST(CueSheet, IndexPoints) {
  auto block = block_new(MetadataType::CUESHEET);
  ASSERT_TRUE(cue_sheet_insert_blank_track(*block, 0));
  ASSERT_TRUE(cue_sheet_insert_index(*block, 0, 0, {100, 1}));
  ASSERT_TRUE(cue_sheet_insert_blank_index(*block, 0, 0));
  // The blank point inserted at 0 has pushed {100, 1} to position 1, so position 2 equals the
  // count and this insertion appends.
  ASSERT_TRUE(cue_sheet_insert_index(*block, 0, 2, {200, 2}));
  EXPECT_EQ(sheet_of(*block).tracks[0].indices, (std::vector<CueSheetIndex>{{0, 0}, {100, 1}, {200, 2}}));
  EXPECT_EQ(block->length, expected_length(*block));
  ASSERT_TRUE(cue_sheet_delete_index(*block, 0, 1));
  // Growing from two points to four keeps the first two and fills the rest with zeros.
  ASSERT_TRUE(cue_sheet_resize_indices(*block, 0, 4));
  EXPECT_EQ(sheet_of(*block).tracks[0].indices, (std::vector<CueSheetIndex>{{0, 0}, {200, 2}, {0, 0}, {0, 0}}));
  EXPECT_EQ(block->length, expected_length(*block));
  EXPECT_FALSE(cue_sheet_insert_index(*block, 1, 0, {}));  // no such track
  // Four points occupy positions 0 to 3. Position 4 would do for an insertion but names nothing to
  // delete.
  EXPECT_FALSE(cue_sheet_delete_index(*block, 0, 4));
}

TEST(CueSheet, DeletingTheOnlyIndexPoint) {
  auto block = block_new(MetadataType::CUESHEET);
  ASSERT_TRUE(cue_sheet_resize_tracks(*block, 1));
  ASSERT_TRUE(cue_sheet_insert_blank_index(*block, 0, 0));
  const std::uint32_t length = block->length;
  ASSERT_TRUE(cue_sheet_delete_index(*block, 0, 0));
  EXPECT_EQ(block->length, length - 12);
  // Zero capacity shows that the storage itself was released; a vector that was merely cleared
  // would keep it.
  EXPECT_EQ(sheet_of(*block).tracks[0].indices.capacity(), 0u);
}

TEST(CueSheet, TracksCopyOrTakeOver) {
  auto block = block_new(MetadataType::CUESHEET);
  auto track = cue_track_new();
  ASSERT_NE(track, nullptr);
  track->number = 3;
  track->offset = 588;
  track->indices = {{0, 1}, {588, 2}};
  ASSERT_TRUE(cue_sheet_insert_track(*block, 0, *track, true));
  EXPECT_EQ(track->indices.size(), 2u);

  // The buffer's address is noted before the hand-over, so that finding it again inside the sheet
  // proves the points were moved and not copied.
  const CueSheetIndex* storage = track->indices.data();
  ASSERT_TRUE(cue_sheet_insert_track(*block, 0, *track, false));
  EXPECT_TRUE(track->indices.empty());
  EXPECT_EQ(sheet_of(*block).tracks[0].indices.data(), storage);
  // The second insertion at 0 moved the earlier copy to position 1, so both entries come from the
  // same track.
  EXPECT_EQ(sheet_of(*block).tracks[0], sheet_of(*block).tracks[1]);
  EXPECT_EQ(block->length, expected_length(*block));

  auto clone = cue_track_clone(sheet_of(*block).tracks[0]);
  ASSERT_NE(clone, nullptr);
  clone->number = 9;
  ASSERT_TRUE(cue_sheet_set_track(*block, 1, *clone, true));
  EXPECT_EQ(sheet_of(*block).tracks[1].number, 9);
  ASSERT_TRUE(cue_sheet_delete_track(*block, 0));
  EXPECT_EQ(sheet_of(*block).tracks.size(), 1u);
  EXPECT_EQ(block->length, expected_length(*block));
  ASSERT_TRUE(cue_sheet_resize_tracks(*block, 0));
  EXPECT_EQ(block->length, 396u);
  cue_track_delete(clone);
  // The delete function takes the caller's pointer by reference and leaves it null.
  EXPECT_EQ(clone, nullptr);
}

TEST(CueSheet, CountsStayWithinEightBits) {
  auto block = block_new(MetadataType::CUESHEET);
  EXPECT_FALSE(cue_sheet_resize_tracks(*block, 256));
  ASSERT_TRUE(cue_sheet_resize_tracks(*block, 255));
  EXPECT_FALSE(cue_sheet_insert_blank_track(*block, 0));
  EXPECT_EQ(sheet_of(*block).tracks.size(), 255u);

  EXPECT_FALSE(cue_sheet_resize_indices(*block, 0, 256));
  ASSERT_TRUE(cue_sheet_resize_indices(*block, 0, 255));
  EXPECT_FALSE(cue_sheet_insert_blank_index(*block, 0, 0));
  EXPECT_EQ(sheet_of(*block).tracks[0].indices.size(), 255u);

  CueSheetTrack crowded;
  crowded.indices.resize(256);
  // Even with take-over requested, a refused track must stay with the caller, its 256 points
  // untouched.
  EXPECT_FALSE(cue_sheet_set_track(*block, 1, crowded, false));
  EXPECT_EQ(crowded.indices.size(), 256u);
  // The refused calls must not have altered the length: 396 + 255 * 36 + 255 * 12 = 12636.
  EXPECT_EQ(block->length, expected_length(*block));
}

TEST(CueSheet, Legality) {
  auto block = block_new(MetadataType::CUESHEET);
  const char* violation = nullptr;
  // A sheet without tracks is illegal, and the reason is reported through the pointer.
  EXPECT_FALSE(cue_sheet_is_legal(*block, false, &violation));
  ASSERT_NE(violation, nullptr);
  ASSERT_TRUE(cue_sheet_resize_tracks(*block, 1));
  std::get<CueSheet>(block->data).tracks[0].number = 1;
  EXPECT_TRUE(cue_sheet_is_legal(*block, false, &violation));

  auto padding = block_new(MetadataType::PADDING);
  // A block of another type gives false instead of an exception.
  EXPECT_FALSE(cue_sheet_is_legal(*padding, false, &violation));
}

}  // namespace
}  // namespace velk
