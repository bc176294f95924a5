// The four ReplayGain tags in a VORBIS_COMMENT block, read back, and the decoder's scale factor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velk/metadata.h"
#include "velk/replaygain.h"

namespace velk {
namespace {

// Makes a block with the given comments in the given order. An empty list gives a block without
// comments, the starting point for the tests that look at the new tags alone.
std::unique_ptr<StreamMetadata> comments_block(const std::vector<std::string>& texts) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  for (const std::string& text : texts) {
    VorbisCommentEntry entry;
    entry.entry.assign(text.begin(), text.end());
    EXPECT_TRUE(comments_append(*block, entry, false)) << text;
  }
  return block;
}

// The comments in their stored order, without the vendor string. The block must be a
// VORBIS_COMMENT block, as std::get throws for any other contents.
std::vector<std::string> texts_of(const StreamMetadata& block) {
  std::vector<std::string> texts;
  for (const VorbisCommentEntry& comment : std::get<VorbisComment>(block.data).comments) {
    texts.emplace_back(comment.view());
  }
  return texts;
}

// The texts are compared whole: the gain has a sign even when positive, two decimals and the unit,
// the peak has eight decimals and no sign.
TEST(ReplayGainTags, FormatsOfGainAndPeak) {
  struct Case {
    float gain;
    float peak;
    const char* gain_text;
    const char* peak_text;
  };
  // Several rows sit on a rounding edge. -0.004 rounds to zero but keeps its minus sign. 12.345f
  // is really about 12.3450003, so it rounds up to 12.35. 0.98765432f prints as 0.98765433 because
  // the nearest float is slightly larger. The marker for a title without windows is written like
  // any other gain.
  const Case cases[] = {
      {3.14159f, 1.0f, "REPLAYGAIN_TRACK_GAIN=+3.14 dB", "REPLAYGAIN_TRACK_PEAK=1.00000000"},
      {-0.004f, 0.98765432f, "REPLAYGAIN_TRACK_GAIN=-0.00 dB", "REPLAYGAIN_TRACK_PEAK=0.98765433"},
      {-7.03f, 0.0f, "REPLAYGAIN_TRACK_GAIN=-7.03 dB", "REPLAYGAIN_TRACK_PEAK=0.00000000"},
      {0.0f, 0.5f, "REPLAYGAIN_TRACK_GAIN=+0.00 dB", "REPLAYGAIN_TRACK_PEAK=0.50000000"},
      {64.82f, 8388607.0f / 8388608.0f, "REPLAYGAIN_TRACK_GAIN=+64.82 dB", "REPLAYGAIN_TRACK_PEAK=0.99999988"},
      {kGainAnalysisNoWindows, 0.25f, "REPLAYGAIN_TRACK_GAIN=-24601.00 dB", "REPLAYGAIN_TRACK_PEAK=0.25000000"},
      {12.345f, 0.1f, "REPLAYGAIN_TRACK_GAIN=+12.35 dB", "REPLAYGAIN_TRACK_PEAK=0.10000000"},
  };
  for (const Case& c : cases) {
    auto block = comments_block({});
    ASSERT_EQ(replaygain_store_title(*block, c.gain, c.peak), nullptr);
    // The order matters in this comparison: the peak is stored before the gain.
    EXPECT_EQ(texts_of(*block), (std::vector<std::string>{c.peak_text, c.gain_text}));
  }
}

// Old tags are found whatever the case of their names, and all copies go, not just the first. The
// new pair is added at the end, so the comments that stay keep their order among themselves.
TEST(ReplayGainTags, StoringReplacesEveryOldTagAndKeepsTheRest) {
  auto block = comments_block({"replaygain_track_gain=+1.00 dB", "ARTIST=someone", "REPLAYGAIN_TRACK_PEAK=0.1",
                               "Replaygain_Track_Gain=junk", "REPLAYGAIN_ALBUM_GAIN=-2.00 dB", "TITLE=x"});
  ASSERT_EQ(replaygain_store_title(*block, -3.5f, 0.75f), nullptr);
  // Storing again replaces the pair just written, so a repeated run leaves one peak and one gain
  // with the later values.
  ASSERT_EQ(replaygain_store_title(*block, -4.25f, 0.5f), nullptr);
  EXPECT_EQ(texts_of(*block),
            (std::vector<std::string>{"ARTIST=someone", "REPLAYGAIN_ALBUM_GAIN=-2.00 dB", "TITLE=x",
                                      "REPLAYGAIN_TRACK_PEAK=0.50000000", "REPLAYGAIN_TRACK_GAIN=-4.25 dB"}));
  // The album's tags are handled apart from the title's: the old album gain between ARTIST and
  // TITLE goes, the track pair stays where it is, and the album pair follows it.
  ASSERT_EQ(replaygain_store_album(*block, 1.5f, 0.875f), nullptr);
  EXPECT_EQ(texts_of(*block),
            (std::vector<std::string>{"ARTIST=someone", "TITLE=x", "REPLAYGAIN_TRACK_PEAK=0.50000000",
                                      "REPLAYGAIN_TRACK_GAIN=-4.25 dB", "REPLAYGAIN_ALBUM_PEAK=0.87500000",
                                      "REPLAYGAIN_ALBUM_GAIN=+1.50 dB"}));
  // The length field follows the contents: the same block built from the texts is equal.
  EXPECT_TRUE(block_equal(*block, *comments_block(texts_of(*block))));

  // Storing all four at once gives the same order as storing the title and then the album.
  auto all = comments_block({"ALBUM=a"});
  ASSERT_EQ(replaygain_store_all(*all, -4.25f, 0.5f, 1.5f, 0.875f), nullptr);
  EXPECT_EQ(texts_of(*all),
            (std::vector<std::string>{"ALBUM=a", "REPLAYGAIN_TRACK_PEAK=0.50000000", "REPLAYGAIN_TRACK_GAIN=-4.25 dB",
                                      "REPLAYGAIN_ALBUM_PEAK=0.87500000", "REPLAYGAIN_ALBUM_GAIN=+1.50 dB"}));

  // A block of another type is refused with a message as the return value, where success is a null
  // pointer.
  auto padding = block_new(MetadataType::PADDING);
  EXPECT_STREQ(replaygain_store_title(*padding, 1.0f, 1.0f), "not a VORBIS_COMMENT block");
  EXPECT_STREQ(replaygain_store_all(*padding, 1.0f, 1.0f, 1.0f, 1.0f), "not a VORBIS_COMMENT block");
}

// A locale whose decimal separator is a comma, made from the system's locale sources into a
// scratch folder (no such locale is usually installed).
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a null name setlocale only reports the current locale. The text is copied at once,
    // because a later setlocale call may overwrite the buffer it returned.
    previous_ = std::setlocale(LC_ALL, nullptr);
    // An installed locale is used as it is. A failed call returns null and leaves the current
    // locale unchanged, so the same name can be tried again below.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      std::filesystem::create_directories(dir_);
      // The output folder carries the locale's name because glibc looks for a folder of that name
      // under LOCPATH. That is how the second setlocale call finds it.
      const std::string command =
          "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << "needs localedef and the de_DE locale source";
      ::setenv("LOCPATH", dir_.c_str(), 1);
      ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    // Proves that the comma is really in force for printf. Without this check the test could pass
    // under a locale that already uses a point.
    ASSERT_STREQ(text, "1,5");
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so a half-prepared locale is
  // undone too. The locale and LOCPATH belong to the whole process and would otherwise reach the
  // tests that run later.
  void TearDown() override {
    std::setlocale(LC_ALL, previous_.c_str());
    ::unsetenv("LOCPATH");
    // Does nothing when the installed locale was used and the folder was never made.
    std::filesystem::remove_all(dir_);
  }
  std::string previous_;
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("velk-locale-" + std::to_string(::getpid()));
};

// Covers both directions under the comma locale: the texts written, and the numbers parsed back
// from them.
TEST_F(CommaLocale, TagsUseAPointWhateverTheLocale) {
  auto block = comments_block({});
  ASSERT_EQ(replaygain_store_all(*block, -7.03f, 0.98765432f, 2.5f, 1.0f), nullptr);
  EXPECT_EQ(texts_of(*block),
            (std::vector<std::string>{"REPLAYGAIN_TRACK_PEAK=0.98765433", "REPLAYGAIN_TRACK_GAIN=-7.03 dB",
                                      "REPLAYGAIN_ALBUM_PEAK=1.00000000", "REPLAYGAIN_ALBUM_GAIN=+2.50 dB"}));
  double gain = 0.0;
  double peak = 0.0;
  ASSERT_TRUE(replaygain_read_gain(*block, false, gain, peak));
  // Exact equality holds because the text "-7.03" is parsed as a double, just like the literal
  // here. The float -7.03f that was stored would not compare equal to it.
  EXPECT_EQ(gain, -7.03);
  EXPECT_EQ(peak, 0.98765433);
}

// Each row gives the comments, which pair to ask for, and the expected outcome. Gain and peak must
// both be present and usable, otherwise nothing is found.
TEST(ReplayGainTags, ReadBack) {
  struct Case {
    std::vector<std::string> comments;
    bool album;
    bool found;
    double gain;
    double peak;
  };
  // The accepted rows show the rules: names match in any case, the first of two equal tags wins,
  // leading spaces and a trailing unit are ignored, and a gain of exactly 64 or -64 still counts
  // while 64.01 does not. The very small gain reads as 0.0 because its first 31 characters hold
  // only zeros and the point. Among the refused, 1e999 is too large for a double.
  const Case cases[] = {
      {{"REPLAYGAIN_TRACK_GAIN=+4.20 dB", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, true, 4.2, 0.5},
      {{"replaygain_track_peak=0.25", "ReplayGain_Track_Gain=-6.02 dB"}, false, true, -6.02, 0.25},
      {{"REPLAYGAIN_TRACK_GAIN=1", "REPLAYGAIN_TRACK_GAIN=2", "REPLAYGAIN_TRACK_PEAK=1"}, false, true, 1.0, 1.0},
      {{"REPLAYGAIN_ALBUM_GAIN=-1.5 dB", "REPLAYGAIN_ALBUM_PEAK=0.9", "REPLAYGAIN_TRACK_GAIN=3",
        "REPLAYGAIN_TRACK_PEAK=0.1"},
       true,
       true,
       -1.5,
       0.9},
      {{"REPLAYGAIN_TRACK_GAIN=  -3.00 dB", "REPLAYGAIN_TRACK_PEAK=1e-1"}, false, true, -3.0, 0.1},
      {{"REPLAYGAIN_TRACK_GAIN=64", "REPLAYGAIN_TRACK_PEAK=1"}, false, true, 64.0, 1.0},
      {{"REPLAYGAIN_TRACK_GAIN=-64 dB", "REPLAYGAIN_TRACK_PEAK=1"}, false, true, -64.0, 1.0},
      // Only the first 31 characters of a value are read.
      {{"REPLAYGAIN_TRACK_GAIN=1", "REPLAYGAIN_TRACK_PEAK=1234567890123456789012345678901234"},
       false,
       true,
       1.0,
       1234567890123456789012345678901.0},
      {{"REPLAYGAIN_TRACK_GAIN=0.00000000000000000000000000000000000001", "REPLAYGAIN_TRACK_PEAK=0.5"},
       false,
       true,
       0.0,
       0.5},
      // Missing, garbage and values no encoder writes.
      {{"REPLAYGAIN_TRACK_GAIN=+4.20 dB"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_PEAK=0.5"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=+4.20 dB", "REPLAYGAIN_TRACK_PEAK=0.5"}, true, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=garbage", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=1", "REPLAYGAIN_TRACK_PEAK=dB"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=-24601.00 dB", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=64.01 dB", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=nan", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=-inf dB", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=1", "REPLAYGAIN_TRACK_PEAK=1e999"}, false, false, 0, 0},
      {{"REPLAYGAIN_TRACK_GAIN=1", "REPLAYGAIN_TRACK_PEAK=NaN"}, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comments[0]);
    auto block = comments_block(c.comments);
    // A value that no row expects, so the checks below also show that a failed read leaves both
    // outputs untouched, even when one of the two tags was valid.
    double gain = -99.0;
    double peak = -99.0;
    ASSERT_EQ(replaygain_read_gain(*block, c.album, gain, peak), c.found);
    EXPECT_EQ(gain, c.found ? c.gain : -99.0);
    EXPECT_EQ(peak, c.found ? c.peak : -99.0);
  }
  double gain = 0.0;
  double peak = 0.0;
  EXPECT_FALSE(replaygain_read_gain(*block_new(MetadataType::PADDING), false, gain, peak));
}

TEST(ReplayGainTags, StoredValuesReadBackToTheirPrintedPrecision) {
  auto block = comments_block({});
  ASSERT_EQ(replaygain_store_all(*block, -11.276f, 0.123456789f, 3.005f, 0.999f), nullptr);
  double gain = 0.0;
  double peak = 0.0;
  ASSERT_TRUE(replaygain_read_gain(*block, false, gain, peak));
  EXPECT_EQ(gain, -11.28);
  EXPECT_EQ(peak, 0.12345679);
  // The flag selects the album's pair, so the values differ from the title's read just before.
  ASSERT_TRUE(replaygain_read_gain(*block, true, gain, peak));
  EXPECT_EQ(gain, 3.01);  // 3.005f is 3.00500011...
  // 0.999f is about 0.999000013, and eight decimals are enough to show that.
  EXPECT_EQ(peak, 0.99900001);
}

// The factor is 10 to the power of (gain + preamp) / 20. With the last argument true and a peak
// above zero it may not exceed 1 / peak, so the loudest sample does not pass full scale.
TEST(ReplayGainScaleFactor, GainPreampAndClippingLimit) {
  EXPECT_NEAR(replaygain_scale_factor(0.0, -6.02, 0.0, false), 0.5, 0.0005);
  EXPECT_NEAR(replaygain_scale_factor(0.0, -3.0, -3.02, true), 0.5, 0.0005);  // peak 0: no limit
  // 10 dB asks for 3.16, but a peak of 0.5 leaves room for a factor of 2 only.
  EXPECT_EQ(replaygain_scale_factor(0.5, 10.0, 0.0, true), 2.0);
  EXPECT_NEAR(replaygain_scale_factor(0.5, 10.0, 0.0, false), 3.16227766, 1e-6);
  EXPECT_EQ(replaygain_scale_factor(0.9, 0.0, 0.0, true), 1.0);  // the limit 1.11 is above
  EXPECT_EQ(replaygain_scale_factor(0.0, 0.0, 0.0, false), 1.0);
  // The factor is held as a 32-bit float.
  const double scale = replaygain_scale_factor(0.0, -7.03, 1.5, false);
  // Going through float and back changes nothing, which holds only if the value had no more
  // precision than a float.
  EXPECT_EQ(scale, static_cast<double>(static_cast<float>(scale)));
  EXPECT_NEAR(scale, std::pow(10.0, -5.53 / 20.0), 1e-7);
  // The limit is rounded to float as well: 20 dB asks for 10, and 1 / 0.3 cuts it to 3.33.
  EXPECT_EQ(replaygain_scale_factor(0.3, 20.0, 0.0, true), static_cast<double>(static_cast<float>(1.0 / 0.3)));
}

}  // namespace
}  // namespace velk
