// Measuring titles and albums from integer samples: conversion to the analysis' scale, peaks,
// the album's rate, and titles that must not count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "velk/replaygain.h"

namespace velk {
namespace {

// A 1 kHz tone of `amplitude` (integer steps) at 44.1 kHz.
std::vector<std::int32_t> tone(std::size_t count, double amplitude, std::uint32_t rate = 44100) {
  std::vector<std::int32_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The phase is computed from the index each time, so no rounding error builds up over a long
    // tone.
    const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate;
    // At 44100 Hz the phase moves in steps of 1/441 of a period. The nearest to the crest is
    // 110/441, where the sine is about 0.999994, so rounding brings the highest sample to the full
    // amplitude: 30000 gives 29999.8 and then 30000. The peak checks below rely on this.
    samples[i] = static_cast<std::int32_t>(std::lround(amplitude * std::sin(phase)));
  }
  return samples;
}

// Takes the samples by value, so the caller's stay as they were. The products must fit 32 bits.
std::vector<std::int32_t> times(std::vector<std::int32_t> samples, std::int32_t factor) {
  for (std::int32_t& s : samples) s *= factor;
  return samples;
}

// One mono title at the given width.
ReplayGainResult title_of(const std::vector<std::int32_t>& samples, unsigned bits, std::uint32_t rate = 44100) {
  // A new object for each call, so no earlier title can fix the rate or affect the result.
  ReplayGain replaygain;
  EXPECT_EQ(replaygain.begin_title(rate), ReplayGainTitleStatus::OK);
  const std::int32_t* channels[] = {samples.data()};
  EXPECT_TRUE(replaygain.analyze(channels, false, bits, samples.size()));
  return replaygain.title_result();
}

// An amplitude of 100 at 8 bits, 25600 at 16 and 6553600 at 24 are the same fraction of full
// scale, 0.78125. The gains must be equal to the last bit, not just close, since the scaling is by
// powers of two.
TEST(ReplayGain, EveryWidthIsMeasuredOnTheSixteenBitScale) {
  const std::vector<std::int32_t> eight = tone(44100, 100.0);
  const ReplayGainResult at8 = title_of(eight, 8);
  const ReplayGainResult at16 = title_of(times(eight, 256), 16);
  const ReplayGainResult at24 = title_of(times(eight, 65536), 24);
  EXPECT_EQ(at8.gain, at16.gain);
  EXPECT_EQ(at24.gain, at16.gain);
  EXPECT_FLOAT_EQ(at8.peak, 100.0f / 128.0f);
  EXPECT_EQ(at16.peak, at8.peak);
  EXPECT_EQ(at24.peak, at8.peak);
  // Wide bounds only: a tone this loud has to be turned down, but by a plausible amount.
  EXPECT_GT(at16.gain, -20.0f);
  EXPECT_LT(at16.gain, 0.0f);
}

// Full scale is 2^(bits - 1). The most negative sample reaches exactly 1.0, while the most
// positive falls one step short: 127 / 128 at 8 bits.
TEST(ReplayGain, PeaksAtFullScale) {
  struct Case {
    unsigned bits;
    std::int32_t sample;
    double peak;
  };
  const Case cases[] = {
      {24, 8388607, 8388607.0 / 8388608.0},
      {24, -8388608, 1.0},
      {16, -32768, 1.0},
      {8, 127, 127.0 / 128.0},
      {32, std::numeric_limits<std::int32_t>::min(), 1.0},  // |sample| does not overflow
      {32, std::numeric_limits<std::int32_t>::max(), 2147483647.0 / 2147483648.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // A single sample stands out from silence, so the peak can only come from it.
    std::vector<std::int32_t> samples(5000, 0);
    samples[1234] = c.sample;
    // The expected value is narrowed to float first, as the result is a float. At 32 bits the
    // largest positive sample therefore rounds to 1.0 as well.
    EXPECT_EQ(title_of(samples, c.bits).peak, static_cast<float>(c.peak));
  }
}

TEST(ReplayGain, StereoPeakIsTheLargerChannel) {
  const std::vector<std::int32_t> left = tone(8820, 1000.0);
  const std::vector<std::int32_t> right = tone(8820, 3000.0);
  ReplayGain replaygain;
  ASSERT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  const std::int32_t* channels[] = {left.data(), right.data()};
  ASSERT_TRUE(replaygain.analyze(channels, true, 16, left.size()));
  // The larger amplitude is in the second channel, so a peak taken from the first alone would give
  // 1000 / 32768.
  EXPECT_FLOAT_EQ(replaygain.title_result().peak, 3000.0f / 32768.0f);
  // Mono looks at the first channel only.
  ASSERT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_TRUE(replaygain.analyze(channels, false, 16, left.size()));
  EXPECT_FLOAT_EQ(replaygain.title_result().peak, 1000.0f / 32768.0f);
}

// First builds an album from two good titles, then the same album with two abandoned titles in
// between, and expects identical results.
TEST(ReplayGain, AlbumOverTheTitlesKept) {
  const std::vector<std::int32_t> loud = tone(44100, 20000.0);
  const std::vector<std::int32_t> louder = tone(44100, 30000.0);
  const std::vector<std::int32_t> quiet = tone(88200, 300.0);
  const std::int32_t* loud_channel[] = {loud.data()};
  const std::int32_t* louder_channel[] = {louder.data()};
  const std::int32_t* quiet_channel[] = {quiet.data()};

  // The calls follow the needed order: begin_title, analyze, then title_result, which closes the
  // title and counts it into the album. album_result comes after the last title.
  ReplayGain expected;
  ASSERT_EQ(expected.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_TRUE(expected.analyze(quiet_channel, false, 16, quiet.size()));
  const ReplayGainResult quiet_title = expected.title_result();
  ASSERT_EQ(expected.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_TRUE(expected.analyze(loud_channel, false, 16, loud.size()));
  const ReplayGainResult loud_title = expected.title_result();
  const ReplayGainResult album = expected.album_result();
  EXPECT_EQ(album.gain, loud_title.gain);  // 20 loud windows among 60 decide
  EXPECT_FLOAT_EQ(album.peak, 20000.0f / 32768.0f);
  EXPECT_EQ(expected.album_result().peak, 0.0f);  // the album peak starts again

  // The same album with a louder title in the middle that failed and was discarded, and one
  // whose samples were never finished before the next title began.
  ReplayGain replaygain;
  ASSERT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_TRUE(replaygain.analyze(quiet_channel, false, 16, quiet.size()));
  EXPECT_EQ(replaygain.title_result().gain, quiet_title.gain);
  ASSERT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  // Louder than both kept titles on purpose: if anything of it stayed, the album peak would be
  // 30000 / 32768 instead of 20000 / 32768.
  ASSERT_TRUE(replaygain.analyze(louder_channel, false, 16, 30000));
  replaygain.discard_title();
  ASSERT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  // No title_result follows, so the next begin_title has to drop these samples.
  ASSERT_TRUE(replaygain.analyze(louder_channel, false, 16, 20000));
  ASSERT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_TRUE(replaygain.analyze(loud_channel, false, 16, loud.size()));
  const ReplayGainResult title = replaygain.title_result();
  // The title after the abandoned ones is unaffected too, which shows that no leftover samples or
  // peak run into it.
  EXPECT_EQ(title.gain, loud_title.gain);
  EXPECT_EQ(title.peak, loud_title.peak);
  const ReplayGainResult kept = replaygain.album_result();
  EXPECT_EQ(kept.gain, album.gain);
  EXPECT_EQ(kept.peak, album.peak);
}

TEST(ReplayGain, OneRatePerAlbum) {
  const std::vector<std::int32_t> samples = tone(10000, 5000.0);
  const std::int32_t* channels[] = {samples.data()};
  ReplayGain replaygain;
  EXPECT_FALSE(replaygain.is_initialized());
  EXPECT_FALSE(replaygain.analyze(channels, false, 16, samples.size()));  // no rate yet
  // A refused rate leaves the object as uninitialized as it was before.
  EXPECT_EQ(replaygain.begin_title(96000), ReplayGainTitleStatus::INVALID_SAMPLE_RATE);
  EXPECT_FALSE(replaygain.is_initialized());

  // A first title that fails does not choose the album's rate.
  ASSERT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_TRUE(replaygain.analyze(channels, false, 16, samples.size()));
  replaygain.discard_title();
  // Accepted although 44100 was begun before, because that title was discarded and the album is
  // still empty.
  ASSERT_EQ(replaygain.begin_title(48000), ReplayGainTitleStatus::OK);
  EXPECT_EQ(replaygain.sample_rate(), 48000u);
  ASSERT_TRUE(replaygain.analyze(channels, false, 16, samples.size()));
  (void)replaygain.title_result();

  // Once a title is kept, the album's rate is fixed.
  EXPECT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::SAMPLE_RATE_DIFFERS);
  EXPECT_EQ(replaygain.begin_title(8000), ReplayGainTitleStatus::SAMPLE_RATE_DIFFERS);
  // The rate itself is checked before it is compared with the album's, so an unsupported rate is
  // reported as invalid and not as different.
  EXPECT_EQ(replaygain.begin_title(12345), ReplayGainTitleStatus::INVALID_SAMPLE_RATE);
  // The refusals above did no harm: the album goes on at its own rate.
  EXPECT_EQ(replaygain.begin_title(48000), ReplayGainTitleStatus::OK);
  EXPECT_STREQ(name_of(ReplayGainTitleStatusString, ReplayGainTitleStatus::SAMPLE_RATE_DIFFERS),
               "VELK__REPLAYGAIN_TITLE_SAMPLE_RATE_DIFFERS");

  // init() starts a new album at any valid rate.
  ASSERT_TRUE(replaygain.init(44100));
  EXPECT_EQ(replaygain.begin_title(44100), ReplayGainTitleStatus::OK);
  // A rate close to a supported one is not rounded to it.
  EXPECT_FALSE(replaygain.init(44099));
}

TEST(ReplayGain, RefusesWidthsAndMissingChannels) {
  const std::vector<std::int32_t> samples = tone(3000, 5000.0);
  const std::int32_t* one[] = {samples.data()};
  ReplayGain replaygain;
  // init alone is enough to make analyze usable, without begin_title.
  ASSERT_TRUE(replaygain.init(44100));
  EXPECT_FALSE(replaygain.analyze(one, true, 16, samples.size()));  // stereo with one channel
  EXPECT_FALSE(replaygain.analyze(one, false, 0, samples.size()));
  EXPECT_FALSE(replaygain.analyze(one, false, 33, samples.size()));
  // Zero samples are valid input and succeed, unlike the refused calls above.
  EXPECT_TRUE(replaygain.analyze(one, false, 16, 0));
  // Neither the refused calls nor the empty one left a trace: no window was filled and the peak is
  // still zero.
  const ReplayGainResult result = replaygain.title_result();
  EXPECT_EQ(result.gain, kGainAnalysisNoWindows);  // nothing was counted
  EXPECT_EQ(result.peak, 0.0f);
}

// Two objects are fed in turn and must each give what a lone object gives, which would fail if
// they shared any state.
TEST(ReplayGain, ObjectsAreIndependent) {
  const std::vector<std::int32_t> a = tone(20000, 12000.0);
  const std::vector<std::int32_t> b = tone(20000, 700.0);
  const ReplayGainResult alone_a = title_of(a, 16);
  const ReplayGainResult alone_b = title_of(b, 16);
  ReplayGain first;
  ReplayGain second;
  ASSERT_EQ(first.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_EQ(second.begin_title(44100), ReplayGainTitleStatus::OK);
  // 20 pieces of 1000 samples, which divide the 20000 evenly, so no piece reads past the end. A
  // window is 2205 samples, so most windows span several pieces and the analysis has to carry its
  // state from call to call.
  for (std::size_t done = 0; done < a.size(); done += 1000) {
    const std::int32_t* pa[] = {a.data() + done};
    const std::int32_t* pb[] = {b.data() + done};
    ASSERT_TRUE(first.analyze(pa, false, 16, 1000));
    ASSERT_TRUE(second.analyze(pb, false, 16, 1000));
  }
  const ReplayGainResult ra = first.title_result();
  const ReplayGainResult rb = second.title_result();
  // Compared with a title fed in one call, so this also shows that the size of the pieces does not
  // change the result.
  EXPECT_EQ(ra.gain, alone_a.gain);
  EXPECT_EQ(rb.gain, alone_b.gain);
  EXPECT_EQ(ra.peak, alone_a.peak);
  EXPECT_EQ(rb.peak, alone_b.peak);
}

}  // namespace
}  // namespace velk
