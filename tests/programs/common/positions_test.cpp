// Positions: --skip/--until texts, their conversion and resolution, and --cue
// ranges with their cue points.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/console.h"
#include "common/positions.h"

namespace velk::program {
namespace {

// A colon makes the text a time in minutes and seconds; without one it is a sample count. A
// leading sign makes either kind relative, and it applies to the whole time: "-0:10" is -10
// seconds although its minutes are zero. Digits may be left out on one side of the point or after
// the colon, so "1:.5" is 60.5 and "2:" is 120.
TEST(ParsePosition, AcceptedTexts) {
  struct Case {
    const char* text;
    bool relative;
    bool in_samples;
    std::int64_t samples;
    double seconds;
  };
  const Case cases[] = {
      {"44100", false, true, 44100, 0},
      {"0", false, true, 0, 0},
      {"+5", true, true, 5, 0},
      {"-100", true, true, -100, 0},
      {"1:30", false, false, 0, 90.0},
      {"0:02.5", false, false, 0, 2.5},
      {"2:", false, false, 0, 120.0},
      {"1:.5", false, false, 0, 60.5},
      {"0:5.", false, false, 0, 5.0},
      {"-0:10", true, false, 0, -10.0},
      {"+1:00.25", true, false, 0, 60.25},
      {"18446744073709551615", false, true, -1, 0},  // digit runs wrap silently
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SkipUntilSpec spec;
    ASSERT_TRUE(parse_position(std::string_view(c.text), spec));
    EXPECT_EQ(spec.relative, c.relative);
    EXPECT_EQ(spec.in_samples, c.in_samples);
    // in_samples decides which of the two value columns counts. The other column holds a filler 0
    // and is not compared.
    if (c.in_samples) {
      EXPECT_EQ(spec.samples, c.samples);
    } else {
      EXPECT_DOUBLE_EQ(spec.seconds, c.seconds);
    }
  }
}

// Minutes are required before a colon, so ":5" is refused although "2:" is accepted. A fraction
// needs a colon, since samples are whole numbers: "1.5" fails. Spaces, exponents, a second sign
// and a sign with nothing after it are refused too.
TEST(ParsePosition, RefusedTexts) {
  for (const char* text : {"", "+", "-", "1:2:3", "1.5", "1:2.3.4", ":5", "12a", "a", "1: 2", " 5", "1:2e3", "--5"}) {
    SCOPED_TRACE(text);
    SkipUntilSpec spec;
    EXPECT_FALSE(parse_position(std::string_view(text), spec));
  }
}

// An absent text differs from an empty one: "" is refused, while nullopt succeeds as absolute
// sample 0. The spec starts with other values so that the test fails if the parser leaves a field
// untouched.
TEST(ParsePosition, NoTextIsAbsoluteZero) {
  SkipUntilSpec spec;
  spec.relative = true;
  spec.samples = 7;
  ASSERT_TRUE(parse_position(std::nullopt, spec));
  EXPECT_FALSE(spec.relative);
  EXPECT_TRUE(spec.in_samples);
  EXPECT_EQ(spec.samples, 0);
}

TEST(PositionToSamples, TruncatesTowardZeroAndSaturates) {
  SkipUntilSpec spec;
  ASSERT_TRUE(parse_position(std::string_view("0:01.5"), spec));
  // The conversion rewrites the spec in place and turns in_samples on: 1.5 s at 44100 Hz is 66150
  // samples.
  position_to_samples(spec, 44100);
  EXPECT_TRUE(spec.in_samples);
  EXPECT_EQ(spec.samples, 66150);

  ASSERT_TRUE(parse_position(std::string_view("-0:00.00003"), spec));
  position_to_samples(spec, 44100);
  EXPECT_EQ(spec.samples, -1);  // -1.323 truncated toward zero

  // The product is about 6.6e25, far above the largest 64-bit value of about 9.2e18. Casting such
  // a double straight to an integer is undefined in C++, so the conversion has to clamp first.
  ASSERT_TRUE(parse_position(std::string_view("0:99999999999999999999"), spec));
  position_to_samples(spec, 655350);
  EXPECT_EQ(spec.samples, INT64_MAX);
}

// Infinity times 0 is NaN, which also has no defined integer value, so a rate of zero needs its
// own answer. The 400 digits are there to exceed the range of a double, which ends near 1.8e308.
TEST(PositionToSamples, ZeroHertzGivesSampleZeroEvenForAnEndlessTime) {
  // A damaged STREAMINFO can say 0 Hz; a time too long for a double is infinite.
  const std::string endless = "-9:" + std::string(400, '7');
  SkipUntilSpec spec;
  ASSERT_TRUE(parse_position(std::string_view(endless), spec));
  position_to_samples(spec, 0);
  EXPECT_TRUE(spec.in_samples);
  EXPECT_EQ(spec.samples, 0);
}

class ResolveUntil : public ::testing::Test {
 protected:
  // The refused cases below are expected, so messages are silenced while each test runs. The level
  // outlives a test, which is why TearDown puts 2 back for the tests that follow.
  void SetUp() override { set_verbosity(0); }
  void TearDown() override { set_verbosity(2); }

  // The resolved stop point for `text` with 1000 samples in the input, or none if refused.
  static std::optional<std::int64_t> resolve(std::optional<std::string_view> text, std::uint64_t skip,
                                             std::uint64_t length = 1000) {
    SkipUntilSpec spec;
    EXPECT_TRUE(parse_position(text, spec));
    // The parser turns an absent text into absolute 0, which would be refused as a stop point at
    // the very start. Marking it relative makes it the same as "+0", which means no stop point.
    if (!text) spec.relative = true;  // an absent --until
    // The first 1000 is the sample rate, so "0:00.5" becomes sample 500. It stays fixed while the
    // length can be set to 0 for an unknown one.
    if (!resolve_until(spec, "in.wav", 1000, skip, length, kUntilNeedsKnownInputLength)) return std::nullopt;
    EXPECT_FALSE(spec.relative);
    EXPECT_TRUE(spec.in_samples);
    return spec.samples;
  }
};

// A positive relative stop counts from the skip point, so "+50" after 100 gives 150. A negative
// one counts back from the end, so "-100" of 1000 gives 900. A resolved 0 stands for no stop
// point, and a stop exactly at the end is accepted.
TEST_F(ResolveUntil, Table) {
  EXPECT_EQ(resolve(std::nullopt, 0), 0);
  EXPECT_EQ(resolve("+0", 100), 0);
  EXPECT_EQ(resolve("-0", 100), 0);
  EXPECT_EQ(resolve("-100", 0), 900);
  EXPECT_EQ(resolve("+50", 100), 150);
  EXPECT_EQ(resolve("1000", 0), 1000);
  EXPECT_EQ(resolve("0:00.5", 0), 500);
  EXPECT_EQ(resolve("1001", 0), std::nullopt);    // after the end
  EXPECT_EQ(resolve("0", 0), std::nullopt);       // not after the skip point
  EXPECT_EQ(resolve("100", 100), std::nullopt);   // not after the skip point
  EXPECT_EQ(resolve("-1001", 0), std::nullopt);   // before the beginning
  EXPECT_EQ(resolve("500", 0, 0), std::nullopt);  // length unknown
  EXPECT_EQ(resolve("+0", 0, 0), 0);              // no stop point needs no length
}

// Each end is written track.index, and either may be left open around the dash. "2.1" without a
// dash means the same as "2.1-": it sets the start and leaves the end open. The numbers of an open
// end stay 0, so has_from and has_to must be asked before they are used.
TEST(ParseCueRange, Texts) {
  struct Case {
    const char* text;
    bool has_from;
    bool has_to;
    unsigned from_track, from_index, to_track, to_index;
  };
  const Case cases[] = {
      {"2.1-3.1", true, true, 2, 1, 3, 1}, {"2.1", true, false, 2, 1, 0, 0}, {"2.1-", true, false, 2, 1, 0, 0},
      {"-3.1", false, true, 0, 0, 3, 1},   {"-", false, false, 0, 0, 0, 0},  {"10.02-99.99", true, true, 10, 2, 99, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CueRange range;
    ASSERT_TRUE(parse_cue_range(c.text, range));
    EXPECT_EQ(range.has_from, c.has_from);
    EXPECT_EQ(range.has_to, c.has_to);
    EXPECT_EQ(range.from_track, c.from_track);
    EXPECT_EQ(range.from_index, c.from_index);
    EXPECT_EQ(range.to_track, c.to_track);
    EXPECT_EQ(range.to_index, c.to_index);
  }
}

// An end that is present needs both its track and its index, so "2.1-3" and "-.1" are refused.
// Nothing may precede or follow the range, not even a space.
TEST(ParseCueRange, RefusedTexts) {
  for (const char* text : {"2", "2.", ".1", "a.1", "", "2.1-3", "2.1-3.1-4.1", "2.1x", "-.1", " 2.1"}) {
    SCOPED_TRACE(text);
    CueRange range;
    EXPECT_FALSE(parse_cue_range(text, range));
  }
}

TEST(CueRangeToPositions, NearestCuePoints) {
  // Track 1 at 0 with index 1 at 0; track 2 at 441000 with index 0 at 0 and index 1 at
  // 88200; the lead-out has no index points.
  CueSheet sheet;
  sheet.tracks.resize(3);
  sheet.tracks[0].number = 1;
  sheet.tracks[0].indices = {{0, 1}};
  sheet.tracks[1].number = 2;
  sheet.tracks[1].offset = 441000;
  // An index is given as offset then number, and its offset counts from its track. Cue point 2.1
  // therefore lies at 441000 + 88200 = 529200.
  sheet.tracks[1].indices = {{0, 0}, {88200, 1}};
  sheet.tracks[2].number = 170;
  sheet.tracks[2].offset = 900000;
  constexpr std::uint64_t kLength = 1000000;

  struct Case {
    const char* text;
    std::int64_t skip;
    std::int64_t until;
  };
  // A start with no exact match falls back to the cue point before it: "1.5" takes 1.1 at 0. An
  // end moves on to the next one: "-1.0" also finds 1.1 at 0. "-3.1" finds none after it and takes
  // the total length, not the lead-out's offset of 900000.
  const Case cases[] = {
      {"2.1", 529200, kLength},    {"1.5", 0, kLength}, {"-2.0", 0, 441000}, {"-3.1", 0, kLength},
      {"2.0-2.1", 441000, 529200}, {"-", 0, kLength},   {"0.0", 0, kLength}, {"-1.0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CueRange range;
    ASSERT_TRUE(parse_cue_range(c.text, range));
    SkipUntilSpec skip;
    SkipUntilSpec until;
    // Both specs start out relative, so the checks below show that the call itself makes them
    // absolute.
    skip.relative = until.relative = true;
    cue_range_to_positions(range, sheet, kLength, skip, until);
    EXPECT_FALSE(skip.relative);
    EXPECT_FALSE(until.relative);
    EXPECT_TRUE(skip.in_samples && until.in_samples);
    EXPECT_EQ(skip.samples, c.skip);
    EXPECT_EQ(until.samples, c.until);
  }
}

}  // namespace
}  // namespace velk::program
