// Variable-blocksize streams as the extra effort levels write them, through the seekable
// layers: STREAMINFO rewritten with the frames' block sizes, seek points that name the frame
// holding their target, and seeks that land on exactly the right sample whatever the frame.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "encoder/encoder_layer_support.h"
#include "decoder/seekable_stream_support.h"

namespace velk {
namespace {

using encoder_layer_test::MemoryOutput;
using seekable_test::Harness;
using seekable_test::slice;
using stream_encoder_test::Bytes;
using stream_encoder_test::Channels;
using stream_encoder_test::EncoderConfig;

// Bursts in quiet noise, so that the encoder takes frames of every size it may.
Channels bursts(unsigned channels, std::size_t n) {
  Channels signal(channels, std::vector<std::int32_t>(n));
  std::mt19937 random(3);
  std::normal_distribution<double> quiet(0, 20), loud(0, 6000);
  for (unsigned c = 0; c < channels; ++c) {
    double y = 0;
    for (std::size_t i = 0; i < n; ++i) {
      y = 0.95 * y + ((i + 999 * c) % 7000 > 5200 ? loud(random) : quiet(random));
      signal[c][i] = static_cast<std::int32_t>(std::clamp(y, -32768.0, 32767.0));
    }
  }
  return signal;
}

struct Written {
  Bytes bytes;
  Channels signal;
  std::vector<std::uint64_t> targets;  // of the seek table template
  SeekTable table;                     // as the encoder filled it
};

Written write_stream(unsigned level, std::size_t samples) {
  Written w;
  w.signal = bursts(2, samples);
  EncoderConfig config = stream_encoder_test::preset(8);
  config.extra_effort = level;
  config.verify = true;
  for (std::uint64_t t = 0; t < samples + 5000; t += 3001) w.targets.push_back(t);
  StreamMetadata table = encoder_layer_test::seek_table_template(w.targets);
  MemoryOutput out;
  SeekableStreamEncoder encoder;
  encoder_layer_test::configure(encoder, config);
  StreamMetadata* blocks[] = {&table};
  EXPECT_TRUE(encoder.set_metadata(blocks));
  out.attach(encoder);
  EXPECT_EQ(encoder.init(), SeekableStreamEncoderState::OK);
  EXPECT_TRUE(encoder_layer_test::feed(encoder, w.signal, 4000));
  EXPECT_TRUE(encoder.finish()) << encoder.get_finish_state_string();
  w.bytes = out.bytes;
  w.table = encoder_layer_test::points_of(table);
  return w;
}

TEST(VariableBlocksizeStream, StreamInfoAndSeekTableDescribeTheFramesAsWritten) {
  const Written w = write_stream(3, 20 * 4608 + 1234);
  const auto decoded = stream_encoder_test::decode(w.bytes, 2);
  ASSERT_TRUE(decoded.ok && decoded.errors.empty());
  ASSERT_TRUE(decoded.samples == w.signal);
  const StreamInfo& info = *decoded.info;
  EXPECT_EQ(info.md5sum, stream_encoder_test::md5_of(w.signal, 16));
  EXPECT_EQ(info.total_samples, w.signal[0].size());

  // Every frame but the last is one of the block's halvings; STREAMINFO names the extremes.
  std::uint32_t smallest = UINT32_MAX, largest = 0;
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
    starts.push_back(decoded.frames[i].first_sample);
    if (i + 1 == decoded.frames.size()) break;
    smallest = std::min(smallest, decoded.frames[i].blocksize);
    largest = std::max(largest, decoded.frames[i].blocksize);
  }
  EXPECT_LT(smallest, largest);
  EXPECT_EQ(info.min_blocksize, smallest);
  EXPECT_EQ(info.max_blocksize, largest);

  // The offsets of the frames, from the first, by decoding the table's claims: each point is a
  // frame's start, with that frame's length, and holds its target (the last frame takes the
  // targets past the end).
  const auto* written_table = [&]() -> const SeekTable* {
    for (const StreamMetadata& block : decoded.blocks)
      if (block.type == MetadataType::SEEKTABLE) return &std::get<SeekTable>(block.data);
    return nullptr;
  }();
  ASSERT_NE(written_table, nullptr);
  EXPECT_EQ(written_table->points, w.table.points);
  const std::uint64_t total = info.total_samples;
  std::size_t checked = 0;
  for (const SeekPoint& point : w.table.points) {
    if (point.sample_number == kSeekPointPlaceholder) continue;
    const auto frame = std::find(starts.begin(), starts.end(), point.sample_number);
    ASSERT_NE(frame, starts.end()) << point.sample_number;
    const std::size_t index = static_cast<std::size_t>(frame - starts.begin());
    EXPECT_EQ(point.frame_samples, decoded.frames[index].blocksize);
    const bool holds_a_target = std::any_of(w.targets.begin(), w.targets.end(), [&](std::uint64_t t) {
      return t >= point.sample_number && (t < point.sample_number + point.frame_samples || index + 1 == starts.size());
    });
    EXPECT_TRUE(holds_a_target) << point.sample_number;
    ++checked;
  }
  // One point for each frame holding targets inside the audio.
  std::set<std::uint64_t> holders;
  for (const std::uint64_t t : w.targets)
    if (t < total) holders.insert(*std::prev(std::upper_bound(starts.begin(), starts.end(), t)));
  EXPECT_EQ(checked, holders.size());

  // The offsets: seeking by the table must land where the point says, which the seeks below
  // check by their results; here, that the frames sit where the table puts them.
  Harness harness(w.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  ASSERT_TRUE(harness.decoder.decode_metadata());
  std::uint64_t first_frame = 0;
  ASSERT_TRUE(harness.decoder.get_stream_position(first_frame));
  for (const SeekPoint& point : w.table.points) {
    if (point.sample_number == kSeekPointPlaceholder) continue;
    const std::size_t at = static_cast<std::size_t>(first_frame + point.stream_offset);
    ASSERT_LT(at + 1, w.bytes.size());
    EXPECT_EQ(w.bytes[at], 0xFF);
    EXPECT_EQ(w.bytes[at + 1], 0xF8);
  }
}

TEST(VariableBlocksizeStream, SeeksLandOnTheTargetInFramesOfEverySize) {
  for (const unsigned level : {2u, 6u}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Written w = write_stream(level, 12 * 4608 + 77);
    Harness harness(w.bytes);
    ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
    ASSERT_TRUE(harness.decoder.decode_metadata());
    ASSERT_TRUE(harness.decoder.decode_all());
    ASSERT_EQ(harness.joined(), w.signal);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> frames;  // first sample, end
    for (const auto& frame : harness.frames)
      frames.emplace_back(frame.first_sample, frame.first_sample + frame.blocksize);

    const std::uint64_t total = w.signal[0].size();
    std::vector<std::uint64_t> targets = {0, total - 1};
    for (const auto& [first, end] : frames) {
      targets.push_back(first);
      if (first > 0) targets.push_back(first - 1);
      targets.push_back((first + end) / 2);
    }
    std::mt19937_64 random(1);
    for (int i = 0; i < 100; ++i) targets.push_back(random() % total);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::uint64_t target = targets[i];
      SCOPED_TRACE("target " + std::to_string(target));
      harness.frames.clear();
      ASSERT_TRUE(harness.decoder.seek_to_sample(target)) << harness.decoder.get_state_string();
      ASSERT_EQ(harness.frames.size(), 1u);
      const auto holder = std::find_if(frames.begin(), frames.end(), [&](const auto& f) { return target < f.second; });
      ASSERT_NE(holder, frames.end());
      EXPECT_EQ(harness.frames[0].first_sample, target);
      EXPECT_EQ(harness.frames[0].blocksize, holder->second - target);
      EXPECT_EQ(harness.frames[0].samples, slice(w.signal, target, holder->second - target));
      if (i % 10 == 0) {
        ASSERT_TRUE(harness.decoder.decode_all());
        EXPECT_EQ(harness.joined(), slice(w.signal, target));
      }
    }
    EXPECT_TRUE(harness.errors.empty());
  }
}

}  // namespace
}  // namespace velk
