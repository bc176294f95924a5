// CD time: frames to MM:SS:FF and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "velk/cuesheet.h"

namespace velk {
namespace {

TEST(Msf, KnownValues) {
  EXPECT_EQ(frames_to_msf(0), (Msf{0, 0, 0}));
  EXPECT_EQ(frames_to_msf(74), (Msf{0, 0, 74}));
  EXPECT_EQ(frames_to_msf(75), (Msf{0, 1, 0}));
  EXPECT_EQ(frames_to_msf(4499), (Msf{0, 59, 74}));
  EXPECT_EQ(frames_to_msf(4500), (Msf{1, 0, 0}));
  EXPECT_EQ(frames_to_msf(4653), (Msf{1, 2, 3}));  // 1:2:3, 2735964 samples
  EXPECT_EQ(frames_to_msf(UINT32_MAX), (Msf{954437, 10, 45}));
  EXPECT_EQ(msf_to_frames(1, 2, 3), 4653u);
  EXPECT_EQ(msf_to_frames(954437, 10, 45), UINT32_MAX);
  EXPECT_EQ(msf_to_frames(0, 2, 0) * kCdFrameSamples, 88200u);
}

TEST(Msf, RoundTrip) {
  for (std::uint64_t frames : {std::uint64_t{1}, std::uint64_t{4500 * 99 + 3}, std::uint64_t{1} << 32,
                               (std::uint64_t{1} << 63) / 588, UINT64_MAX / 588, UINT64_MAX}) {
    const Msf msf = frames_to_msf(frames);
    EXPECT_LT(msf.seconds, 60u);
    EXPECT_LT(msf.frames, 75u);
    EXPECT_EQ(msf_to_frames(msf.minutes, msf.seconds, msf.frames), frames) << frames;
  }
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// MM:SS:FF is time: at other rates than a disc's the same text lands on that rate's samples,
// a frame on the sample 1/75 s falls on, rounded down.
TEST(Msf, OffsetsFollowTheStreamsRate) {
  struct Case {
    std::uint32_t rate;
    const char* offset;
    std::uint64_t samples;
  };
  const Case cases[] = {
      {44100, "1:2:3", 2735964},   {48000, "00:05:00", 240000}, {48000, "00:00:01", 640},
      {96000, "1:00:74", 5854720}, {8000, "00:00:01", 106},     {32000, "00:01:74", 63573},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const std::string text = std::string("TRACK 01 AUDIO\nINDEX 01 ") + c.offset + "\n";
    const CueSheetParseResult result = parse_cue_sheet(text, false, 1u << 30, c.rate);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(std::get<CueSheet>(result.block->data).tracks[0].offset, c.samples);
  }
  // A CD sheet is 44100 Hz whatever it is told.
  const CueSheetParseResult cd = parse_cue_sheet(
      "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n", true, 44100 * 60, 48000);
  ASSERT_TRUE(cd) << cd.error;
  EXPECT_EQ(std::get<CueSheet>(cd.block->data).tracks[1].offset, 220500u);
}

TEST(CueSheetText, WhatTheBlockHolds) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"CATALOG 0724384260928\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    ISRC US-S1Z-99-00001\n"
       "    FLAGS PRE\n    INDEX 01 00:00:00\n\nREM VELK__lead-in 88200\nREM VELK__lead-out 170 882000\n",
       true},
      {"rem\n", true},  // a remark with nothing in it says nothing
      {"TITLE \"Album\"\n", false},
      {"  TRACK 01 AUDIO\n    PERFORMER \"Someone\"\n", false},
      {"SONGWRITER x\n", false},
      {"REM GENRE Jazz\n", false},
      {"REM velk__lead-in 0\n", false},  // remarks are told apart by their case
      {"FLAGS DCP PRE\n", false},
      {"FLAGS pre\n", true},
      {"INDEX 01 0\nTITLE x", false},  // a last line without its newline counts too
  };
  for (const auto& [text, held] : cases) EXPECT_EQ(cue_sheet_block_holds_text(text), held) << text;
}

}  // namespace
}  // namespace velk
