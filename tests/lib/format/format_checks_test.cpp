/*
 * Pins down the format's name tables and its legality checks, from sample rates and seek tables to
 * comments, cue sheets and Rice partition orders. Many tests are lists of inputs with the expected
 * verdict, chosen at the edges of the accepted range. table_of() turns sample numbers into seek
 * points with recognisable fields, and cd_cue_sheet() gives a legal sheet that the cases then
 * alter. The last test follows the Rice arrays through growth and release.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "velk/format.h"

namespace velk {
namespace {

constexpr std::uint64_t P = kSeekPointPlaceholder;

// The view keeps the counted length, so an embedded NUL stays part of the data.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FormatTables, NamesAndIdentity) {
  EXPECT_EQ(std::vector<std::string>(MetadataTypeString.begin(), MetadataTypeString.end()),
            (std::vector<std::string>{"STREAMINFO", "PADDING", "APPLICATION", "SEEKTABLE", "VORBIS_COMMENT", "CUESHEET",
                                      "PICTURE"}));
  EXPECT_EQ(std::vector<std::string>(EntropyCodingMethodTypeString.begin(), EntropyCodingMethodTypeString.end()),
            std::vector<std::string>{"PARTITIONED_RICE"});
  EXPECT_EQ(std::vector<std::string>(SubframeTypeString.begin(), SubframeTypeString.end()),
            (std::vector<std::string>{"CONSTANT", "VERBATIM", "FIXED", "LPC"}));
  EXPECT_EQ(std::vector<std::string>(ChannelAssignmentString.begin(), ChannelAssignmentString.end()),
            (std::vector<std::string>{"INDEPENDENT", "LEFT_SIDE", "RIGHT_SIDE", "MID_SIDE"}));
  EXPECT_EQ(std::vector<std::string>(FrameNumberTypeString.begin(), FrameNumberTypeString.end()),
            (std::vector<std::string>{"FRAME_NUMBER_TYPE_FRAME_NUMBER", "FRAME_NUMBER_TYPE_SAMPLE_NUMBER"}));
  EXPECT_STREQ(name_of(SubframeTypeString, SubframeType::LPC), "LPC");
  // Seven names cover 0 to 6, so 7 is the first value past the table and gives an empty string,
  // not null.
  EXPECT_STREQ(name_of(MetadataTypeString, static_cast<MetadataType>(7)), "");
  EXPECT_STREQ(kVersionString, "1.1.2");
  EXPECT_EQ(std::string_view(kVendorString), "reference libVELK 1.1.2 20050205");
  EXPECT_EQ(std::string_view(kVendorString).size(), 32u);
}

TEST(FormatChecks, SampleRates) {
  // Above 65535 a rate has to be a multiple of 10, up to 65535 * 10 = 655350. So 65540 passes and
  // 65541 fails, while 655360 is too large.
  const std::pair<std::uint32_t, bool> cases[] = {
      {0, false},    {1, true},      {65535, true},  {65536, false},  {65540, true},   {65541, false},
      {96000, true}, {100000, true}, {655350, true}, {655351, false}, {655360, false},
  };
  for (const auto& [rate, valid] : cases) EXPECT_EQ(valid_sample_rate(rate), valid) << rate;
}

TEST(FormatChecks, MetadataLengthFits24Bits) {
  EXPECT_TRUE(metadata_length_fits(0));
  EXPECT_TRUE(metadata_length_fits(16777215));
  EXPECT_FALSE(metadata_length_fits(16777216));
  // The low 24 bits equal the largest legal length, so a check that narrowed the argument first
  // would accept it.
  EXPECT_FALSE(metadata_length_fits(~std::uint64_t{0}));
}

SeekTable table_of(std::vector<std::uint64_t> samples) {
  SeekTable table;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool placeholder = samples[i] == P;
    // The offset and the 1-based position let a test see whether a point's fields stay together:
    // sample 4096 at index 4 becomes {4096, 5096, 5}.
    table.points.push_back(
        {samples[i], placeholder ? 0 : 1000 + samples[i], placeholder ? 0u : static_cast<std::uint32_t>(i + 1)});
  }
  return table;
}

TEST(FormatChecks, SeekPointOrder) {
  // Real points must rise strictly, so a repeated 4096 fails. Placeholders may repeat, but only
  // after the last real point.
  const std::pair<std::vector<std::uint64_t>, bool> cases[] = {
      {{}, true},     {{0, 4096, P, P}, true}, {{0, P, 4096}, false}, {{4096, 4096}, false},
      {{P, P}, true}, {{4096, 0}, false},      {{7}, true},
  };
  for (const auto& [samples, legal] : cases) EXPECT_EQ(legal_seek_points(table_of(samples)), legal) << samples.size();
}

TEST(FormatChecks, SortSeekPoints) {
  // Sorted, the second 8192 is dropped and a placeholder fills its slot, so the table keeps five
  // entries. The result counts what was kept: three distinct points and the original placeholder
  // make 4.
  SeekTable table = table_of({8192, P, 0, 8192, 4096});
  EXPECT_EQ(sort_seek_points(table), 4u);
  ASSERT_EQ(table.points.size(), 5u);
  EXPECT_EQ(table.points[0].sample_number, 0u);
  EXPECT_EQ(table.points[1], (SeekPoint{4096, 1000 + 4096, 5}));  // a kept point keeps its fields
  EXPECT_EQ(table.points[2].sample_number, 8192u);
  // Both points at 8192 have this offset, so the test does not fix which one survives.
  EXPECT_EQ(table.points[2].stream_offset, 1000u + 8192);
  EXPECT_EQ(table.points[3], kPlaceholderSeekPoint);
  EXPECT_EQ(table.points[4], kPlaceholderSeekPoint);
  EXPECT_TRUE(legal_seek_points(table));

  SeekTable empty;
  EXPECT_EQ(sort_seek_points(empty), 0u);
  SeekTable placeholders = table_of({P, P});
  EXPECT_EQ(sort_seek_points(placeholders), 2u);  // placeholders are all kept
}

TEST(FormatChecks, CommentNames) {
  // Legal characters run from space (0x20) to '}' (0x7D) without '='; 0x1F and '~' lie just
  // outside.
  const std::pair<std::string_view, bool> cases[] = {
      {"TITLE", true},
      {"TI=TLE", false},
      {"A~B", false},
      {"", true},
      {"A\x1F", false},
      {" }", true},
      {std::string_view("AB\0~", 4), true},  // the name ends at a NUL
  };
  for (const auto& [name, legal] : cases) EXPECT_EQ(legal_comment_name(name), legal) << name;
}

TEST(FormatChecks, CommentValues) {
  // The lead byte sets the length, up to four bytes, and the rest must have the form 10xxxxxx.
  // Code point values are not checked, which is why 0xC0 0x80 passes.
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xC3", false},  // cut short at the end
      {"\xE2\x82\xAC", true},
      {"\xE2\x82", false},
      {"\xF0\x9F\x8E\xB5", true},       // four bytes: an emoji
      {"\xF0\xA0\x80\x80", true},       // CJK Extension B
      {"\xF0\x9F\x8E", false},          // four-byte lead cut short
      {"\xF0\x9F\x8E\x41", false},      // third continuation missing
      {"\xF8\x88\x80\x80\x80", false},  // five-byte forms are not UTF-8
      {"\x80", false},
      {"\xC0\x80\xED\xA0\x80", true},       // overlong forms and surrogates pass
      {std::string_view("a\0b", 3), true},  // a counted value may hold a NUL
  };
  for (const auto& [value, legal] : cases) EXPECT_EQ(legal_comment_value(bytes(value)), legal) << value;

  // This overload stops at the NUL, so the 0xFF behind "ok" is not looked at. The cast selects it
  // for null, which counts as illegal.
  EXPECT_TRUE(legal_comment_value("caf\xC3\xA9"));
  EXPECT_FALSE(legal_comment_value("caf\xC3"));  // the NUL is no continuation byte
  EXPECT_TRUE(legal_comment_value(std::string("ok\0\xFF", 4).c_str()));
  EXPECT_FALSE(legal_comment_value(static_cast<const char*>(nullptr)));
}

TEST(FormatChecks, CommentEntries) {
  // The first '=' ends the name, so A=B=C has the value B=C. An entry without '=' fails, as does
  // one whose name or value fails its own check.
  const std::pair<std::string_view, bool> cases[] = {
      {"TITLE=", true},          {"TITLE", false},   {"", false},
      {"T=\xC3\xA9", true},      {"T=\xC3", false},  {"T=\xF0\x9F\x8E\xB5", true},
      {"T=\xF0\x9F\x8E", false}, {"=value", true},   {"A=B=C", true},
      {"A~=B", false},           {"A\x1F=B", false},
  };
  for (const auto& [entry, legal] : cases) EXPECT_EQ(legal_comment_entry(bytes(entry)), legal) << entry;
}

// Passes the CD-DA rules: 88200 is two seconds at 44100 Hz and 150 * 588 samples, the offsets are
// multiples of 588, and the lead-out comes last with number 170.
CueSheet cd_cue_sheet() {
  CueSheet cue;
  cue.lead_in = 88200;
  cue.is_cd = true;
  cue.tracks.push_back({0, 1, {}, 0, 0, {{0, 1}}});
  cue.tracks.push_back({588 * 100, 2, {}, 0, 0, {{0, 0}, {588, 1}, {1176, 2}}});
  cue.tracks.push_back({588 * 1000, 170, {}, 0, 0, {}});
  return cue;
}

TEST(FormatChecks, CueSheets) {
  struct Case {
    const char* what;
    void (*change)(CueSheet&);
    // Turns the CD rules on. The cases leave the sheet's is_cd true, and a short lead-in still
    // passes with this flag false, so the argument decides.
    bool cd_da;
    const char* violation;  // null: legal
  };
  // Cases that break two rules fix the order of the checks: 88199 is too short and no multiple of
  // 588, and the length is reported.
  const Case cases[] = {
      {"CD sheet", [](CueSheet&) {}, true, nullptr},
      {"short lead-in", [](CueSheet& c) { c.lead_in = 88199; }, true,
       "CD-DA cue sheet must have a lead-in length of at least 2 seconds"},
      {"short lead-in, not CD", [](CueSheet& c) { c.lead_in = 88199; }, false, nullptr},
      {"lead-in off sector", [](CueSheet& c) { c.lead_in = 88200 + 1; }, true,
       "CD-DA cue sheet lead-in length must be evenly divisible by 588 samples"},
      {"no tracks", [](CueSheet& c) { c.tracks.clear(); }, false,
       "cue sheet must have at least one track (the lead-out)"},
      {"no tracks, short lead-in", [](CueSheet& c) { c.tracks.clear(), c.lead_in = 0; }, true,
       "CD-DA cue sheet must have a lead-in length of at least 2 seconds"},
      {"lead-out number", [](CueSheet& c) { c.tracks.back().number = 99; }, true,
       "CD-DA cue sheet must have a lead-out track number 170 (0xAA)"},
      {"lead-out number, not CD", [](CueSheet& c) { c.tracks.back().number = 99; }, false, nullptr},
      {"track 0", [](CueSheet& c) { c.tracks[1].number = 0; }, false, "cue sheet may not have a track number 0"},
      {"track 100", [](CueSheet& c) { c.tracks[1].number = 100; }, true,
       "CD-DA cue sheet track number must be 1-99 or 170"},
      {"track offset", [](CueSheet& c) { c.tracks[1].offset = 100; }, true,
       "CD-DA cue sheet track offset must be evenly divisible by 588 samples"},
      {"track offset, not CD", [](CueSheet& c) { c.tracks[1].offset = 100; }, false, nullptr},
      {"no index", [](CueSheet& c) { c.tracks[0].indices.clear(); }, false,
       "cue sheet track must have at least one index point"},
      {"first index 2", [](CueSheet& c) { c.tracks[0].indices[0].number = 2; }, false,
       "cue sheet track's first index number must be 0 or 1"},
      {"index offset", [](CueSheet& c) { c.tracks[1].indices[1].offset = 589; }, true,
       "CD-DA cue sheet track index offset must be evenly divisible by 588 samples"},
      {"index gap", [](CueSheet& c) { c.tracks[1].indices[2].number = 3; }, false,
       "cue sheet track index numbers must increase by 1"},
      {"lead-out indices checked too",
       [](CueSheet& c) {
         // The lead-out's first number is free, but the next must still be one higher: 6 would
         // pass here.
         c.tracks.back().indices = {{0, 5}, {0, 5}};
       },
       false, "cue sheet track index numbers must increase by 1"},
      {"lead-out first index free",
       [](CueSheet& c) {
         c.tracks.back().indices = {{0, 5}};
       },
       false, nullptr},
      {"index numbers do not wrap",
       [](CueSheet& c) {
         // After 255 the next number would have to be 256, so 0 fails.
         c.tracks.back().indices = {{0, 254}, {0, 255}, {0, 0}};
       },
       false, "cue sheet track index numbers must increase by 1"},
  };
  for (const Case& c : cases) {
    CueSheet cue = cd_cue_sheet();
    c.change(cue);
    // Has to stay null for a legal sheet.
    const char* violation = nullptr;
    EXPECT_EQ(legal_cue_sheet(cue, c.cd_da, &violation), c.violation == nullptr) << c.what;
    if (c.violation != nullptr) {
      EXPECT_STREQ(violation, c.violation) << c.what;
    } else {
      EXPECT_EQ(violation, nullptr) << c.what;
    }
    // Leaving out the message pointer must not change the verdict.
    EXPECT_EQ(legal_cue_sheet(cue, c.cd_da), c.violation == nullptr) << c.what;
  }
}

TEST(FormatChecks, PartitionOrderLimits) {
  // The limit is how often the block size halves evenly, capped at 15: 4608 = 512 * 9 gives 9, and
  // 2^20 gives 15.
  const std::pair<std::uint32_t, std::uint32_t> from_block_size[] = {
      {4096, 12}, {4608, 9}, {65535, 0}, {1, 0}, {192, 6}, {32768, 15}, {1u << 20, 15},
  };
  for (const auto& [block_size, limit] : from_block_size) {
    EXPECT_EQ(partition_order_limit_from_block_size(block_size), limit) << block_size;
  }
  struct Case {
    std::uint32_t limit, block_size, order, expected;
  };
  // The limit drops until block_size >> limit exceeds the predictor order. For {10, 1024, 32},
  // 1024 >> 5 = 32 is not enough and 1024 >> 4 = 64 is, so 4. It stops at 0 even where that does
  // not suffice, as with 16 samples and order 32.
  const Case for_predictor[] = {
      {10, 1024, 32, 4}, {12, 4096, 0, 12}, {4, 16, 4, 1}, {0, 4096, 32, 0}, {15, 16, 32, 0}, {8, 4608, 8, 8},
  };
  for (const Case& c : for_predictor) {
    EXPECT_EQ(partition_order_limit_for_predictor(c.limit, c.block_size, c.order), c.expected)
        << c.limit << " " << c.block_size << " " << c.order;
  }
}

TEST(FormatChecks, RiceContentsGrowAndRelease) {
  RiceContents contents;
  rice_contents_init(contents);
  EXPECT_TRUE(contents.parameters.empty());
  EXPECT_EQ(contents.capacity_order, 0u);
  ASSERT_TRUE(rice_contents_reserve(contents, 0));  // not above the capacity: no arrays yet
  EXPECT_TRUE(contents.parameters.empty());
  // Order n takes 2^n entries in each array: 64 for 6, 256 for 8.
  ASSERT_TRUE(rice_contents_reserve(contents, 6));
  EXPECT_EQ(contents.parameters.size(), 64u);
  EXPECT_EQ(contents.raw_bits.size(), 64u);
  EXPECT_EQ(contents.capacity_order, 6u);
  // Marks the last entry of one array and the first of the other, to check that growth keeps the
  // contents.
  contents.parameters[63] = 14;
  contents.raw_bits[0] = 31;
  ASSERT_TRUE(rice_contents_reserve(contents, 8));
  EXPECT_EQ(contents.parameters.size(), 256u);
  EXPECT_EQ(contents.parameters[63], 14u);
  EXPECT_EQ(contents.raw_bits[0], 31u);
  // A smaller order changes nothing; the arrays do not shrink.
  ASSERT_TRUE(rice_contents_reserve(contents, 3));
  EXPECT_EQ(contents.capacity_order, 8u);
  EXPECT_EQ(contents.parameters.size(), 256u);
  rice_contents_clear(contents);
  EXPECT_TRUE(contents.parameters.empty());
  // Capacity 0 shows that the memory was released, which an empty vector alone would not.
  EXPECT_EQ(contents.parameters.capacity(), 0u);
  EXPECT_TRUE(contents.raw_bits.empty());
  EXPECT_EQ(contents.capacity_order, 0u);
}

}  // namespace
}  // namespace velk
