// Cue sheet texts that parse: the block each one gives, in both readers, and the same block
// again from the text write_cue_sheet makes of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cue_sheet_support.h"

namespace velk::testing {
namespace {

// Checks accepted cue sheets by comparing the parsed block with a sheet built by hand. The table
// from good_cases is used twice: Blocks compares the parse directly, and WriteAndParseAgain sends
// the result through the writer and a second parse. Both go through parse() of the support header,
// which also compares the reading from memory with the one from a file. The remaining tests look
// at single results: offsets given in time, the legality check and the line count.
constexpr bool CD = true;
constexpr bool OFF = false;  // not CD-DA

// The expected sheet is complete: it includes the lead-in and the closing lead-out track, which
// the parser adds even when the text has no remark for them.
struct GoodCase {
  const char* name;
  std::string text;
  bool cd_da;
  CueSheet expected;
};

// At 44100 samples a second, track 2 starts at 10 s = 441000 and its INDEX 01 lies 2 s = 88200
// further on; track 3 starts at 60 s = 2646000.
constexpr const char* kThreeTracksInTime =
    "FILE \"album.wav\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    INDEX 00 00:10:00\n"
    "    INDEX 01 00:12:00\n"
    "  TRACK 03 AUDIO\n"
    "    INDEX 01 01:00:00\n";

// A track's offset is that of its first INDEX, and its index points are relative to it. Only the
// lead-out's number differs between the two uses: 170 on a CD, and 3, the last track's number, off
// one.
std::vector<CueSheetTrack> three_tracks(std::uint8_t lead_out_number) {
  return {track(1, 0, {{0, 1}}), track(2, 441000, {{0, 0}, {88200, 1}}), track(3, 2646000, {{0, 1}}),
          track(lead_out_number, kTenMinutes, {})};
}

// Track i starts at sample i, so a track lost or swapped in a long list shows up in its offset as
// well as its number.
std::string sample_track(unsigned i) {
  return "TRACK " + std::to_string(i) + " AUDIO\nINDEX 01 " + std::to_string(i) + "\n";
}
std::string sample_index(unsigned i) { return "INDEX " + std::to_string(i) + " " + std::to_string(i) + "\n"; }

std::vector<GoodCase> good_cases() {
  std::vector<GoodCase> cases;
  // Without a lead-in remark a CD sheet gets 88200 samples, two seconds, and any other sheet gets
  // 0.
  cases.push_back({"three tracks in time on a CD", kThreeTracksInTime, CD, sheet(true, 88200, three_tracks(170))});
  cases.push_back({"three tracks in time off a CD", kThreeTracksInTime, OFF, sheet(false, 0, three_tracks(3))});
  cases.push_back({"three tracks in samples",
                   "TRACK 01 AUDIO\nINDEX 01 0\nTRACK 02 AUDIO\nINDEX 00 441000\nINDEX 01 529200\n"
                   "TRACK 03 AUDIO\nINDEX 01 2646000\n",
                   OFF, sheet(false, 0, three_tracks(3))});

  // Commands and flags count in either case, but the remark names do not: the lower-case lead-in
  // of 1 is passed over and 88788 stays. The hyphens of the ISRC are dropped, and MODE1/2352 gives
  // type 1. Track 2 starts at 2 min = 5292000; its INDEX 02 is 2 s and one frame later, 88200 +
  // 588 = 88788.
  cases.push_back({"everything on a CD: lower case, tabs, CRLF, no final newline",
                   "catalog \"0724384260928\"\r\n"
                   "REM GENRE Rock\r\n"
                   "file \"a.wav\" wave\r\n"
                   "\ttrack 01 audio\r\n"
                   "\t\tflags DCP pre\r\n"
                   "\t\tisrc US-S1Z-99-00001\r\n"
                   "\t\tPERFORMER \"Someone\"\r\n"
                   "\t\tindex 01 00:00:00\r\n"
                   "\r\n"
                   "\ttrack 02 MODE1/2352\r\n"
                   "\t\tFlags 4CH\r\n"
                   "\t\tindex 00 02:00:00\r\n"
                   "\t\tindex 01 02:02:00\r\n"
                   "\t\tindex 02 02:02:01\r\n"
                   "REM VELK__lead-in 88788\r\n"
                   "REM velk__lead-in 1\r\n"
                   "REM VELK__lead-out 170 26460000",
                   CD,
                   sheet(true, 88788,
                         {track(1, 0, {{0, 1}}, 0, 1, "USS1Z9900001"),
                          track(2, 5292000, {{0, 0}, {88200, 1}, {88788, 2}}, 1), track(170, kTenMinutes, {})},
                         "0724384260928")});

  // Off a CD an INDEX may lie before the track's start: 100 - 2735964 wraps around in 64 bits, and
  // adding the track's offset gives 100 again. Of two lead-in remarks the later one holds, and
  // 2^63 - 1 is still a valid offset.
  cases.push_back({"off a CD: big numbers, time and samples mixed, offsets going back",
                   "CATALOG ABC-123/x\n"
                   "TRACK 254 data\n"
                   "INDEX 0 1:2:3\n"
                   "INDEX 1 100\n"
                   "TRACK 255 AUDIO\n"
                   "INDEX 01 9223372036854775807\n"
                   "REM VELK__lead-in 12345\n"
                   "REM VELK__lead-in 1000\n"
                   "REM VELK__lead-out 0 26460000\n",
                   OFF,
                   sheet(false, 1000,
                         {track(254, 2735964, {{0, 0}, {100 - std::uint64_t{2735964}, 1}}, 1),
                          track(255, INT64_MAX, {{0, 1}}), track(0, kTenMinutes, {})},
                         "ABC-123/x")});

  cases.push_back({"a lone INDEX 00 will do off a CD", "TRACK 1 AUDIO\nINDEX 0 5\n", OFF,
                   sheet(false, 0, {track(1, 5, {{0, 0}}), track(1, kTenMinutes, {})})});
  // One CD frame is 588 samples, so frames 1, 2 and 3 give a track at 588 with index points at 0,
  // 588 and 1176.
  cases.push_back(
      {"CD track with INDEX 00, 01 and 02",
       "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:01\nINDEX 01 00:00:02\n"
       "INDEX 02 00:00:03\n",
       CD,
       sheet(true, 88200,
             {track(1, 0, {{0, 1}}), track(2, 588, {{0, 0}, {588, 1}, {1176, 2}}), track(170, kTenMinutes, {})})});
  cases.push_back({"CD track numbers may begin above 1", "TRACK 05 AUDIO\nINDEX 01 00:00:00\n", CD,
                   sheet(true, 88200, {track(5, 0, {{0, 1}}), track(170, kTenMinutes, {})})});

  // 128 characters is the longest CATALOG accepted; the error cases show 129 refused.
  const std::string catalog(128, 'C');
  cases.push_back({"128 characters of CATALOG", "CATALOG " + catalog + "\nTRACK 01 AUDIO\nINDEX 01 0\n", OFF,
                   sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, kTenMinutes, {})}, catalog)});
  // Blanks and tabs between the quotes belong to the number, and what follows the closing quote is
  // dropped.
  cases.push_back({"quoted CATALOG with blanks", "CATALOG \"Disc 1 \tside A\"ignored\nTRACK 01 AUDIO\nINDEX 01 0\n",
                   OFF, sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, kTenMinutes, {})}, "Disc 1 \tside A")});
  // Empty quotes count as a number that was given, unlike a bare CATALOG, which is an error.
  cases.push_back({"empty quoted CATALOG", "CATALOG \"\"\nTRACK 01 AUDIO\nINDEX 01 0\n", OFF,
                   sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, kTenMinutes, {})})});

  // The limit of 4094 leaves out the newline: "REM " takes 4 characters and the filler 4090.
  cases.push_back({"4094 characters", "REM " + std::string(4090, 'x') + "\nTRACK 01 AUDIO\nINDEX 01 0\n", OFF,
                   sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, kTenMinutes, {})})});
  cases.push_back({"4094 characters, no newline", "TRACK 01 AUDIO\nINDEX 01 0\nREM " + std::string(4090, 'x'), OFF,
                   sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, kTenMinutes, {})})});
  // A carriage return does count towards the limit: 4 + 4089 + 1 = 4094.
  cases.push_back({"4093 characters and CRLF", "TRACK 01 AUDIO\r\nINDEX 01 0\r\nREM " + std::string(4089, 'x') + "\r\n",
                   OFF, sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, kTenMinutes, {})})});
  cases.push_back({"REM, blanks and other commands",
                   "REM\n \t \r\nTITLE x\nPOSTGAP 00:02:00\nTRACK 01 AUDIO\nINDEX 01 0\n", OFF,
                   sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, kTenMinutes, {})})});

  // 254 tracks and the lead-out make 255 entries, the most a sheet can hold here; one more TRACK
  // is an error.
  std::vector<CueSheetTrack> tracks;
  for (unsigned i = 1; i <= 254; ++i) tracks.push_back(track(static_cast<std::uint8_t>(i), i, {{0, 1}}));
  tracks.push_back(track(254, kTenMinutes, {}));
  cases.push_back({"254 tracks and the lead-out", lines(1, 254, sample_track), OFF, sheet(false, 0, tracks)});
  // The limit of 255 is on how many points there are, not on their numbers, so they may run from 0
  // to 254 or from 1 to 255. In the second list the track itself starts at sample 1, so INDEX i +
  // 1 is again i samples into it.
  std::vector<CueSheetIndex> from_0, from_1;
  for (unsigned i = 0; i < 255; ++i) {
    from_0.push_back({i, static_cast<std::uint8_t>(i)});
    from_1.push_back({i, static_cast<std::uint8_t>(i + 1)});
  }
  cases.push_back({"255 index points from 00", "TRACK 01 AUDIO\n" + lines(0, 255, sample_index), OFF,
                   sheet(false, 0, {track(1, 0, from_0), track(1, kTenMinutes, {})})});
  cases.push_back({"255 index points from 01", "TRACK 01 AUDIO\n" + lines(1, 255, sample_index), OFF,
                   sheet(false, 0, {track(1, 1, from_1), track(1, kTenMinutes, {})})});
  return cases;
}

TEST(CueSheetParse, Blocks) {
  for (const GoodCase& c : good_cases()) {
    SCOPED_TRACE(c.name);
    const CueSheetParseResult result = parse(c.text, c.cd_da);
    // Must stop the test on failure: sheet_of and the lines below read through result.block, which
    // is null then.
    ASSERT_TRUE(result) << result.error << " on line " << result.line;
    EXPECT_EQ(result.error, nullptr);
    EXPECT_EQ(result.block->type, MetadataType::CUESHEET);
    EXPECT_EQ(sheet_of(result), c.expected);
    // The length is worked out from the expected sheet: 396 bytes, 36 for each track and 12 for
    // each index point. Three tracks, the lead-out and four points give 396 + 144 + 48 = 588.
    EXPECT_EQ(result.block->length, contents_length(c.expected));
  }
}

// The text does not say whether it is for a CD, so the second parse needs the same cd_da as the
// first. Comparing with the expected sheet as well as the first block guards against both parses
// being wrong alike.
TEST(CueSheetParse, WriteAndParseAgain) {
  for (const GoodCase& c : good_cases()) {
    SCOPED_TRACE(c.name);
    const CueSheetParseResult first = parse(c.text, c.cd_da);
    ASSERT_TRUE(first);
    const std::optional<std::string> text = write_cue_sheet(sheet_of(first), "\"album.wav\" WAVE");
    ASSERT_TRUE(text);
    const CueSheetParseResult second = parse(*text, c.cd_da);
    ASSERT_TRUE(second) << second.error << " on line " << second.line << " of\n" << *text;
    EXPECT_TRUE(block_equal(*first.block, *second.block)) << *text;
    EXPECT_EQ(sheet_of(second), c.expected);
  }
}

TEST(CueSheetParse, ExampleOfTheDecoder) {
  // Track 1 at 0 with index 1 at 0; track 2 at 441000 with index 0 at 0 and index 1 at 88200.
  const CueSheetParseResult result =
      parse("TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:10:00\nINDEX 01 00:12:00\n", true);
  ASSERT_TRUE(result);
  EXPECT_EQ(sheet_of(result).tracks[1], track(2, 441000, {{0, 0}, {88200, 1}}));
}

TEST(CueSheetParse, OffsetsInTime) {
  const struct {
    const char* text;
    std::uint64_t samples;
  } cases[] = {
      {"00:00:00", 0},
      {"00:02:00", 88200},
      {"1:2:3", 2735964},
      {"00:59:74", 59 * 44100 + 74 * 588},
      {"100:00:00", 264600000},
      {"812:00:00", 2148552000},   // past 2^31 samples
      {"1624:00:00", 4297104000},  // past 2^32
      {"3485779303422:00:00", 3485779303422 * std::uint64_t{2646000}},
      {"3485779303421:59:74", 3485779303421 * std::uint64_t{2646000} + 59 * 44100 + 74 * 588},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // INDEX 00 at zero puts the track at 0, so the offset stored for INDEX 01 is the whole time.
    // It also meets the CD rule that the first INDEX is at 00:00:00.
    for (const bool cd_da : {false, true}) {
      const CueSheetParseResult result =
          parse(std::string("TRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 ") + c.text + "\n", cd_da);
      // Two points at the same time are refused on a CD but allowed off one, so the zero case has
      // two outcomes.
      if (cd_da && c.samples == 0) {
        EXPECT_STREQ(result.error, "CD-DA INDEX offsets must increase in time");
        continue;
      }
      ASSERT_TRUE(result) << result.error;
      EXPECT_EQ(sheet_of(result).tracks[0].indices[1].offset, c.samples);
    }
  }
}

TEST(CueSheetParse, CdSheetsMeetTheStreamRulesWithTheDefaults) {
  const CueSheetParseResult result = parse(kThreeTracksInTime, true);
  ASSERT_TRUE(result);
  const char* violation = nullptr;
  EXPECT_TRUE(legal_cue_sheet(sheet_of(result), true, &violation)) << violation;
  // The whole-block rules are the legality check's: a lead-in remark of 0 parses.
  const CueSheetParseResult short_lead_in = parse(std::string(kThreeTracksInTime) + "REM VELK__lead-in 0\n", true);
  // The parser only wants a CD lead-in to be a multiple of 588, and 0 is one.
  ASSERT_TRUE(short_lead_in);
  EXPECT_FALSE(legal_cue_sheet(sheet_of(short_lead_in), true));
}

TEST(CueSheetParse, LineCountOnSuccess) {
  const CueSheetParseResult result = parse("TRACK 01 AUDIO\nINDEX 01 0\n\n", false);
  ASSERT_TRUE(result);
  // Blank lines count, so this is the number of lines read and not the line of the last command.
  EXPECT_EQ(result.line, 3u);
}

}  // namespace
}  // namespace velk::testing
