// Damaged streams: truncation at every byte, flipped bits, garbage before the marker, ID3v2
// tags. Each decodes what is intact, reports the rest and never reads or writes out of bounds
// (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <string>

#include "decoder/decode_harness.h"
#include "support/stream_builder.h"

namespace velk {
namespace {

using test::Bytes;
using test::decode;
using test::DecodeOptions;
using test::FrameSpec;
using test::Signal;
using test::StreamBuilder;

constexpr std::uint32_t kBlock = 48;

struct Reference {
  Bytes bytes;
  std::vector<std::vector<Signal>> frames;  // the samples of each frame
  std::vector<std::size_t> frame_ends;      // byte offset just past each frame
  std::size_t metadata_end = 0;
};

// STREAMINFO, SEEKTABLE, VORBIS_COMMENT, then four small stereo frames of every kind.
const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    StreamBuilder stream;
    stream.marker().stream_info(test::stream_info_for(kBlock, 2, 16, 44100, 4 * kBlock), false);
    stream.seek_table({{0, 0, kBlock}, kPlaceholderSeekPoint}, false);
    stream.vorbis_comment("v", {"A=b"}, true);
    r.metadata_end = stream.bytes().size();
    const std::vector<std::vector<test::SubframeSpec>> kinds = {
        {test::lpc_subframe({3000, -1100}, 13, 11, 1), test::fixed_subframe(2, 2)},
        {test::fixed_subframe(1, 0, 2), test::verbatim_subframe(2)},
        {test::constant_subframe(), test::fixed_subframe(3, 1)},
        {test::verbatim_subframe(), test::lpc_subframe({1900, -900, 30}, 12, 10, 0)},
    };
    const ChannelAssignment assignments[] = {ChannelAssignment::MID_SIDE, ChannelAssignment::LEFT_SIDE,
                                             ChannelAssignment::INDEPENDENT, ChannelAssignment::RIGHT_SIDE};
    for (unsigned f = 0; f < 4; ++f) {
      FrameSpec frame;
      frame.number = f;
      frame.assignment = assignments[f];
      frame.subframes = kinds[f];
      const unsigned zero_bits = f == 1 ? 2 : 0;
      frame.samples = {test::test_signal(kBlock, 16, 10 * f + 1, zero_bits),
                       test::test_signal(kBlock, 16, 10 * f + 2, zero_bits)};
      if (f == 2) frame.samples[0].assign(kBlock, -1234);
      stream.frame(frame);
      r.frames.push_back(frame.samples);
      r.frame_ends.push_back(stream.bytes().size());
    }
    r.bytes = stream.bytes();
    return r;
  }();
  return ref;
}

TEST(DamagedStreams, ReferenceDecodesInAnyChunking) {
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
    DecodeOptions options;
    options.chunk = chunk;
    const auto run = decode(reference().bytes, options);
    EXPECT_TRUE(run.result) << chunk;
    EXPECT_TRUE(run.errors.empty()) << chunk;
    ASSERT_EQ(run.frames.size(), 4u) << chunk;
    for (unsigned f = 0; f < 4; ++f) EXPECT_EQ(run.frames[f].channels, reference().frames[f]) << chunk;
  }
}

TEST(DamagedStreams, TruncatedAtEveryByteDeliversTheCompleteFrames) {
  const Reference& ref = reference();
  for (std::size_t length = 0; length < ref.bytes.size(); ++length) {
    const Bytes prefix(ref.bytes.begin(), ref.bytes.begin() + std::ptrdiff_t(length));
    DecodeOptions options;
    options.chunk = 5;
    const auto run = decode(prefix, options);
    EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM) << length;
    if (length < ref.metadata_end) {
      EXPECT_FALSE(run.result) << length;
    }
    if (std::count(ref.frame_ends.begin(), ref.frame_ends.end(), length) > 0) {
      EXPECT_TRUE(run.result) << length;
    }
    const auto complete = static_cast<std::size_t>(
        std::count_if(ref.frame_ends.begin(), ref.frame_ends.end(), [&](std::size_t end) { return end <= length; }));
    ASSERT_EQ(run.frames.size(), complete) << length;
    for (std::size_t f = 0; f < complete; ++f) EXPECT_EQ(run.frames[f].channels, ref.frames[f]) << length;
  }
}

bool all_zero(const std::vector<Signal>& channels) {
  for (const Signal& channel : channels)
    if (std::any_of(channel.begin(), channel.end(), [](std::int32_t v) { return v != 0; })) return false;
  return true;
}

TEST(DamagedStreams, FlippedBitsInFramesAreCaughtAndSkipped) {
  const Reference& ref = reference();
  for (std::size_t bit = 8 * ref.metadata_end; bit < 8 * ref.bytes.size(); ++bit) {
    Bytes damaged = ref.bytes;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    const auto run = decode(damaged);
    ASSERT_NE(run.state, StreamDecoderState::MEMORY_ALLOCATION_ERROR) << bit;
    std::size_t intact = 0;
    for (const auto& frame : run.frames) {
      const bool original = std::find(ref.frames.begin(), ref.frames.end(), frame.channels) != ref.frames.end();
      if (original) {
        ++intact;
        continue;
      }
      // Anything else must be a frame whose footer did not match, delivered as silence.
      EXPECT_TRUE(all_zero(frame.channels)) << bit;
      EXPECT_GE(run.count(StreamDecoderErrorStatus::FRAME_CRC_MISMATCH), 1u) << bit;
    }
    // A reserved code under a good header stops decoding, as the format says; anything else is
    // reported, spoils its own frame and at most the one it swallows.
    if (run.state == StreamDecoderState::UNPARSEABLE_STREAM) continue;
    EXPECT_TRUE(!run.errors.empty() || !run.result) << bit;  // or the frame ran into the end
    EXPECT_GE(intact, 2u) << bit;
  }
}

TEST(DamagedStreams, FlippedBitsInMetadataNeverEscapeTheBuffers) {
  const Reference& ref = reference();
  for (std::size_t bit = 0; bit < 8 * ref.metadata_end; ++bit) {
    Bytes damaged = ref.bytes;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    DecodeOptions options;
    options.configure = [](StreamDecoder& d) { EXPECT_TRUE(d.respond_to_all()); };
    const auto run = decode(damaged, options);
    // Whatever the damage did, the decoder ended in a defined state.
    EXPECT_TRUE(run.state == StreamDecoderState::END_OF_STREAM || run.state == StreamDecoderState::UNPARSEABLE_STREAM)
        << bit << " " << StreamDecoderStateString[unsigned(run.state)];
    EXPECT_LE(run.frames.size(), 4u) << bit;
  }
}

TEST(DamagedStreams, GarbageBeforeTheMarkerIsOneMissingMarker) {
  Bytes garbage;
  for (unsigned i = 0; i < 300; ++i) garbage.push_back(static_cast<std::uint8_t>(0x80 + (i * 7) % 0x70));
  Bytes stream = garbage;
  stream.insert(stream.end(), reference().bytes.begin(), reference().bytes.end());
  const auto run = decode(stream);
  EXPECT_TRUE(run.result);
  // Told apart from a sync lost between frames: the input does not begin as a stream.
  EXPECT_EQ(run.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::NO_STREAM_MARKER});
  EXPECT_EQ(run.frames.size(), 4u);

  // Garbage after a partly matched marker is reported again.
  const std::string partial = "xxvElyy";
  Bytes twice(partial.begin(), partial.end());
  twice.insert(twice.end(), reference().bytes.begin(), reference().bytes.end());
  EXPECT_EQ(decode(twice).count(StreamDecoderErrorStatus::NO_STREAM_MARKER), 2u);
  EXPECT_EQ(decode(twice).count(StreamDecoderErrorStatus::LOST_SYNC), 0u);

  // Input that ends where the marker belongs lacks it too, once however it ended.
  for (const char* text : {"", "vEl", "no stream here", "ID"}) {
    const std::string input(text);
    const auto lacking = decode(Bytes(input.begin(), input.end()));
    EXPECT_FALSE(lacking.result) << input;
    EXPECT_EQ(lacking.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::NO_STREAM_MARKER})
        << input;
  }
}

TEST(DamagedStreams, GarbageThatBeginsAMarkerOrTagDoesNotHideTheStream) {
  // Bytes of every value, among them the letters of the marker and of "ID3" out of order.
  Bytes garbage;
  for (unsigned i = 0; i < 600; ++i) garbage.push_back(static_cast<std::uint8_t>((i * 89 + 3) % 256));
  const std::string scattered = "I..D..3";
  garbage.insert(garbage.end(), scattered.begin(), scattered.end());
  for (const std::string tail : {"", "v", "vE", "vEl", "\xFF", "\xFF\xFF", "\xFFv", "ID", "I"}) {
    Bytes stream = garbage;
    stream.insert(stream.end(), tail.begin(), tail.end());
    stream.insert(stream.end(), reference().bytes.begin(), reference().bytes.end());
    const auto run = decode(stream);
    EXPECT_TRUE(run.result) << tail;
    EXPECT_GE(run.count(StreamDecoderErrorStatus::NO_STREAM_MARKER), 1u) << tail;
    EXPECT_EQ(run.metadata.size(), 1u) << tail;
    EXPECT_EQ(run.frames.size(), 4u) << tail;
  }
}

Bytes id3v2_tag(std::uint32_t size) {
  const Bytes header = {'I', 'D', '3', 4, 0, 0};
  Bytes tag(header);
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
  // Contents that would look like a marker, a sync and a tag if they were searched.
  for (std::uint32_t i = 0; i < size; ++i) tag.push_back("vElK\xFF\xF8ID3"[i % 9]);
  return tag;
}

TEST(DamagedStreams, LeadingId3v2TagIsSkipped) {
  for (const std::uint32_t size : {0u, 10u, 1000u, 300000u}) {
    Bytes stream = id3v2_tag(size);
    stream.insert(stream.end(), reference().bytes.begin(), reference().bytes.end());
    const auto run = decode(stream);
    EXPECT_TRUE(run.result) << size;
    EXPECT_TRUE(run.errors.empty()) << size;
    EXPECT_EQ(run.frames.size(), 4u) << size;
  }
  // A tag that claims more than there is ends the stream cleanly.
  Bytes cut = id3v2_tag(1000);
  cut.resize(500);
  const auto run = decode(cut);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM);
}

TEST(DamagedStreams, GarbageBetweenFramesIsOneLostSyncPerGap) {
  const Reference& ref = reference();
  Bytes stream(ref.bytes.begin(), ref.bytes.begin() + std::ptrdiff_t(ref.frame_ends[1]));
  stream.insert(stream.end(), {0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x34});
  stream.insert(stream.end(), ref.bytes.begin() + std::ptrdiff_t(ref.frame_ends[1]), ref.bytes.end());
  const auto run = decode(stream);
  EXPECT_EQ(run.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::LOST_SYNC});
  ASSERT_EQ(run.frames.size(), 4u);
  EXPECT_EQ(run.frames[3].channels, ref.frames[3]);
}

}  // namespace
}  // namespace velk
