/*
 * Checks how a text of semicolon-separated items becomes the points of a seek table. An item is a
 * sample number, a count with x, a spacing in seconds with s, or X for a placeholder. The points
 * end up sorted by sample with duplicates merged, and placeholders are kept one by one at the end.
 * Most tests go through a helper that parses into an empty table and returns the success flag, the
 * table and whether real points were wanted. The others start from a filled table, push against
 * the size limits, or check which text is chosen.
 */
#include "common/seekpoint_spec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velk::program {
namespace {

constexpr std::uint64_t X = kSeekPointPlaceholder;

struct Parsed {
  bool ok = false;
  bool real_points_wanted = false;
  SeekTable table;
  std::vector<std::uint64_t> samples() const {
    std::vector<std::uint64_t> out;
    for (const SeekPoint& p : table.points) out.push_back(p.sample_number);
    return out;
  }
};

Parsed parse(std::string_view text, std::uint64_t total, std::uint32_t rate = 44100, bool only_placeholders = false) {
  Parsed parsed;
  parsed.real_points_wanted = true;  // must be cleared by the parse
  parsed.ok = parse_seekpoint_spec(text, only_placeholders, total, rate, parsed.table, parsed.real_points_wanted);
  return parsed;
}

struct SpecCase {
  const char* text;
  std::uint64_t total;
  std::uint32_t rate;
  std::vector<std::uint64_t> points;
  bool real_points_wanted;
};

TEST(SeekPointSpec, Items) {
  // A spacing in seconds is turned into a count, and the points are then spread evenly. Ten
  // seconds at 44100 Hz is 441000 samples, which fits twice into 1000000, so the points lie 500000
  // apart. With 3x over 10 samples, i * 10 / 3 rounds down to 0, 3 and 6. An item without leading
  // digits, such as "abc", reads as sample 0, and a plain number past the end, such as 500 of 300,
  // is kept.
  const std::vector<SpecCase> cases = {
      {"10s;", 1000000, 44100, {0, 500000}, true},
      {"10s;", 1000, 44100, {}, true},  // shorter than one spacing
      {"4x;", 100, 44100, {0, 25, 50, 75}, true},
      {"3x;", 10, 44100, {0, 3, 6}, true},
      {"4x;", 0, 44100, {}, false},  // unknown length
      {"10s;", 0, 44100, {}, false},
      {"X;X;", 0, 44100, {X, X}, false},
      {"100;100;", 0, 44100, {100}, true},
      {"0.5s;", 44100, 44100, {0, 22050}, true},
      {"0s;", 44100, 44100, {}, true},
      {"-1s;", 44100, 44100, {}, true},
      {"0x;", 100, 44100, {}, true},
      {"-3x;", 100, 44100, {}, true},
      {"-;", 0, 44100, {0}, true},
      {"abc;", 0, 44100, {0}, true},
      {"4X;", 100, 44100, {4}, true},  // only a lower-case x spaces points
      {";;", 100, 44100, {}, false},
      {"X;500;3x;250;", 300, 44100, {0, 100, 200, 250, 500, X}, true},
      {"4294967295;", 0, 44100, {4294967295u}, true},
      {"5000000000;", 0, 44100, {5000000000u}, true},      // past 32 bits: a long file's sample
      {"4x;100", 100, 44100, {0, 25, 50, 75, 100}, true},  // a last item without ";"
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" over " << c.total);
    const Parsed parsed = parse(c.text, c.total, c.rate);
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.samples(), c.points);
    EXPECT_EQ(parsed.real_points_wanted, c.real_points_wanted);
    EXPECT_TRUE(legal_seek_points(parsed.table));
    // The text names target samples and nothing more, so the offset and frame size of each point
    // must still be zero.
    for (const SeekPoint& p : parsed.table.points) {
      EXPECT_EQ(p.stream_offset, 0u);
      EXPECT_EQ(p.frame_samples, 0u);
    }
  }
}

// The 10s and 100 items add no points in this mode, yet the flag still reports that real points
// were asked for. A caller can thus tell a request that was dropped from one that was never made.
TEST(SeekPointSpec, StandardOutputKeepsOnlyPlaceholders) {
  const Parsed parsed = parse("10s;100;X;", 10000000, 44100, true);
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.samples(), std::vector<std::uint64_t>{X});
  EXPECT_TRUE(parsed.real_points_wanted);
  // Without a known length there is nothing real to ask for.
  EXPECT_FALSE(parse("10s;", 0, 44100, true).real_points_wanted);
}

TEST(SeekPointSpec, AppendsToWhatTheTableHolds) {
  Parsed parsed;
  parsed.table.points = {{70, 0, 0}, kPlaceholderSeekPoint};
  // The two spaced points are 0 and 50. The 70 already in the table absorbs the new one, and the
  // existing placeholder stays last.
  EXPECT_TRUE(parse_seekpoint_spec("2x;70;", false, 100, 44100, parsed.table, parsed.real_points_wanted));
  EXPECT_EQ(parsed.samples(), (std::vector<std::uint64_t>{0, 50, 70, X}));
}

TEST(SeekPointSpec, CountsAreCappedToTheTableAndTheSamples) {
  const std::uint64_t huge_total = std::uint64_t{1} << 40;
  // The first count does not fit in 64 bits, and the second spacing asks for a count beyond any
  // integer type. Both have to be limited before they become a loop count or an allocation size.
  for (const char* text : {"999999999999999999999x;", "1e-300s;"}) {
    SCOPED_TRACE(text);
    const Parsed parsed = parse(text, huge_total);
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.table.points.size(), kMaxSeekTablePoints);
    EXPECT_TRUE(metadata_length_fits(std::uint64_t{kSeekPointLength} * parsed.table.points.size()));
    EXPECT_TRUE(legal_seek_points(parsed.table));
  }
  // Never more points than samples, whatever the count or spacing (or rate) asks for.
  EXPECT_EQ(parse("1000x;", 10).samples(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(parse("999999999x;X;", 2).samples(), (std::vector<std::uint64_t>{0, 1, X}));
  EXPECT_EQ(parse("0.00001s;", 3, 44100).samples(), (std::vector<std::uint64_t>{0, 1, 2}));
  // A rate of 0 makes the spacing zero samples, so the limit of one point per sample decides the
  // result.
  EXPECT_EQ(parse("1s;", 3, 0).samples(), (std::vector<std::uint64_t>{0, 1, 2}));
  // Later items find the table full.
  const Parsed full = parse("2000000000x;X;5;", huge_total);
  EXPECT_EQ(full.table.points.size(), kMaxSeekTablePoints);
  // Placeholders sort last, so a last point that is not X shows that the item was not added to the
  // full table.
  EXPECT_NE(full.table.points.back().sample_number, X);
}

TEST(SeekPointSpec, SpacingIsExactForLargeTotals) {
  // Twice this total no longer fits in 64 bits, and a double keeps just 53 bits of it. Multiplying
  // before the division in plain 64-bit or floating-point arithmetic would therefore miss these
  // exact thirds.
  const std::uint64_t total = 0xFFFFFFFFFFFFFFF0ull;
  const Parsed parsed = parse("3x;", total);
  EXPECT_EQ(parsed.samples(), (std::vector<std::uint64_t>{0, 0x5555555555555550ull, 0xAAAAAAAAAAAAAAA0ull}));
}

// No count given means the default spacing of 10s, a count of zero means no seek table, and
// otherwise the collected text is used unchanged.
TEST(SeekPointSpec, TextToUse) {
  EXPECT_EQ(seekpoint_spec_to_use(std::nullopt, ""), std::optional<std::string_view>("10s;"));
  EXPECT_EQ(seekpoint_spec_to_use(0, ""), std::nullopt);
  EXPECT_EQ(seekpoint_spec_to_use(2, "X;5;"), std::optional<std::string_view>("X;5;"));
}

}  // namespace
}  // namespace velk::program
