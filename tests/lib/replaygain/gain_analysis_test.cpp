// Loudness analysis: gains against an independent reference script, window and histogram
// edges, and feeding the same audio in different ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "loudness_reference.h"
#include "replaygain/loudness_histogram.h"
#include "velk/gain_analysis.h"
#include "velk/replaygain.h"

namespace velk {
namespace {

using testing::ReferenceTitle;

// The reference filters in double precision and the analyser keeps 32-bit floats, so a window
// lying right at a 0.01 dB boundary may land one counter over.
constexpr double kOneCounter = 0.0101;

// Samples stay unrounded floats at the scale of 16-bit integers. The rate only sets the pitch and
// need not be the one the analyser is set to.
std::vector<float> sine(std::size_t count, double amplitude, double frequency, double rate) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
    samples[i] = static_cast<float>(amplitude * std::sin(phase));
  }
  return samples;
}

// Converts without dividing by full scale: the analysis expects values on the 16-bit integer
// scale, not -1..1.
std::vector<float> as_floats(const std::vector<std::int32_t>& samples) { return {samples.begin(), samples.end()}; }

// A title fed to a fresh analyser in pieces cycling through `pieces` sizes (empty: one piece).
struct Analysed {
  float gain = 0.0f;
  LoudnessHistogram histogram{};
};
// The sizes in pieces must not be 0, or the loop would never advance.
Analysed analyse(const ReferenceTitle& title, const std::vector<std::size_t>& pieces) {
  GainAnalysis analysis;
  EXPECT_TRUE(analysis.init(title.sample_rate));
  const std::vector<float> left = as_floats(title.samples[0]);
  const std::vector<float> right = title.channels == 2 ? as_floats(title.samples[1]) : std::vector<float>{};
  std::size_t done = 0;
  for (std::size_t k = 0; done < left.size(); ++k) {
    // The last piece is cut to what is left. Without a list the first piece is the whole title and
    // the loop runs once.
    const std::size_t size = pieces.empty() ? left.size() : std::min(pieces[k % pieces.size()], left.size() - done);
    // Mono passes an empty right span; a subspan beyond the end of an empty one would be
    // undefined.
    const std::span<const float> r = right.empty() ? std::span<const float>{} : std::span(right).subspan(done, size);
    EXPECT_TRUE(analysis.add(std::span(left).subspan(done, size), r, title.channels));
    done += size;
  }
  Analysed result;
  // The histogram must be read before title(), which ends the title and starts an empty histogram
  // for the next.
  result.histogram = analysis.title_histogram();
  result.gain = analysis.title();
  return result;
}

// The pointers borrow the title's samples and are valid only as long as the title is.
std::vector<const std::int32_t*> pointers(const ReferenceTitle& title) {
  std::vector<const std::int32_t*> channels;
  for (const auto& channel : title.samples) channels.push_back(channel.data());
  return channels;
}

// Runs a whole title through the integer interface as 16-bit samples. Calling it repeatedly with
// the same object is how the album tests gather several titles; a fresh object gives a title on
// its own.
ReplayGainResult measure(ReplayGain& replaygain, const ReferenceTitle& title) {
  EXPECT_EQ(replaygain.begin_title(title.sample_rate), ReplayGainTitleStatus::OK) << title.name;
  EXPECT_TRUE(replaygain.analyze(pointers(title), title.channels == 2, 16, title.samples[0].size()));
  return replaygain.title_result();
}

// The value for "no windows" is a marker and not a loudness, so it has to match exactly; a
// tolerance makes sense only for real gains.
void expect_gain(double actual, double expected, const std::string& what) {
  if (expected == kGainAnalysisNoWindows) {
    EXPECT_EQ(actual, kGainAnalysisNoWindows) << what;
  } else {
    EXPECT_NEAR(actual, expected, kOneCounter) << what;
  }
}

// The reference script runs once for the whole suite and its results are shared read-only by the
// tests, which look titles up by name.
class GainAnalysisReference : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { reference_ = new testing::LoudnessReference(testing::run_loudness_reference()); }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }
  // A fatal failure in SetUp() keeps the test body from running, so a script that could not run
  // shows up as its own error message and not as missing titles.
  void SetUp() override { ASSERT_EQ(reference_->error, "") << "needs /usr/bin/python3 with numpy"; }
  const ReferenceTitle& title(const std::string& name) const {
    const auto found = reference_->titles.find(name);
    // EXPECT is used because the fatal ASSERT macros only work in functions returning void.
    EXPECT_NE(found, reference_->titles.end()) << name;
    return found->second;
  }
  static testing::LoudnessReference* reference_;
};
testing::LoudnessReference* GainAnalysisReference::reference_ = nullptr;

TEST_F(GainAnalysisReference, TitleGainsAndPeaks) {
  // Sines at three levels, noise, mixtures and silence at 44.1 and 48 kHz, mono and stereo; a
  // sine at every other rate; titles around one window long.
  ASSERT_GE(reference_->titles.size(), 30u);
  for (const auto& [name, title] : reference_->titles) {
    // A new object for each title, so that no filter history, peak or album data passes from one
    // to the next.
    ReplayGain replaygain;
    const ReplayGainResult result = measure(replaygain, title);
    expect_gain(result.gain, title.gain, name);
    EXPECT_FLOAT_EQ(result.peak, static_cast<float>(title.peak)) << name;
  }
}

TEST_F(GainAnalysisReference, AlbumGainsAndPeaks) {
  ASSERT_GE(reference_->albums.size(), 4u);
  for (const testing::ReferenceAlbum& album : reference_->albums) {
    ReplayGain replaygain;
    // The title results are dropped on purpose; each title is run for what it adds to the album
    // held by the same object.
    for (const std::string& name : album.titles) (void)measure(replaygain, title(name));
    const ReplayGainResult result = replaygain.album_result();
    expect_gain(result.gain, album.gain, album.name);
    EXPECT_FLOAT_EQ(result.peak, static_cast<float>(album.peak)) << album.name;
  }
}

TEST_F(GainAnalysisReference, PiecesOfOddSizesGiveTheSameHistogram) {
  // The sizes fall on both sides of a window, which is 2205 samples at 44.1 kHz and 2400 at 48
  // kHz, so windows end inside pieces, at their edges and across several of them.
  const std::vector<std::vector<std::size_t>> ways = {{1}, {7, 333, 1}, {2204, 2206, 4999}, {2400, 13}};
  for (const char* name : {"noise_44100_stereo", "sine_and_noise_48000_stereo", "sine_m20_44100_mono",
                           "quiet_then_loud_20", "sine_m6_44100_4409"}) {
    const ReferenceTitle& t = title(name);
    const Analysed whole = analyse(t, {});
    for (const auto& pieces : ways) {
      const Analysed cut = analyse(t, pieces);
      // Compared exactly, without the tolerance used against the reference: both runs are the same
      // arithmetic on the same samples, so cutting must not move even one window to another
      // counter.
      EXPECT_EQ(cut.histogram, whole.histogram) << name << " in pieces of " << pieces[0];
      EXPECT_EQ(cut.gain, whole.gain) << name;
    }
    // The integer path hands the analysis pieces of its own; its callers' pieces do not matter.
    ReplayGain in_one;
    const ReplayGainResult one = measure(in_one, t);
    ReplayGain in_pieces;
    ASSERT_EQ(in_pieces.begin_title(t.sample_rate), ReplayGainTitleStatus::OK);
    std::vector<const std::int32_t*> channels = pointers(t);
    const std::size_t total = t.samples[0].size();
    const std::size_t sizes[] = {1, 3, 2047, 2049, 5000};
    for (std::size_t done = 0, k = 0; done < total; ++k) {
      const std::size_t size = std::min(sizes[k % 5], total - done);
      std::vector<const std::int32_t*> at;
      // Every channel pointer moves by the same number of samples, since analyze() takes the start
      // of each piece and its length.
      for (const std::int32_t* c : channels) at.push_back(c + done);
      ASSERT_TRUE(in_pieces.analyze(at, t.channels == 2, 16, size));
      done += size;
    }
    const ReplayGainResult cut = in_pieces.title_result();
    EXPECT_EQ(cut.gain, one.gain) << name;
    EXPECT_EQ(cut.peak, one.peak) << name;
  }
}

// A mono signal has to count as if it were played on both channels. Were the missing channel taken
// as silence, the mean square would halve and the gain come out about 3 dB higher.
TEST_F(GainAnalysisReference, MonoEqualsTheSameSignalOnBothChannels) {
  for (const char* level : {"m6", "m20", "m40"}) {
    for (const char* rate : {"44100", "48000"}) {
      const std::string base = std::string("sine_") + level + "_" + rate;
      const Analysed mono = analyse(title(base + "_mono"), {});
      const Analysed stereo = analyse(title(base + "_stereo"), {});
      EXPECT_EQ(mono.histogram, stereo.histogram) << base;
      EXPECT_EQ(mono.gain, stereo.gain) << base;
    }
  }
}

// The gain comes from the loudest twentieth of the windows. With 19 windows that is the single
// loud one; with 20 it takes two, and the second is already quiet, so the result drops to the
// quiet level.
TEST_F(GainAnalysisReference, NineteenWindowsTakeTheLoudestTwentyTheTopTwo) {
  ReplayGain a;
  const float nineteen = measure(a, title("quiet_then_loud_19")).gain;
  ReplayGain b;
  const float twenty = measure(b, title("quiet_then_loud_20")).gain;
  ReplayGain c;
  const float loud = measure(c, title("sine_m6_44100_2205")).gain;
  ReplayGain d;
  const float quiet = measure(d, title("sine_m40_44100_mono")).gain;
  // 0.05 dB allows for about five histogram counters, since the compared titles are not the same
  // audio.
  EXPECT_NEAR(nineteen, loud, 0.05);
  EXPECT_NEAR(twenty, quiet, 0.05);
}

TEST(GainAnalysis, SilenceAndTitlesWithoutACompleteWindow) {
  GainAnalysis analysis;
  ASSERT_TRUE(analysis.init(44100));
  EXPECT_EQ(analysis.album(), kGainAnalysisNoWindows);
  // 4409 is one sample short of two windows of 2205, so the full length still completes only one.
  const std::vector<float> silence(4409, 0.0f);
  const std::span<const float> all(silence);

  ASSERT_TRUE(analysis.add(all.first(2204), {}, 1));
  EXPECT_EQ(analysis.title(), kGainAnalysisNoWindows);
  EXPECT_EQ(analysis.album(), kGainAnalysisNoWindows);  // contributed nothing

  ASSERT_TRUE(analysis.add(all.first(2205), {}, 1));
  // Silence is held at counter 0, so it counts as a window, unlike a title that is too short and
  // leaves no window at all.
  EXPECT_EQ(analysis.title_histogram()[0], 1u);
  // Each counter stands for 0.01 dB, and the gain is 64.82 minus the counter / 100, so counter 0
  // gives the highest gain there is.
  EXPECT_EQ(analysis.title(), 64.82f);
  EXPECT_EQ(static_cast<double>(64.82f), 64.81999969482421875);

  ASSERT_TRUE(analysis.add(all, all, 2));
  // A sum of 1 and not 2 shows that title() emptied the histogram after the previous title.
  EXPECT_EQ(std::accumulate(analysis.title_histogram().begin(), analysis.title_histogram().end(), 0u), 1u);
  EXPECT_EQ(analysis.title(), 64.82f);
  // The two titles with a complete window added one each; the first, too short, added none.
  EXPECT_EQ(analysis.album_histogram()[0], 2u);
  EXPECT_EQ(analysis.album(), 64.82f);
}

TEST(GainAnalysis, WindowLengthOfEveryRate) {
  struct Case {
    std::uint32_t rate;
    std::size_t window;
  };
  // A window is 50 ms, rounded up to whole samples: 22050 / 20 = 1102.5 becomes 1103 and 11025 /
  // 20 = 551.25 becomes 552.
  const Case cases[] = {{48000, 2400}, {44100, 2205}, {32000, 1600}, {24000, 1200}, {22050, 1103},
                        {16000, 800},  {12000, 600},  {11025, 552},  {8000, 400}};
  const std::vector<float> tone(2400, 1000.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_TRUE(replaygain_rate_is_valid(c.rate));
    GainAnalysis analysis;
    ASSERT_TRUE(analysis.init(c.rate));
    EXPECT_EQ(analysis.sample_rate(), c.rate);
    // One sample too few must leave no window and the exact length must complete one, which pins
    // the length from both sides.
    ASSERT_TRUE(analysis.add(std::span(tone).first(c.window - 1), {}, 1));
    EXPECT_EQ(analysis.title(), kGainAnalysisNoWindows);
    ASSERT_TRUE(analysis.add(std::span(tone).first(c.window), {}, 1));
    EXPECT_NE(analysis.title(), kGainAnalysisNoWindows);
  }
}

TEST(GainAnalysis, RefusesUnknownRatesChannelCountsAndUseBeforeInit) {
  GainAnalysis analysis;
  // 3000 samples are more than a window at 44.1 kHz, so a refused call that was counted anyway
  // would show in the final title().
  const std::vector<float> samples(3000, 100.0f);
  EXPECT_FALSE(analysis.add(samples, samples, 2));  // before init
  for (const std::uint32_t rate : {96000u, 44099u, 0u, 44101u}) {
    EXPECT_FALSE(analysis.init(rate)) << rate;
    EXPECT_FALSE(replaygain_rate_is_valid(rate)) << rate;
    EXPECT_FALSE(analysis.is_initialized());
  }
  ASSERT_TRUE(analysis.init(44100));
  // A refused set_rate() must leave the analyser working at its old rate, not uninitialised.
  EXPECT_FALSE(analysis.set_rate(96000));
  EXPECT_EQ(analysis.sample_rate(), 44100u);
  // Empty input is accepted and adds nothing, so a caller need not check for it.
  EXPECT_TRUE(analysis.add({}, {}, 2));
  EXPECT_FALSE(analysis.add(samples, samples, 3));
  EXPECT_FALSE(analysis.add(samples, samples, 0));
  EXPECT_FALSE(analysis.add(samples, std::span(samples).first(10), 2));  // right channel short
  // Nothing of the refused calls was counted.
  EXPECT_EQ(analysis.title(), kGainAnalysisNoWindows);
}

TEST(GainAnalysis, DiscardedTitleLeavesTheAlbumAsItWas) {
  const std::vector<float> loud = sine(44100, 20000.0, 1000.0, 44100.0);
  const std::vector<float> quiet = sine(44100, 200.0, 1000.0, 44100.0);
  // The quiet title alone in a fresh analyser is the yardstick for the one that follows a
  // discarded title.
  GainAnalysis only_quiet;
  ASSERT_TRUE(only_quiet.init(44100));
  ASSERT_TRUE(only_quiet.add(quiet, {}, 1));
  const float quiet_gain = only_quiet.title();

  GainAnalysis analysis;
  ASSERT_TRUE(analysis.init(44100));
  // 30000 samples are 13 complete windows and 1335 samples of the next, so discard_title() has
  // counted windows, a partial sum and filter history to drop.
  ASSERT_TRUE(analysis.add(std::span(loud).first(30000), {}, 1));  // ends inside a window
  analysis.discard_title();
  ASSERT_TRUE(analysis.add(quiet, {}, 1));
  // Exact equality is intended: any leftover from the loud title would change the filtered samples
  // or shift the window boundaries.
  EXPECT_EQ(analysis.title(), quiet_gain);  // no loud history rings into it
  EXPECT_EQ(analysis.album(), quiet_gain);
  EXPECT_EQ(analysis.album_histogram(), only_quiet.album_histogram());
}

TEST(GainAnalysis, SetRateKeepsTheAlbum) {
  const std::vector<float> tone = sine(48000, 8000.0, 440.0, 44100.0);
  GainAnalysis analysis;
  ASSERT_TRUE(analysis.init(44100));
  ASSERT_TRUE(analysis.add(tone, {}, 1));
  // A copy, taken before title() clears the histogram, so that it can be added up with the second
  // title's below.
  const LoudnessHistogram first = analysis.title_histogram();
  (void)analysis.title();
  // Called between titles, set_rate() changes the rate and keeps the album, whereas init(), used
  // at the end, starts everything over.
  ASSERT_TRUE(analysis.set_rate(48000));
  ASSERT_TRUE(analysis.add(std::span(tone).first(24000), {}, 1));
  const LoudnessHistogram second = analysis.title_histogram();
  (void)analysis.title();
  for (std::size_t i = 0; i < kLoudnessHistogramSize; ++i) {
    // The album is the sum of the titles counter by counter, which works across rates because
    // windows of 50 ms weigh the same at any rate.
    ASSERT_EQ(analysis.album_histogram()[i], first[i] + second[i]) << i;
  }
  EXPECT_EQ(std::accumulate(second.begin(), second.end(), 0u), 10u);  // 50 ms at 48 kHz
  ASSERT_TRUE(analysis.init(44100));
  EXPECT_EQ(analysis.album(), kGainAnalysisNoWindows);  // init clears the album
}

TEST(HistogramGain, FivePercentOfTheWindowsDecide) {
  struct Case {
    std::uint32_t quiet;  // windows at counter 1000
    std::uint32_t loud;   // windows at counter 5000
    float gain;
  };
  // In doubles 1 - 0.95 is slightly more than 0.05, so 100 windows need just over 5 and therefore
  // 6. With 6 loud ones the gain is 64.82 - 50 = 14.82; with 5 the sixth is quiet and it is 64.82
  // - 10 = 54.82.
  const Case cases[] = {
      {0, 0, kGainAnalysisNoWindows},
      {18, 1, 14.82f},  // 19 windows: the loudest one
      {19, 1, 54.82f},  // 20 windows: 20 * (1 - 0.95) is a hair above 1, so the top two
      {94, 6, 14.82f},  // 100 windows: the top 6
      {95, 5, 54.82f},
      {0, 1, 14.82f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.quiet) + " quiet, " + ::testing::PrintToString(c.loud) + " loud");
    LoudnessHistogram histogram{};
    histogram[1000] = c.quiet;
    histogram[5000] = c.loud;
    EXPECT_FLOAT_EQ(replaygain_detail::histogram_gain(histogram), c.gain);
  }
  LoudnessHistogram top{};
  // The last counter is 11999, so the lowest gain that can come out is 64.82 - 119.99 = -55.17.
  top[kLoudnessHistogramSize - 1] = 3;
  EXPECT_FLOAT_EQ(replaygain_detail::histogram_gain(top), -55.17f);
}

TEST(HistogramGain, WindowLoudnessCounters) {
  // 1000 * log10 of the mean square over both channels, truncated.
  EXPECT_EQ(replaygain_detail::loudness_counter(0.0, 0.0, 2205), 0u);                   // -37000, held at 0
  // The arguments are the sums of squares of both channels and the window length. The mean is 2 *
  // 2205 * 30000 / (2 * 2205) = 30000, and 1000 * log10 of it is 4477.1, cut to 4477.
  EXPECT_EQ(replaygain_detail::loudness_counter(2205 * 3e4, 2205 * 3e4, 2205), 4477u);  // 10^4.4771
  EXPECT_EQ(replaygain_detail::loudness_counter(2205 * 3e4, 0.0, 2205), 4176u);         // half: -3.01 dB
  // Anything too loud for the histogram is held at its last counter, so the result can always be
  // used as an index.
  EXPECT_EQ(replaygain_detail::loudness_counter(1e300, 1e300, 2205), kLoudnessHistogramSize - 1);
  EXPECT_EQ(replaygain_detail::loudness_counter(INFINITY, 0.0, 2205), kLoudnessHistogramSize - 1);
  // Converting infinity or NaN to an integer is undefined in C++, so both must be dealt with
  // before the conversion; NaN is counted as silence.
  EXPECT_EQ(replaygain_detail::loudness_counter(NAN, 0.0, 2205), 0u);
}

}  // namespace
}  // namespace velk
