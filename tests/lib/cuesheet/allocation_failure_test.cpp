// Memory running out at every allocation of a parse: "memory allocation error" (line 0 when
// not even the block could be made), never a crash or a leak. The test program's operator new
// fails on request.
#include <gtest/gtest.h>

#include "cue_sheet_support.h"
#include "support/failing_allocation.h"

namespace velk::testing {
namespace {

using test::allocations_before_failure;

// Runs the parser, the writer and the seek point helper with the counter
// allocations_before_failure set, and checks that each reports the failure in its result. A count
// of 0 fails the first allocation, n lets n through, and -1 is set again before any expectation is
// checked.
constexpr const char* kSheet =
    "CATALOG 0724384260928\nTRACK 01 AUDIO\nISRC USS1Z9900001\nINDEX 01 00:00:00\n"
    "TRACK 02 AUDIO\nINDEX 00 00:10:00\nINDEX 01 00:12:00\nTRACK 03 AUDIO\nINDEX 01 01:00:00\n";

CueSheetParseResult parse_failing_after(long allocations, bool from_file) {
  CueSheetParseResult result;
  std::FILE* file = nullptr;
  if (from_file) {
    file = std::tmpfile();
    std::fputs(kSheet, file);
    std::rewind(file);
  }
  // Set only once the file is written and rewound, so that the count covers the parse alone.
  allocations_before_failure = allocations;
  result = from_file ? parse_cue_sheet(file, true, kTenMinutes) : parse_cue_sheet(kSheet, true, kTenMinutes);
  allocations_before_failure = -1;
  if (file != nullptr) std::fclose(file);
  return result;
}

TEST(CueSheetAllocationFailure, EveryAllocationOfAParse) {
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from a file" : "from memory");
    const CueSheetParseResult first = parse_failing_after(0, from_file);
    EXPECT_STREQ(first.error, "memory allocation error");
    EXPECT_EQ(first.line, 0u);
    long failures = 0;
    // Each round lets one more allocation through, so the failure moves along the parse until it
    // needs no more than n and succeeds.
    for (long n = 0;; ++n) {
      const CueSheetParseResult result = parse_failing_after(n, from_file);
      if (result) break;
      EXPECT_STREQ(result.error, "memory allocation error") << n;
      ++failures;
      // Ends the loop should the parse go on failing however many allocations it is given.
      ASSERT_LT(n, 1000);
    }
    EXPECT_GE(failures, 5);  // the block, three tracks, the lead-out at least
  }
}

TEST(CueSheetAllocationFailure, Writing) {
  const CueSheetParseResult parsed = parse_cue_sheet(kSheet, true, kTenMinutes);
  ASSERT_TRUE(parsed);
  allocations_before_failure = 0;
  const std::optional<std::string> text = write_cue_sheet(sheet_of(parsed), "f");
  allocations_before_failure = -1;
  EXPECT_EQ(text, std::nullopt);
}

// The table already holds the point at sample 5, so the last check shows that a failed addition
// leaves the earlier point in place and adds none.
TEST(CueSheetAllocationFailure, SeekPoints) {
  const CueSheetParseResult parsed = parse_cue_sheet(kSheet, true, kTenMinutes);
  ASSERT_TRUE(parsed);
  auto table = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_point(*table, 5));
  allocations_before_failure = 0;
  const std::optional<std::size_t> added = add_cue_sheet_seek_points(*table, sheet_of(parsed));
  allocations_before_failure = -1;
  EXPECT_EQ(added, std::nullopt);
  EXPECT_EQ(std::get<SeekTable>(table->data).points.size(), 1u);
}

}  // namespace
}  // namespace velk::testing
