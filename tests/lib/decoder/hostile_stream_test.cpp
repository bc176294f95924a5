// Streams crafted to contradict themselves: impossible subframe parameters are lost sync (the
// subframe reader stops before it copies or restores anything), metadata lengths and counts
// that do not fit their block are unparseable, and lengths that claim more than the stream holds
// cost no more memory than the bytes that actually arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "decoder/decode_harness.h"
#include "support/stream_builder.h"

// The largest single allocation since the last reset, for the tests on claimed lengths.
namespace {
std::atomic<std::size_t> largest_allocation{0};
}  // namespace

// Kept out of line, so that the compiler does not pair them with malloc and free at call sites.
[[gnu::noinline]] void* operator new(std::size_t size) {
  std::size_t seen = largest_allocation.load();
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* pointer) noexcept { std::free(pointer); }
[[gnu::noinline]] void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }

namespace velk {
namespace {

using test::Bytes;
using test::decode;
using test::DecodeOptions;
using test::FrameSpec;
using test::StreamBuilder;

// ---- subframes ----

struct BadSubframe {
  const char* name;
  std::uint32_t blocksize;
  std::function<void(BitBuffer&)> write;  // the bits after the frame header
};

void put(BitBuffer& out, std::uint32_t value, unsigned bits) { ASSERT_TRUE(out.write_bits(value, bits)); }

// A frame with the given subframe bits, then a good frame that must still decode.
test::DecodeRun decode_after(const BadSubframe& bad, unsigned bits_per_sample = 16, unsigned channels = 1,
                             ChannelAssignment assignment = ChannelAssignment::INDEPENDENT) {
  StreamBuilder stream;
  StreamInfo info = test::stream_info_for(bad.blocksize, channels, bits_per_sample, 44100, 0);
  info.max_blocksize = 4096;  // sizes vary: every frame carries its own
  stream.marker().stream_info(info, true);
  FrameSpec frame;
  frame.samples.assign(channels, test::Signal(bad.blocksize, 0));
  frame.bits_per_sample = bits_per_sample;
  frame.sample_size_code = 0;
  frame.assignment = assignment;
  frame.sample_number = true;
  frame.blocksize_code = bad.blocksize <= 256 ? 6 : 7;
  frame.custom_subframes = bad.write;
  stream.frame(frame);
  FrameSpec good;
  good.samples.assign(channels, test::ramp(64, 100));
  good.subframes.assign(channels, test::verbatim_subframe());
  good.bits_per_sample = bits_per_sample;
  good.sample_size_code = 0;
  good.sample_number = true;
  good.blocksize_code = 6;
  good.number = bad.blocksize;
  stream.frame(good);
  return decode(stream.bytes());
}

TEST(HostileSubframes, ImpossibleParametersAreLostSync) {
  const std::vector<BadSubframe> cases = {
      {"wasted bits as wide as the sample", 64,
       [](BitBuffer& out) {
         put(out, 0x03, 8);                 // VERBATIM with wasted bits
         ASSERT_TRUE(out.write_unary(15));  // 16 wasted bits of 16
       }},
      {"wasted bits beyond the sample", 64,
       [](BitBuffer& out) {
         put(out, 0x01, 8);
         ASSERT_TRUE(out.write_unary(200));
       }},
      {"negative LPC shift", 64,
       [](BitBuffer& out) {
         put(out, 0x40 | (1 << 1), 8);  // LPC order 2
         put(out, 5, 16);
         put(out, 6, 16);
         put(out, 11, 4);  // precision 12
         ASSERT_TRUE(out.write_signed_bits(-1, 5));
         put(out, 0, 24);
       }},
      {"LPC precision code 15", 64,
       [](BitBuffer& out) {
         put(out, 0x40, 8);
         put(out, 5, 16);
         put(out, 15, 4);
       }},
      {"FIXED order 4 in a block of 3", 3,
       [](BitBuffer& out) {
         put(out, 0x10 | (4 << 1), 8);
         for (int i = 0; i < 4; ++i) put(out, 0x7FFF, 16);
         put(out, 0, 6);
       }},
      {"LPC order 32 in a block of 8", 8,
       [](BitBuffer& out) {
         put(out, 0x40 | (31 << 1), 8);
         for (int i = 0; i < 32; ++i) put(out, 0x1234, 16);
       }},
      {"partitions shorter than the order", 16,
       [](BitBuffer& out) {
         put(out, 0x10 | (4 << 1), 8);
         for (int i = 0; i < 4; ++i) put(out, 1, 16);
         put(out, 0, 2);
         put(out, 3, 4);  // 16 >> 3 = 2 samples per partition, order 4
         put(out, 0, 16);
       }},
      {"partitions that do not tile the block", 100,
       [](BitBuffer& out) {
         put(out, 0x10 | (1 << 1), 8);
         put(out, 1, 16);
         put(out, 0, 2);
         put(out, 3, 4);  // 8 partitions of 12 leave 4 samples without residual
         put(out, 0, 16);
       }},
      {"partitions of no samples", 1,
       [](BitBuffer& out) {
         put(out, 0x10, 8);  // FIXED order 0
         put(out, 0, 2);
         put(out, 15, 4);  // 32768 partitions of 1 >> 15 = 0 samples
         put(out, 0, 16);
       }},
      {"type byte with the top bit set", 64, [](BitBuffer& out) { put(out, 0x82, 8); }},
  };
  for (const auto& c : cases) {
    const auto run = decode_after(c);
    EXPECT_TRUE(run.result) << c.name;
    EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM) << c.name;
    ASSERT_FALSE(run.errors.empty()) << c.name;
    EXPECT_EQ(run.errors.front(), StreamDecoderErrorStatus::LOST_SYNC) << c.name;
    ASSERT_EQ(run.frames.size(), 1u) << c.name;  // only the good frame after it
    EXPECT_EQ(run.frames[0].channels[0], test::ramp(64, 100)) << c.name;
  }
}

TEST(HostileSubframes, SideChannelOf32BitAudioIsLostSyncUnlessWastedBitsNarrowIt) {
  const BadSubframe wide = {"33-bit side channel", 64, [](BitBuffer& out) {
                              put(out, 0x02, 8);  // channel 0 VERBATIM, 32 bits
                              for (int i = 0; i < 64; ++i) put(out, 0x80000000u, 32);
                              put(out, 0x02, 8);  // the side channel would need 33
                            }};
  // 32 wasted bits would leave one bit of the 33, but shift it out of the 32-bit sample.
  const BadSubframe shifted_out = {"32 wasted bits", 64, [](BitBuffer& out) {
                                     put(out, 0x00, 8);  // channel 0 CONSTANT
                                     put(out, 7, 32);
                                     put(out, 0x01, 8);  // the side channel, CONSTANT with wasted bits
                                     ASSERT_TRUE(out.write_unary(31));
                                     put(out, 1, 1);
                                   }};
  for (const BadSubframe& bad : {wide, shifted_out}) {
    const auto run = decode_after(bad, 32, 2, ChannelAssignment::LEFT_SIDE);
    ASSERT_FALSE(run.errors.empty()) << bad.name;
    EXPECT_EQ(run.errors.front(), StreamDecoderErrorStatus::LOST_SYNC) << bad.name;
    EXPECT_EQ(run.frames.size(), 1u) << bad.name;
  }

  // Full-range 32-bit stereo whose side channel has a wasted bit fits 32 bits and decodes.
  FrameSpec frame;
  frame.bits_per_sample = 32;
  frame.sample_size_code = 0;
  frame.assignment = ChannelAssignment::LEFT_SIDE;
  frame.samples = {test::test_signal(256, 32, 1, 1), test::test_signal(256, 32, 2, 1)};
  frame.samples[0][0] = std::numeric_limits<std::int32_t>::max() - 1;
  frame.samples[1][0] = std::numeric_limits<std::int32_t>::min();
  frame.subframes = {test::verbatim_subframe(), test::verbatim_subframe(1)};
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(256, 2, 32, 44100, 256), true).frame(frame);
  const auto wide_run = decode(stream.bytes());
  EXPECT_TRUE(wide_run.errors.empty());
  ASSERT_EQ(wide_run.frames.size(), 1u);
  EXPECT_EQ(wide_run.frames[0].channels, frame.samples);
}

TEST(HostileSubframes, ReservedCodesAreUnparseable) {
  const std::vector<BadSubframe> cases = {
      {"type 0x04", 64, [](BitBuffer& out) { put(out, 0x04, 8); }},
      {"FIXED order 5", 64, [](BitBuffer& out) { put(out, 0x10 | (5 << 1), 8); }},
      {"type 0x3E", 64, [](BitBuffer& out) { put(out, 0x3E, 8); }},
      {"coding method 1", 64,
       [](BitBuffer& out) {
         put(out, 0x10, 8);
         put(out, 1, 2);
       }},
  };
  for (const auto& c : cases) {
    const auto run = decode_after(c);
    EXPECT_FALSE(run.result) << c.name;
    EXPECT_EQ(run.state, StreamDecoderState::UNPARSEABLE_STREAM) << c.name;
    EXPECT_TRUE(run.frames.empty()) << c.name;
  }
}

// ---- metadata ----

Bytes le32(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(HostileMetadata, LengthsAndCountsThatDoNotFitTheBlockAreUnparseable) {
  struct Case {
    const char* name;
    std::uint32_t type;
    Bytes contents;
  };
  Bytes cue(396, 0);
  Bytes cue_many_tracks = cue;
  cue_many_tracks.back() = 255;  // 255 tracks in a block with room for 1
  cue_many_tracks.resize(396 + 36, 0);
  Bytes cue_many_indices = cue;
  cue_many_indices.back() = 1;
  Bytes track(36, 0);
  track.back() = 200;  // 200 index points, room for none
  cue_many_indices.insert(cue_many_indices.end(), track.begin(), track.end());
  const std::vector<Case> cases = {
      {"STREAMINFO of 20 bytes", 0, Bytes(20, 0)},
      {"APPLICATION of 2 bytes", 2, Bytes{'a', 'b'}},
      {"vendor longer than the block", 4, concat({le32(1000), Bytes(16, 'x')})},
      {"no room for the comment count", 4, concat({le32(2), Bytes{'v', 'v'}})},
      {"comment count beyond the block", 4, concat({le32(0), le32(0xFFFFFFFF), Bytes(8, 0)})},
      {"comment longer than the block", 4, concat({le32(0), le32(1), le32(0x7FFFFFFF), Bytes(8, 0)})},
      {"CUESHEET shorter than its header", 5, Bytes(100, 0)},
      {"more tracks than the block holds", 5, cue_many_tracks},
      {"more index points than the block holds", 5, cue_many_indices},
  };
  for (const auto& c : cases) {
    StreamBuilder stream;
    stream.marker();
    if (c.type != 0) stream.stream_info(test::stream_info_for(4096, 2, 16, 44100, 0), false);
    stream.block(c.type, false, c.contents).block(1, true, Bytes(10, 0));
    DecodeOptions options;
    options.configure = [](StreamDecoder& d) { EXPECT_TRUE(d.respond_to_all()); };
    const auto run = decode(stream.bytes(), options);
    EXPECT_FALSE(run.result) << c.name;
    EXPECT_EQ(run.state, StreamDecoderState::UNPARSEABLE_STREAM) << c.name;
  }
}

TEST(HostileMetadata, UndeliveredBlocksAreSkippedByTheirLengthAlone) {
  // The same broken VORBIS_COMMENT does no harm when it is not asked for.
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(4096, 2, 16, 44100, 0), false);
  stream.block(4, true, concat({le32(0), le32(0xFFFFFFFF), Bytes(8, 0)}));
  const auto run = decode(stream.bytes());
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM);
}

TEST(HostileMetadata, ClaimedLengthsCostOnlyWhatArrives) {
  constexpr std::uint32_t kClaimed = kMaxMetadataLength;
  struct Case {
    const char* name;
    std::uint32_t type;
    Bytes contents;  // what is actually there of the claimed length
  };
  const std::vector<Case> cases = {
      {"APPLICATION", 2, Bytes(100, 'a')},
      {"unknown type", 77, Bytes(100, 'u')},
      {"SEEKTABLE", 3, Bytes(180, 0)},
      {"vendor string", 4, concat({le32(kClaimed - 8), Bytes(50, 'v')})},
      {"comment count", 4, concat({le32(0), le32((kClaimed - 8) / 4), Bytes(64, 0)})},
  };
  for (const auto& c : cases) {
    StreamBuilder stream;
    stream.marker().stream_info(test::stream_info_for(4096, 2, 16, 44100, 0), false);
    stream.block_with_length(c.type, true, kClaimed, c.contents);
    DecodeOptions options;
    options.configure = [](StreamDecoder& d) { EXPECT_TRUE(d.respond_to_all()); };
    const Bytes bytes = stream.bytes();
    largest_allocation = 0;
    const auto run = decode(bytes, options);
    const std::size_t largest = largest_allocation;
    EXPECT_FALSE(run.result) << c.name;
    EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM) << c.name;
    // The bit buffer's own storage is the largest thing a decoder needs here.
    EXPECT_LE(largest, std::size_t{1} << 17) << c.name;
  }
}

}  // namespace
}  // namespace velk
