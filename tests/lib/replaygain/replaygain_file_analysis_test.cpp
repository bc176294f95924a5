// A finished file measured: the reference titles written as VELK files measure as the reference
// says and exactly as their samples do when fed directly, titles add up to the reference albums,
// and a file that cannot be measured says why and leaves the album as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "loudness_reference.h"
#include "metadata/chain_test_support.h"
#include "support/test_signal.h"
#include "velk/encoder_presets.h"
#include "velk/file_encoder.h"
#include "velk/replaygain.h"

namespace velk {
namespace {

using Channels = std::vector<std::vector<std::int32_t>>;
using testing::ScratchFolder;

constexpr double kOneCounter = 0.0101;  // as the analysis' own reference tests allow

std::vector<const std::int32_t*> pointers(const Channels& channels) {
  std::vector<const std::int32_t*> result;
  for (const auto& channel : channels) result.push_back(channel.data());
  return result;
}

// Writes the samples as a VELK file with the library's default level (outside the streamable
// subset, which leaves out rates such as 11025 Hz).
bool write_velk(const std::string& path, const Channels& channels, unsigned bits, unsigned rate) {
  EncoderSettings settings = *encoder_preset(kDefaultEncoderPreset);
  set_input_format(settings, static_cast<unsigned>(channels.size()), bits, rate);
  settings.streamable_subset = false;
  FileEncoder encoder;
  if (!encoder.set_settings(settings) || !encoder.set_filename(path) || encoder.init() != FileEncoderState::OK)
    return false;
  const std::vector<const std::int32_t*> each = pointers(channels);
  const bool encoded =
      channels[0].empty() || encoder.encode_channels(each, static_cast<std::uint32_t>(channels[0].size()));
  return encoder.finish() && encoded;
}

// The same samples fed to the analysis directly, as the next title of `album`.
ReplayGainResult measure(ReplayGain& album, const Channels& channels, unsigned bits, unsigned rate) {
  EXPECT_EQ(album.begin_title(rate), ReplayGainTitleStatus::OK);
  EXPECT_TRUE(album.analyze(pointers(channels), channels.size() == 2, bits, channels[0].size()));
  return album.title_result();
}

class FileAnalysis : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { reference_ = new testing::LoudnessReference(testing::run_loudness_reference()); }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(reference_->error, "") << "needs /usr/bin/python3 with numpy"; }
  // The reference title as a file in the scratch folder, written once.
  std::string file_of(const testing::ReferenceTitle& title) {
    const std::string path = folder_ / (title.name + ".velk");
    if (!std::ifstream(path)) {
      EXPECT_TRUE(write_velk(path, title.samples, 16, title.sample_rate)) << title.name;
    }
    return path;
  }
  static testing::LoudnessReference* reference_;
  ScratchFolder folder_{"file_analysis"};
};
testing::LoudnessReference* FileAnalysis::reference_ = nullptr;

TEST_F(FileAnalysis, TitlesMeasureAsTheReferenceAndAsTheirSamples) {
  ASSERT_GE(reference_->titles.size(), 30u);
  for (const auto& [name, title] : reference_->titles) {
    ReplayGainResult from_file{1.0f, 1.0f};
    ASSERT_EQ(replaygain_analyze_file(file_of(title), from_file), nullptr) << name;
    ReplayGain direct;
    const ReplayGainResult expected = measure(direct, title.samples, 16, title.sample_rate);
    EXPECT_EQ(from_file.gain, expected.gain) << name;
    EXPECT_EQ(from_file.peak, expected.peak) << name;
    if (title.gain == kGainAnalysisNoWindows) {
      EXPECT_EQ(from_file.gain, kGainAnalysisNoWindows) << name;
    } else {
      EXPECT_NEAR(from_file.gain, title.gain, kOneCounter) << name;
    }
    EXPECT_FLOAT_EQ(from_file.peak, static_cast<float>(title.peak)) << name;
  }
}

TEST_F(FileAnalysis, FilesOfOneAlbumAddUpToTheReferenceAlbum) {
  ASSERT_GE(reference_->albums.size(), 4u);
  for (const testing::ReferenceAlbum& reference_album : reference_->albums) {
    ReplayGain album;
    for (const std::string& name : reference_album.titles) {
      ReplayGainResult title;
      EXPECT_EQ(replaygain_analyze_file(album, file_of(reference_->titles.at(name)), title), nullptr) << name;
    }
    const ReplayGainResult result = album.album_result();
    if (reference_album.gain == kGainAnalysisNoWindows) {
      EXPECT_EQ(result.gain, kGainAnalysisNoWindows) << reference_album.name;
    } else {
      EXPECT_NEAR(result.gain, reference_album.gain, kOneCounter) << reference_album.name;
    }
    EXPECT_FLOAT_EQ(result.peak, static_cast<float>(reference_album.peak)) << reference_album.name;
  }
}

TEST(FileAnalysisWidths, EveryWidthMeasuresAsItsSamples) {
  ScratchFolder folder("file_analysis_widths");
  for (const unsigned bits : {8u, 12u, 16u, 20u, 24u}) {
    for (const unsigned channels : {1u, 2u}) {
      const Channels signal = test::make_signal(test::SignalKind::music, {32000, bits, channels}, 50000, bits);
      const std::string path = folder / ("w" + std::to_string(bits) + "_" + std::to_string(channels) + ".velk");
      ASSERT_TRUE(write_velk(path, signal, bits, 32000));
      ReplayGainResult from_file;
      ASSERT_EQ(replaygain_analyze_file(path, from_file), nullptr);
      ReplayGain direct;
      const ReplayGainResult expected = measure(direct, signal, bits, 32000);
      EXPECT_EQ(from_file.gain, expected.gain) << bits << " bits, " << channels << " channels";
      EXPECT_EQ(from_file.peak, expected.peak) << bits << " bits, " << channels << " channels";
    }
  }
}

TEST(FileAnalysisFailures, WhatCannotBeMeasuredSaysWhyAndLeavesTheAlbumAsItWas) {
  ScratchFolder folder("file_analysis_failures");
  const Channels first = test::make_signal(test::SignalKind::music, {44100, 16, 2}, 60000, 1);
  const Channels loud = test::make_signal(test::SignalKind::noise, {44100, 16, 2}, 60000, 2);
  ASSERT_TRUE(write_velk(folder / "first.velk", first, 16, 44100));
  ASSERT_TRUE(write_velk(folder / "loud.velk", loud, 16, 44100));
  ASSERT_TRUE(write_velk(folder / "three.velk", test::make_signal(test::SignalKind::music, {44100, 16, 3}, 9000, 3), 16,
                         44100));
  ASSERT_TRUE(
      write_velk(folder / "fast.velk", test::make_signal(test::SignalKind::music, {96000, 16, 2}, 9000, 4), 16, 96000));
  ASSERT_TRUE(write_velk(folder / "other_rate.velk",
                         test::make_signal(test::SignalKind::music, {48000, 16, 2}, 9000, 5), 16, 48000));
  // The loud file with one byte of its audio changed: a frame fails its check.
  {
    std::ifstream in(folder / "loud.velk", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes[bytes.size() * 3 / 4] ^= 0x10;
    std::ofstream(folder / "damaged.velk", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::ofstream(folder / "text.velk") << "not a stream at all\n";

  ReplayGain album;
  ReplayGainResult result;
  ASSERT_EQ(replaygain_analyze_file(album, folder / "first.velk", result), nullptr);
  const ReplayGainResult kept = result;
  struct Row {
    const char* file;
    const char* error;
  };
  for (const Row& row : {Row{"missing.velk", "initializing decoder"}, Row{"three.velk", "decoding file"},
                         Row{"fast.velk", "decoding file"}, Row{"other_rate.velk", "decoding file"},
                         Row{"damaged.velk", "decoding file"}, Row{"text.velk", "decoding file"}}) {
    const char* error = replaygain_analyze_file(album, folder / row.file, result);
    ASSERT_NE(error, nullptr) << row.file;
    EXPECT_STREQ(error, row.error) << row.file;
    EXPECT_EQ(result.gain, kept.gain) << row.file << ": the result is untouched";
  }
  // A file of another rate measures alone.
  EXPECT_EQ(replaygain_analyze_file(folder / "other_rate.velk", result), nullptr);

  // The album holds the first title alone: the same as one made of it without the failures.
  ReplayGain clean;
  ASSERT_EQ(replaygain_analyze_file(clean, folder / "first.velk", result), nullptr);
  const ReplayGainResult album_result = album.album_result();
  const ReplayGainResult clean_result = clean.album_result();
  EXPECT_EQ(album_result.gain, clean_result.gain);
  EXPECT_EQ(album_result.peak, clean_result.peak);
  // The loud file, undamaged, would have changed it.
  ASSERT_EQ(replaygain_analyze_file(clean, folder / "loud.velk", result), nullptr);
  EXPECT_NE(clean.album_result().gain, album_result.gain);
}

}  // namespace
}  // namespace velk
