// write_cue_sheet: the exact text of CD and non-CD sheets, 64-bit numbers, quoting, and the
// refusal of a sheet without tracks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cue_sheet_support.h"

namespace velk::testing {
namespace {

TEST(CueSheetWrite, CdSheet) {
  const CueSheet cd = sheet(true, 88200,
                            {track(1, 0, {{0, 1}}, 0, 1, "USS1Z9900001"), track(2, 441000, {{0, 0}, {88200, 1}}, 1),
                             track(170, 26460000, {})},
                            "0724384260928");
  // CD offsets become minutes, seconds and frames: 441000 / 588 = 750 frames, which is 00:10:00.
  // The lead-out gets no TRACK entry, only the closing REM line with its number and its offset in
  // samples.
  EXPECT_EQ(write_cue_sheet(cd, "\"album.wav\" WAVE"),
            "CATALOG 0724384260928\n"
            "FILE \"album.wav\" WAVE\n"
            "  TRACK 01 AUDIO\n"
            "    FLAGS PRE\n"
            "    ISRC USS1Z9900001\n"
            "    INDEX 01 00:00:00\n"
            "  TRACK 02 DATA\n"
            "    INDEX 00 00:10:00\n"
            "    INDEX 01 00:12:00\n"
            "REM VELK__lead-in 88200\n"
            "REM VELK__lead-out 170 26460000\n");
}

TEST(CueSheetWrite, SampleSheetWithSixtyFourBitNumbers) {
  const std::uint64_t big = 18446744073709551615u;
  // Index 0 lands on big - 5 + 5 = big, the largest 64-bit value; index 1 is five further and
  // wraps round to 4. A non-CD sheet prints such positions as plain sample numbers.
  const CueSheet samples = sheet(false, big, {track(7, big - 5, {{5, 0}, {10, 1}}), track(255, big, {})});
  EXPECT_EQ(write_cue_sheet(samples, "x"),
            "FILE x\n"
            "  TRACK 07 AUDIO\n"
            "    INDEX 00 18446744073709551615\n"
            "    INDEX 01 4\n"  // track offset + index offset, modulo 2^64
            "REM VELK__lead-in 18446744073709551615\n"
            "REM VELK__lead-out 255 18446744073709551615\n");
}

TEST(CueSheetWrite, TimesPastThirtyTwoBitsOfFrames) {
  // This is 4294971874 frames, or 954438:11:49. Cut to 32 bits it would be 4578 frames and print
  // as 01:01:03.
  const std::uint64_t frames = (std::uint64_t{1} << 32) + 75 * 61 + 3;  // 954437 minutes and more
  // Multiplying by 588 turns frames into samples, so the offset falls exactly on a frame boundary
  // and converts back without remainder.
  const CueSheet cd = sheet(true, 88200, {track(1, frames * 588, {{0, 1}}), track(170, frames * 588, {})});
  const std::optional<std::string> text = write_cue_sheet(cd, "f");
  ASSERT_TRUE(text);
  const Msf msf = frames_to_msf(frames);
  char line[64];
  std::snprintf(line, sizeof line, "    INDEX 01 %llu:%02u:%02u\n", static_cast<unsigned long long>(msf.minutes),
                msf.seconds, msf.frames);
  EXPECT_NE(text->find(line), std::string::npos) << *text;
  // The expected line was itself built with frames_to_msf, so the inverse conversion confirms that
  // its result stands for the same number of frames.
  EXPECT_EQ(msf_to_frames(msf.minutes, msf.seconds, msf.frames), frames);
}

TEST(CueSheetWrite, CatalogWithBlanksIsQuoted) {
  const CueSheet with_blanks = sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, 10, {})}, "Disc 1\tside A");
  const std::optional<std::string> text = write_cue_sheet(with_blanks, "f");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->substr(0, text->find('\n') + 1), "CATALOG \"Disc 1\tside A\"\n");
  // Reading the text back shows that the quotes are not taken into the number and that the space
  // and the tab survive. The 10 matches the lead-out offset of the sheet.
  const CueSheetParseResult again = parse(*text, false, 10);
  ASSERT_TRUE(again);
  EXPECT_EQ(sheet_of(again), with_blanks);
}

TEST(CueSheetWrite, FullLengthFieldsWithoutTerminator) {
  CueSheet full = sheet(false, 0, {track(1, 0, {{0, 1}}), track(1, 10, {})});
  full.media_catalog_number.fill('7');  // no NUL anywhere: only the 128 characters are written
  full.tracks[0].isrc.fill('1');
  const std::optional<std::string> text = write_cue_sheet(full, "f");
  ASSERT_TRUE(text);
  // The newline belongs to the searched text, so a character written beyond the end of the array
  // would make the search fail.
  EXPECT_NE(text->find("CATALOG " + std::string(128, '7') + "\n"), std::string::npos);
  EXPECT_NE(text->find("    ISRC " + std::string(12, '1') + "\n"), std::string::npos);
}

TEST(CueSheetWrite, LeadOutOnly) {
  // The lead-in line is written even when the value is zero.
  EXPECT_EQ(write_cue_sheet(sheet(false, 0, {track(170, 44100, {})}), "f"),
            "FILE f\nREM VELK__lead-in 0\nREM VELK__lead-out 170 44100\n");
}

TEST(CueSheetWrite, RefusesASheetWithoutTracks) {
  EXPECT_EQ(write_cue_sheet(sheet(true, 88200, {}), "f"), std::nullopt);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(write_cue_sheet(file, sheet(true, 88200, {}), "f"));
  // The position also counts bytes still in the stdio buffer, so zero shows that the refusal comes
  // before any output, including the FILE line.
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
}

TEST(CueSheetWrite, OntoAFile) {
  const CueSheet cd = sheet(true, 88200, {track(1, 0, {{0, 1}}), track(170, 26460000, {})});
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_cue_sheet(file, cd, "\"a.wav\" WAVE"));
  // Going from writing to reading on one stdio stream needs a repositioning call between them;
  // this one also returns to the start of the text.
  std::rewind(file);
  const CueSheetParseResult again = parse_cue_sheet(file, true, 26460000);
  // Closed before the assertions, which leave the test early when they fail.
  std::fclose(file);
  ASSERT_TRUE(again) << again.error;
  EXPECT_EQ(sheet_of(again), cd);

  // Writes to this Linux device fail for lack of space. A text this short normally waits in the
  // stdio buffer, so the error only shows once the buffer is flushed.
  std::FILE* full = std::fopen("/dev/full", "w");
  // Systems without the device skip only this last part; the round trip above has already been
  // checked.
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(write_cue_sheet(full, cd, "f"));
  std::fclose(full);
}

}  // namespace
}  // namespace velk::testing
