// The extra effort levels: every level decodes to exactly its input, with verify on, on signals
// that each call on one of the tools (escape partitions, variable block sizes, the windows);
// the variable-blocksize streams number their frames by sample and describe their block sizes
// in STREAMINFO; level 0 is no extra effort at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "encoder/stream_encoder_support.h"

namespace velk::stream_encoder_test {
namespace {

// ---- signals ----

// Quiet noise with loud bursts that start and stop inside blocks: what shorter frames are for.
Channels transients(unsigned channels, std::size_t n) {
  Channels signal(channels, std::vector<std::int32_t>(n));
  std::mt19937 random(7);
  std::normal_distribution<double> quiet(0, 30), loud(0, 9000);
  for (unsigned c = 0; c < channels; ++c) {
    double y = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const bool burst = (i + 1700 * c) % 9000 > 6500;
      y = 0.9 * y + (burst ? loud(random) : quiet(random));
      signal[c][i] = static_cast<std::int32_t>(std::clamp(y, -32768.0, 32767.0));
    }
  }
  return signal;
}

// Loud 24-bit noise, a little coloured: residuals of about 2^18, which no Rice parameter up to
// 14 codes well and which need fewer bits than the samples.
Channels loud_noise(unsigned channels, std::size_t n) {
  Channels signal(channels, std::vector<std::int32_t>(n));
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 1 << 18);
  for (auto& channel : signal) {
    double y = 0;
    for (auto& x : channel) {
      y = 0.8 * y + noise(random);
      x = static_cast<std::int32_t>(std::clamp(y, -8388608.0, 8388607.0));
    }
  }
  return signal;
}

// A constant that jumps to another one part of the way into a block.
Channels dc_step(unsigned channels, std::size_t n) {
  Channels signal(channels, std::vector<std::int32_t>(n));
  for (unsigned c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < n; ++i) signal[c][i] = i < n / 3 ? 1200 + static_cast<std::int32_t>(c) : -31000;
  return signal;
}

// Silence but for one full-scale sample.
Channels click(unsigned channels, std::size_t n) {
  Channels signal(channels, std::vector<std::int32_t>(n, 0));
  signal[0][n / 2 + 17] = 32767;
  return signal;
}

struct Case {
  std::string name;
  Channels signal;
  unsigned bits;
  int preset;
};

std::vector<Case> cases() {
  return {
      {"transients", transients(2, 3 * 4608 + 1000), 16, 8},
      {"loud 24-bit noise", loud_noise(1, 2 * 4608 + 5), 24, 5},
      {"dc step", dc_step(2, 4608 + 2304), 16, 8},
      {"silence with one click", click(2, 4608 + 300), 16, 3},
      {"music, no LPC", make_signal(test::SignalKind::music, 2, 16, 4 * 1152 + 99), 16, 1},
  };
}

// ---- round trips ----

struct Checked {
  Decoding decoded;
  StreamInfo info;
};

Checked expect_round_trip(const Case& c, unsigned level) {
  SCOPED_TRACE(c.name + ", level " + std::to_string(level));
  EncoderConfig config = for_format(preset(c.preset), static_cast<unsigned>(c.signal.size()), c.bits);
  config.extra_effort = level;
  config.verify = true;
  const Encoding encoded = encode(c.signal, config, {1000, level % 2 == 0});
  EXPECT_TRUE(encoded.encoded && encoded.finished) << name_of(StreamEncoderStateString, encoded.finish_state);
  EXPECT_EQ(encoded.mismatch, VerifyMismatch{});
  Checked checked;
  if (encoded.recorder.final_blocks.size() != 1) {
    ADD_FAILURE() << "no final STREAMINFO";
    return checked;
  }
  checked.info = std::get<StreamInfo>(encoded.recorder.final_blocks[0].data);
  EXPECT_EQ(checked.info.md5sum, md5_of(c.signal, c.bits));
  // The stream as written forward reads as well as the completed one.
  for (const Bytes& stream : {encoded.recorder.stream(), encoded.recorder.completed_stream()}) {
    checked.decoded = decode(stream, static_cast<unsigned>(c.signal.size()));
    EXPECT_TRUE(checked.decoded.ok && checked.decoded.errors.empty());
    EXPECT_TRUE(checked.decoded.samples == c.signal) << "decoded samples differ from the input";
  }
  std::uint64_t next = 0;
  for (const FrameSummary& frame : checked.decoded.frames) {
    EXPECT_EQ(frame.first_sample, next);
    next += frame.blocksize;
  }
  return checked;
}

TEST(ExtraEffort, EveryLevelDecodesToTheInput) {
  for (const Case& c : cases())
    for (unsigned level = 1; level <= kMaxExtraEffort; ++level) expect_round_trip(c, level);
}

TEST(ExtraEffort, LoudWideNoiseTakesEscapePartitions) {
  const Case c = cases()[1];
  EXPECT_EQ(expect_round_trip(c, 0).decoded.frames[0].escapes, 0u);
  unsigned escapes = 0;
  for (const FrameSummary& frame : expect_round_trip(c, 1).decoded.frames) escapes += frame.escapes;
  EXPECT_GT(escapes, 0u);
}

TEST(ExtraEffort, SilenceWithAClickEscapesWithNothingToWrite) {
  // Partitions of zeros cost their 9 header bits only; a Rice code would take a bit a sample.
  const Checked plain = expect_round_trip(cases()[3], 0);
  const Checked extra = expect_round_trip(cases()[3], 1);
  unsigned escapes = 0;
  for (const FrameSummary& frame : extra.decoded.frames) escapes += frame.escapes;
  EXPECT_GT(escapes, 0u);
  EXPECT_LT(extra.info.max_framesize, plain.info.max_framesize);
}

TEST(ExtraEffort, TransientsGetShorterFramesAndStreamInfoSaysWhichSizes) {
  const Case c = cases()[0];
  for (unsigned level = 2; level <= kMaxExtraEffort; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Checked checked = expect_round_trip(c, level);
    const auto& frames = checked.decoded.frames;
    ASSERT_GT(frames.size(), 4u);
    // The minimum leaves out the last frame, the maximum bounds it too.
    std::uint32_t smallest = UINT32_MAX, largest = frames.back().blocksize;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
      smallest = std::min(smallest, frames[i].blocksize);
      largest = std::max(largest, frames[i].blocksize);
      // Halves of halves of the block, no smaller than an eighth, in subset sizes.
      EXPECT_TRUE(frames[i].blocksize == 4608 || frames[i].blocksize == 2304 || frames[i].blocksize == 1152 ||
                  frames[i].blocksize == 576)
          << frames[i].blocksize;
    }
    EXPECT_LT(smallest, largest);
    EXPECT_EQ(checked.info.min_blocksize, smallest);
    EXPECT_EQ(checked.info.max_blocksize, largest);
  }
}

TEST(ExtraEffort, AStreamOfOneFrameSizeStillAnnouncesTheRange) {
  // Too short to split: one frame, the last. The range tells readers the stream is variable.
  const Channels signal = make_signal(test::SignalKind::music, 2, 16, 3000);
  EncoderConfig config = preset(8);
  config.extra_effort = 2;
  const Encoding encoded = encode(signal, config);
  ASSERT_TRUE(encoded.finished);
  const StreamInfo& info = std::get<StreamInfo>(encoded.recorder.final_blocks.at(0).data);
  EXPECT_EQ(info.min_blocksize, 576u);
  EXPECT_EQ(info.max_blocksize, 4608u);
  const Decoding decoded = decode(encoded.recorder.stream(), 2);
  EXPECT_TRUE(decoded.ok && decoded.samples == signal);
}

TEST(ExtraEffort, SplitsOnlyIntoSizesTheSettingsAllow) {
  const Channels signal = transients(1, 4 * 4096);
  for (const bool subset : {true, false}) {
    for (const unsigned blocksize : {192u, 4096u, 4100u}) {
      if (subset && blocksize == 4100) continue;
      SCOPED_TRACE((subset ? "subset, " : "lax, ") + std::to_string(blocksize));
      EncoderConfig config = for_format(preset(8), 1, 16);
      config.blocksize = blocksize;
      config.streamable_subset = subset;
      config.extra_effort = 3;
      const Encoding encoded = encode(signal, config);
      ASSERT_TRUE(encoded.finished);
      const Decoding decoded = decode(encoded.recorder.completed_stream(), 1);
      EXPECT_TRUE(decoded.ok && decoded.samples == signal);
      for (std::size_t i = 0; i + 1 < decoded.frames.size(); ++i) {
        const std::uint32_t size = decoded.frames[i].blocksize;
        EXPECT_TRUE(size == blocksize || size * 2 == blocksize || size * 4 == blocksize || size * 8 == blocksize);
        const bool in_subset =
            std::find(kSubsetBlockSizes.begin(), kSubsetBlockSizes.end(), size) != kSubsetBlockSizes.end();
        EXPECT_TRUE(in_subset || !subset) << size;
      }
      // 192 has no half in the subset: a fixed-blocksize stream, numbered by frame.
      const StreamInfo& info = std::get<StreamInfo>(encoded.recorder.final_blocks.at(0).data);
      EXPECT_EQ(info.min_blocksize == info.max_blocksize, subset && blocksize == 192);
    }
  }
}

TEST(ExtraEffort, LevelZeroIsNoExtraEffortAndHighLevelsAreTheHighest) {
  const Channels signal = make_signal(test::SignalKind::music, 2, 16, 2 * 4608 + 10);
  for (const int level : {0, 3, 8}) {
    EncoderConfig config = preset(level);
    const Bytes plain = encode(signal, config).recorder.stream();
    config.extra_effort = 0;
    EXPECT_TRUE(encode(signal, config).recorder.stream() == plain) << "preset " << level;
  }
  EncoderConfig config = preset(5);
  config.extra_effort = kMaxExtraEffort;
  const Bytes highest = encode(signal, config).recorder.stream();
  config.extra_effort = 99;
  EXPECT_TRUE(encode(signal, config).recorder.stream() == highest);
  StreamEncoder encoder;
  EXPECT_TRUE(encoder.set_extra_effort(99));
  EXPECT_EQ(encoder.get_extra_effort(), 99u);
}

}  // namespace
}  // namespace velk::stream_encoder_test
