// The decode driver's gain stage: switched on only by tags it can believe, in the stream's first
// VORBIS_COMMENT block, and then packing every output layout as the plain packing would at a
// gain of 0 dB, or with the scale the stored peak allows.
#include "decode/gain_stage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decode/sample_packing.h"
#include "velk/metadata.h"

namespace velk::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Channels = std::vector<std::vector<std::int32_t>>;

// Each text is one whole "NAME=value" entry, stored as raw bytes. An append that fails is recorded
// as a test failure with its text, and the block goes on without that tag.
std::unique_ptr<StreamMetadata> comments(const std::vector<std::string>& texts) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  for (const std::string& text : texts) {
    VorbisCommentEntry entry;
    entry.entry.assign(text.begin(), text.end());
    EXPECT_TRUE(comments_append(*block, entry, false)) << text;
  }
  return block;
}

// The tests here leave the preamp at 0, so the gain comes from the tags alone. The level of 0
// given to the two tests that compare bytes keeps dither out, as any noise would break their exact
// comparison.
program::DecodeGainSpec spec(bool album, unsigned limit_mode, unsigned shaping_level, double preamp = 0.0) {
  return {.album_gain = album, .limit_mode = limit_mode, .shaping_level = shaping_level, .preamp_db = preamp};
}

// The pointers lead into the vectors of `channels`, so those must outlive the result and must not
// be resized while it is in use.
std::vector<const std::int32_t*> pointers(const Channels& channels) {
  std::vector<const std::int32_t*> result;
  for (const auto& channel : channels) result.push_back(channel.data());
  return result;
}

// Samples of every channel from full scale down to full scale up, through 0 and -1.
Channels test_samples(unsigned bits, unsigned channels) {
  // For 16 bits this is 32767, so -top - 1 is -32768, the lowest value of the width.
  const std::int32_t top = (1 << (bits - 1)) - 1;
  Channels result(channels);
  for (unsigned c = 0; c < channels; ++c) {
    // The first nine values are the same in each channel. The last one, c - 3, runs from -3 in
    // channel 0 to 4 in channel 7, so channels packed in the wrong order show up there.
    result[c] = {-top - 1, -top, -1, 0, 1, top / 3, -top / 5, top - 1, top, static_cast<std::int32_t>(c) - 3};
  }
  return result;
}

TEST(GainStage, ZeroDecibelsWithoutDitherPacksEveryLayoutAsThePlainPacking) {
  struct Layout {
    Container container;
    unsigned bits;
    unsigned channels;
    bool raw_big_endian;
    bool raw_unsigned;
  };
  const Layout layouts[] = {
      {Container::WAVE, 8, 1, false, false},  {Container::WAVE, 16, 2, false, false},
      {Container::WAVE, 24, 6, false, false}, {Container::AIFF, 8, 2, false, false},
      {Container::AIFF, 16, 1, false, false}, {Container::AIFF, 24, 8, false, false},
      {Container::RAW, 8, 2, true, false},    {Container::RAW, 16, 2, true, true},
      {Container::RAW, 24, 3, false, true},   {Container::RAW, 16, 6, false, false},
  };
  // At 0 dB the factor is 1, and a peak of 0.5 times 1 stays below full scale, so no limit can
  // change the samples either.
  const auto tags = comments({"REPLAYGAIN_TRACK_GAIN=+0.00 dB", "REPLAYGAIN_TRACK_PEAK=0.50000000"});
  for (const Layout& layout : layouts) {
    const OutputFormat format = make_output_format(layout.container, layout.bits, layout.channels, 44100,
                                                   layout.raw_big_endian, layout.raw_unsigned);
    SCOPED_TRACE(std::string(container_name(layout.container)) + " " + std::to_string(layout.bits) + " bits, " +
                 std::to_string(layout.channels) + " channels");
    // A stage settles on the first comment block and on the width given with it, so each layout
    // needs a stage of its own.
    GainStage stage(spec(false, 0, 0));
    stage.take_tags(*tags, "a.velk", layout.bits);
    ASSERT_TRUE(stage.active());
    const Channels samples = test_samples(layout.bits, layout.channels);
    const std::size_t count = samples[0].size();
    Bytes plain(count * format.bytes_per_interleaved_sample());
    // The filler differs from the zeros that `plain` starts with, so bytes that convert fails to
    // write do not pass for silence.
    Bytes gained(plain.size(), 0xAA);
    ASSERT_TRUE(pack_samples(format, pointers(samples), 0, count, plain));
    ASSERT_TRUE(stage.convert(format, pointers(samples), count, gained));
    EXPECT_EQ(gained, plain);
  }
}

TEST(GainStage, PeakLimitScalesSoThatTheStoredPeakReachesFullScale) {
  // +20 dB would be a factor of 10; the stored peak of 0.5 allows only 2, which is exact.
  const auto tags = comments({"REPLAYGAIN_ALBUM_GAIN=+20.00 dB", "REPLAYGAIN_ALBUM_PEAK=0.5"});
  const OutputFormat format = make_output_format(Container::WAVE, 16, 2, 44100, false, false);
  GainStage stage(spec(true, 1, 0));
  stage.take_tags(*tags, "a.velk", 16);
  ASSERT_TRUE(stage.active());
  // The extremes are chosen for a factor of 2: -16384 becomes -32768, the lowest 16-bit value, and
  // 16383 becomes 32766, so the expected bytes involve no clipping.
  const Channels samples = {{0, 1, -1, 16383, -16384, 1000}, {-16384, 16383, 7, -7, 0, -1000}};
  Channels doubled = samples;
  for (auto& channel : doubled) {
    for (std::int32_t& value : channel) value *= 2;
  }
  // Six samples of two channels at 2 bytes take 24 bytes.
  Bytes expected(6 * 4);
  Bytes gained(6 * 4);
  ASSERT_TRUE(pack_samples(format, pointers(doubled), 0, 6, expected));
  ASSERT_TRUE(stage.convert(format, pointers(samples), 6, gained));
  EXPECT_EQ(gained, expected);
}

TEST(GainStage, OnlyTagsItCanBelieveInTheFirstCommentBlockSwitchItOn) {
  struct Case {
    const char* what;
    bool album;
    std::vector<std::string> tags;
    bool active;
  };
  // Track tags do not stand in for album tags when album gain is asked for. A gain without its
  // peak is not enough, and tag names match in lower case too.
  const Case cases[] = {
      {"album tags", true, {"REPLAYGAIN_ALBUM_GAIN=-3.00 dB", "REPLAYGAIN_ALBUM_PEAK=0.9"}, true},
      {"track tags, album asked", true, {"REPLAYGAIN_TRACK_GAIN=-3.00 dB", "REPLAYGAIN_TRACK_PEAK=0.9"}, false},
      {"track tags", false, {"replaygain_track_gain=-3.00 dB", "REPLAYGAIN_TRACK_PEAK=0.9"}, true},
      {"no peak", true, {"REPLAYGAIN_ALBUM_GAIN=-3.00 dB"}, false},
      {"no number", true, {"REPLAYGAIN_ALBUM_GAIN=dB", "REPLAYGAIN_ALBUM_PEAK=0.9"}, false},
      {"not finite", true, {"REPLAYGAIN_ALBUM_GAIN=inf dB", "REPLAYGAIN_ALBUM_PEAK=0.9"}, false},
      {"beyond 64 dB", true, {"REPLAYGAIN_ALBUM_GAIN=-64.5 dB", "REPLAYGAIN_ALBUM_PEAK=0.9"}, false},
  };
  for (const Case& c : cases) {
    GainStage stage(spec(c.album, 2, 1));
    // The block is a temporary and is gone before active() is asked, so the stage must have taken
    // what it needs by then.
    stage.take_tags(*comments(c.tags), "a.velk", 16);
    EXPECT_EQ(stage.active(), c.active) << c.what;
  }

  // The first block decides; a later one, or a width the output cannot have, changes nothing.
  const auto good = comments({"REPLAYGAIN_ALBUM_GAIN=-3.00 dB", "REPLAYGAIN_ALBUM_PEAK=0.9"});
  GainStage stage(spec(true, 2, 1));
  // This block holds no gain at all, yet it uses up the one chance: the usable tags that follow
  // leave the stage off.
  stage.take_tags(*comments({"ARTIST=someone"}), "a.velk", 16);
  stage.take_tags(*good, "a.velk", 16);
  EXPECT_FALSE(stage.active());
  GainStage odd_width(spec(true, 2, 1));
  ::testing::internal::CaptureStderr();
  odd_width.take_tags(*good, "a.velk", 12);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "a.velk: WARNING: can't apply ReplayGain to 12-bit samples; writing them unchanged\n");
  EXPECT_FALSE(odd_width.active());
  // With a default spec no gain is requested, so even usable tags at a usable width leave the
  // stage off and requested() stays false.
  GainStage not_asked({});
  not_asked.take_tags(*good, "a.velk", 16);
  EXPECT_FALSE(not_asked.requested());
  EXPECT_FALSE(not_asked.active());
}

}  // namespace
}  // namespace velk::decode
