// Cue sheet texts that fail: every message, on the line where the problem is (the number of
// lines read for the checks at the end of the text), in both readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cue_sheet_support.h"

namespace velk::testing {
namespace {

// Feeds the parser texts with one fault each and compares the message and line it stops at. Tables
// of BadCase, one for each group of commands, go through expect_failure, which parses from memory
// and from a file by way of parse(). The small text builders fill a sheet right up to a limit, so
// that the next command is the one refused. The last two tests call the parser on a FILE directly,
// because their input cannot be given as text.
constexpr bool CD = true;
constexpr bool OFF = false;  // not CD-DA

// The message is compared in full, so rewording one in the parser means changing it here. Lines
// count from 1; 0 means that no line was read.
struct BadCase {
  const char* name;
  std::string text;
  bool cd_da;
  const char* message;
  std::uint64_t line;
};

// A minute is 60 * 75 = 4500 frames. Frame 98, for example, gives 98 / 4500 = 0, 98 / 75 % 60 = 1
// and 98 % 75 = 23, so 00:01:23.
std::string msf_text(unsigned frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 4500, frames / 75 % 60, frames % 75);
  return text;
}

// INDEX i lies at frame i - 1: the first is at 00:00:00 and each later one a frame further, as the
// CD rules for offsets demand.
std::string cd_index(unsigned i) { return "INDEX " + std::to_string(i) + " " + msf_text(i == 1 ? 0 : i - 1) + "\n"; }
std::string sample_index(unsigned i) { return "INDEX " + std::to_string(i) + " " + std::to_string(i) + "\n"; }
// Takes two lines a track, which the expected line numbers below rely on.
std::string sample_track(unsigned i) {
  return "TRACK " + std::to_string(i) + " AUDIO\nINDEX 01 " + std::to_string(i) + "\n";
}

// Uses only non-fatal checks, so one wrong case does not hide those after it, and the trace names
// the case. The block must be null as well: a failed parse hands out no half-built sheet.
void expect_failure(const BadCase& c) {
  SCOPED_TRACE(c.name);
  const CueSheetParseResult result = parse(c.text, c.cd_da);
  EXPECT_FALSE(result);
  EXPECT_EQ(result.block, nullptr);
  EXPECT_STREQ(result.error, c.message);
  EXPECT_EQ(result.line, c.line);
}

// The parser stops at the first fault, so these texts need no TRACK: the end-of-text check that
// would miss it is not reached. A second CATALOG is refused even when it repeats the first. The
// limit of 128 characters holds inside quotes too, even for blanks alone.
TEST(CueSheetParseErrors, Catalog) {
  const std::vector<BadCase> cases = {
      {"second CATALOG, same number", "CATALOG 1234567890123\nCATALOG 1234567890123\n", CD,
       "found multiple CATALOG commands", 2},
      {"CATALOG alone", "CATALOG\n", OFF, "CATALOG is missing catalog number", 1},
      {"CATALOG and blanks", "CATALOG \t \r\n", OFF, "CATALOG is missing catalog number", 1},
      {"quote never closed", "CATALOG \"1234567890123\n", OFF, "CATALOG is missing catalog number", 1},
      {"quote last on the line", "CATALOG \"", OFF, "CATALOG is missing catalog number", 1},
      {"129 characters", "CATALOG " + std::string(129, 'A') + "\n", OFF, "CATALOG number is too long", 1},
      {"129 quoted", "CATALOG \"" + std::string(129, ' ') + "\"\n", OFF, "CATALOG number is too long", 1},
      {"12 digits on a CD", "CATALOG 123456789012\n", CD, "CD-DA CATALOG number must be 13 decimal digits", 1},
      {"14 digits on a CD", "CATALOG 12345678901234\n", CD, "CD-DA CATALOG number must be 13 decimal digits", 1},
      {"a letter on a CD", "CATALOG 123456789012X\n", CD, "CD-DA CATALOG number must be 13 decimal digits", 1},
  };
  for (const BadCase& c : cases) expect_failure(c);
}

// An ISRC is checked without its hyphens: five capitals or digits, then seven digits, as in USS1Z
// and 9900001. Hyphens alone therefore leave nothing to accept. Unlike command names, the ISRC
// itself is not taken in lower case.
TEST(CueSheetParseErrors, FlagsAndIsrc) {
  const std::vector<BadCase> cases = {
      {"second FLAGS", "TRACK 01 AUDIO\nFLAGS PRE\nFLAGS DCP\n", OFF, "found multiple FLAGS commands", 3},
      {"FLAGS before TRACK", "FLAGS PRE\n", OFF, "FLAGS command must come after TRACK but before INDEX", 1},
      {"FLAGS after INDEX", "TRACK 01 AUDIO\nINDEX 01 0\nFLAGS PRE\n", OFF,
       "FLAGS command must come after TRACK but before INDEX", 3},
      {"second ISRC", "TRACK 01 AUDIO\nISRC USS1Z9900001\nISRC USS1Z9900001\n", OFF, "found multiple ISRC commands", 3},
      {"ISRC before TRACK", "ISRC USS1Z9900001\n", CD, "ISRC command must come after TRACK but before INDEX", 1},
      {"ISRC after INDEX", "TRACK 01 AUDIO\nINDEX 01 0\nISRC USS1Z9900001\n", OFF,
       "ISRC command must come after TRACK but before INDEX", 3},
      {"ISRC alone", "TRACK 01 AUDIO\nISRC\n", OFF, "ISRC is missing ISRC number", 2},
      {"ISRC in lower case", "TRACK 01 AUDIO\nISRC us-s1z-99-00001\n", OFF, "invalid ISRC number", 2},
      {"ISRC of 11", "TRACK 01 AUDIO\nISRC USS1Z990000\n", OFF, "invalid ISRC number", 2},
      {"ISRC of 13", "TRACK 01 AUDIO\nISRC USS1Z99000011\n", OFF, "invalid ISRC number", 2},
      {"ISRC, letter among the last 7", "TRACK 01 AUDIO\nISRC USS1Z99A0001\n", OFF, "invalid ISRC number", 2},
      {"ISRC, sign among the first 5", "TRACK 01 AUDIO\nISRC US.1Z9900001\n", OFF, "invalid ISRC number", 2},
      {"ISRC of hyphens", "TRACK 01 AUDIO\nISRC ------------\n", OFF, "invalid ISRC number", 2},
  };
  for (const BadCase& c : cases) expect_failure(c);
}

TEST(CueSheetParseErrors, Track) {
  const std::vector<BadCase> cases = {
      {"TRACK after a TRACK without INDEX", "TRACK 01 AUDIO\nTRACK 02 AUDIO\n", OFF,
       "previous TRACK must specify at least one INDEX", 2},
      {"the same on a CD", "TRACK 01 AUDIO\nTRACK 02 AUDIO\n", CD, "previous TRACK must specify at least one INDEX 01",
       2},
      {"CD track with only INDEX 00", "TRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\n", CD,
       "previous TRACK must specify at least one INDEX 01", 3},
      {"last track without INDEX", "TRACK 01 AUDIO\nINDEX 01 0\nTRACK 02 AUDIO\n", OFF,
       "previous TRACK must specify at least one INDEX", 3},
      {"last CD track with only INDEX 00", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:10:00\n\n",
       CD, "previous TRACK must specify at least one INDEX 01", 5},
      {"TRACK alone", "TRACK\n", OFF, "TRACK is missing track number", 1},
      {"TRACK number with a letter", "TRACK 1a AUDIO\n", OFF, "TRACK has invalid track number", 1},
      {"TRACK number negative", "TRACK -1 AUDIO\n", OFF, "TRACK has invalid track number", 1},
      {"TRACK number of 2^31", "TRACK 2147483648 AUDIO\n", OFF, "TRACK has invalid track number", 1},
      {"TRACK number 2^64 + 1", "TRACK 18446744073709551617 AUDIO\n", OFF, "TRACK has invalid track number", 1},
      {"TRACK 00", "TRACK 00 AUDIO\n", OFF, "TRACK number must be greater than 0", 1},
      {"CD TRACK 100", "TRACK 100 AUDIO\n", CD, "CD-DA TRACK number must be between 1 and 99, inclusive", 1},
      // The number is stored in 8 bits: a larger one would become another track's, or 0.
      {"TRACK 256 off a CD", "TRACK 01 AUDIO\nINDEX 01 0\nTRACK 256 AUDIO\n", OFF,
       "TRACK number must be between 1 and 255, inclusive", 3},
      {"TRACK 2^31 - 1 off a CD", "TRACK 2147483647 AUDIO\n", OFF, "TRACK number must be between 1 and 255, inclusive",
       1},
      {"CD TRACK numbers skip", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n", CD,
       "CD-DA TRACK numbers must be sequential", 3},
      {"CD TRACK numbers go back", "TRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n", CD,
       "CD-DA TRACK numbers must be sequential", 3},
      {"TRACK without type", "TRACK 01\n", OFF, "TRACK is missing a track type after the track number", 1},
      {"255th track", lines(1, 254, sample_track) + "TRACK 255 AUDIO\n", OFF,
       "too many TRACK commands, at most 254 fit beside the lead-out", 509},
  };
  for (const BadCase& c : cases) expect_failure(c);
}

TEST(CueSheetParseErrors, Index) {
  const std::vector<BadCase> cases = {
      {"INDEX before TRACK", "INDEX 01 0\n", OFF, "found INDEX before any TRACK", 1},
      {"INDEX alone", "TRACK 01 AUDIO\nINDEX\n", OFF, "INDEX is missing index number", 2},
      {"INDEX number a word", "TRACK 01 AUDIO\nINDEX one 0\n", OFF, "INDEX has invalid index number", 2},
      {"INDEX number of 2^31", "TRACK 01 AUDIO\nINDEX 2147483648 0\n", OFF, "INDEX has invalid index number", 2},
      {"INDEX numbers skip", "TRACK 01 AUDIO\nINDEX 01 0\nINDEX 03 10\n", OFF, "INDEX numbers must be sequential", 3},
      {"INDEX numbers repeat", "TRACK 01 AUDIO\nINDEX 01 0\nINDEX 01 10\n", OFF, "INDEX numbers must be sequential", 3},
      {"first INDEX 02", "TRACK 01 AUDIO\nINDEX 02 0\n", OFF, "first INDEX number of a TRACK must be 0 or 1", 2},
      {"CD INDEX 100", "TRACK 01 AUDIO\n" + lines(1, 99, cd_index) + "INDEX 100 01:00:00\n", CD,
       "CD-DA INDEX number must be between 0 and 99, inclusive", 101},
      {"INDEX without offset", "TRACK 01 AUDIO\nINDEX 01\n", OFF, "INDEX is missing an offset after the index number",
       2},
      {"CD INDEX in samples", "TRACK 01 AUDIO\nINDEX 01 12345\n", CD, "illegal INDEX offset (not of the form MM:SS:FF)",
       2},
      {"CD INDEX at 60 seconds", "TRACK 01 AUDIO\nINDEX 01 00:60:00\n", CD,
       "illegal INDEX offset (not of the form MM:SS:FF)", 2},
      {"INDEX in neither form", "TRACK 01 AUDIO\nINDEX 01 00:60:00\n", OFF, "illegal INDEX offset", 2},
      {"CD first INDEX after zero", "TRACK 01 AUDIO\nINDEX 01 00:00:01\n", CD,
       "first INDEX of first TRACK must have an offset of 00:00:00", 2},
      {"CD INDEX 01 with INDEX 00", "TRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:00\n", CD,
       "CD-DA INDEX offsets must increase in time", 3},
      {"CD INDEX 01 before INDEX 00", "TRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:10:00\nINDEX 02 00:09:74\n", CD,
       "CD-DA INDEX offsets must increase in time", 4},
      {"CD track before the last point of the one before",
       "TRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 02 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n", CD,
       "CD-DA INDEX offsets must increase in time", 5},
      {"CD track at the last point of the one before",
       "TRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 02 00:10:00\nTRACK 02 AUDIO\nINDEX 00 00:10:00\n", CD,
       "CD-DA INDEX offsets must increase in time", 5},
      {"256th index point from 00", "TRACK 01 AUDIO\n" + lines(0, 255, sample_index) + "INDEX 255 255\n", OFF,
       "too many INDEX commands in one TRACK, at most 255 fit", 257},
      {"256th index point from 01", "TRACK 01 AUDIO\n" + lines(1, 255, sample_index) + "INDEX 256 256\n", OFF,
       "too many INDEX commands in one TRACK, at most 255 fit", 257},
  };
  for (const BadCase& c : cases) expect_failure(c);
}

// Off a CD an offset may be samples or time, so each of these has to fail as both. Samples end at
// 2^63 - 1, and so does a time once converted: 3485779303422 minutes are 9223372036854612000
// samples and fit, but 59:74 adds 2645412 and goes past the end. 2^64 minutes would read as 0 if
// they wrapped.
TEST(CueSheetParseErrors, OffsetForms) {
  for (const char* offset : {"00:00:75", ":00:00", "00:00", "00:00:7x", "0:000:00", "0:00:000", "0:0:0:0", "0::0", "+5",
                             "-5", "5.0", "9223372036854775808", "99999999999999999999", "3485779303423:00:00",
                             "3485779303422:59:74", "0:00:75", "18446744073709551616:00:00"}) {
    expect_failure({offset, std::string("TRACK 01 AUDIO\nINDEX 01 ") + offset + "\n", OFF, "illegal INDEX offset", 2});
  }
}

// 88201 is 150 * 588 + 1, one sample off the frame grid. A lead-out remark must name the end of
// the stream, here the default kTenMinutes = 26460000, and give it in samples: 10:00:00 is refused
// although it is the same moment.
TEST(CueSheetParseErrors, Remarks) {
  const std::vector<BadCase> cases = {
      {"lead-in alone", "REM VELK__lead-in\n", OFF, "VELK__lead-in is missing offset", 1},
      {"lead-in in seconds", "REM VELK__lead-in 2s\n", OFF, "illegal VELK__lead-in offset", 1},
      {"lead-in of 2^63", "REM VELK__lead-in 9223372036854775808\n", OFF, "illegal VELK__lead-in offset", 1},
      {"CD lead-in off the frame grid", "REM VELK__lead-in 88201\n", CD,
       "illegal CD-DA VELK__lead-in offset, must be even multiple of 588 samples", 1},
      {"second lead-out", "REM VELK__lead-out 170 26460000\nREM VELK__lead-out 170 26460000\n", CD,
       "multiple VELK__lead-out commands", 2},
      {"lead-out alone", "REM VELK__lead-out\n", OFF, "VELK__lead-out is missing track number", 1},
      {"lead-out number in hex", "REM VELK__lead-out AA 26460000\n", OFF, "illegal VELK__lead-out track number", 1},
      {"lead-out number 256", "REM VELK__lead-out 256 26460000\n", OFF, "illegal VELK__lead-out track number", 1},
      {"lead-out without offset", "REM VELK__lead-out 170\n", OFF, "VELK__lead-out is missing offset", 1},
      {"lead-out offset in time", "REM VELK__lead-out 170 10:00:00\n", OFF, "illegal VELK__lead-out offset", 1},
      {"lead-out elsewhere", "REM VELK__lead-out 170 26460001\n", CD,
       "VELK__lead-out offset does not match end-of-stream offset", 1},
  };
  for (const BadCase& c : cases) expect_failure(c);
}

TEST(CueSheetParseErrors, LinesAndEndOfText) {
  // Two good lines put the long line third, and their TRACK and INDEX leave its length as the only
  // fault.
  const std::string track = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  // One character above the limit of 4094 fails: 4 + 4091, or 4 + 4090 and the carriage return. A
  // line of blanks is held to it too. The text with a NUL is built with its length, since a plain
  // literal would end there: 15 characters for the first line, 8 for INDEX 01, then the NUL, a
  // blank and the 0 make 26.
  const std::vector<BadCase> cases = {
      {"empty text", "", OFF, "there must be at least one TRACK command", 0},
      {"empty text on a CD", "", CD, "there must be at least one TRACK command", 0},
      {"no TRACK", "FILE \"a.wav\" WAVE\nREM COMMENT x\n\n", OFF, "there must be at least one TRACK command", 3},
      {"4095 characters", track + "REM " + std::string(4091, 'x') + "\n", CD, "line too long", 3},
      {"4095 characters, no newline", track + "REM " + std::string(4091, 'x'), CD, "line too long", 3},
      {"4094 characters and CRLF", track + "REM " + std::string(4090, 'x') + "\r\n", CD, "line too long", 3},
      {"far too long", std::string(100000, ' ') + "\n" + track, CD, "line too long", 1},
      {"CRLF lines", "TRACK 01 AUDIO\r\nINDEX 01 0\r\nINDEX 03 1\r\n", OFF, "INDEX numbers must be sequential", 3},
      {"no final newline", "TRACK 01 AUDIO\nINDEX 02 0", OFF, "first INDEX number of a TRACK must be 0 or 1", 2},
      {"a NUL ends the line", std::string("TRACK 01 AUDIO\nINDEX 01\0 0\n", 26), OFF,
       "INDEX is missing an offset after the index number", 2},
  };
  for (const BadCase& c : cases) expect_failure(c);
}

TEST(CueSheetParseErrors, ReadErrorFromAFile) {
  std::FILE* folder = std::fopen(VELK_BINARY_DIR, "r");  // opens, but reading fails
  ASSERT_NE(folder, nullptr);
  const CueSheetParseResult result = parse_cue_sheet(folder, true, kTenMinutes);
  // The parser leaves the file open, on failure too; closing it is up to the caller.
  std::fclose(folder);
  EXPECT_FALSE(result);
  EXPECT_STREQ(result.error, "read error");
  EXPECT_EQ(result.line, 0u);
}

// The input has no newline and no end, so the parser has to give up as soon as the line passes the
// limit; collecting the whole line first would never return. The NUL bytes count towards that
// length even though a NUL ends the text of a line.
TEST(CueSheetParseErrors, EndlessInputStopsAtItsFirstLine) {
  std::FILE* zeros = std::fopen("/dev/zero", "r");
  ASSERT_NE(zeros, nullptr);
  const CueSheetParseResult result = parse_cue_sheet(zeros, false, kTenMinutes);
  std::fclose(zeros);
  EXPECT_STREQ(result.error, "line too long");
  EXPECT_EQ(result.line, 1u);
}

}  // namespace
}  // namespace velk::testing
