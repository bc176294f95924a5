// Packing decoded samples into output bytes, checked against the encoder's reader of the same
// layouts and against the byte forms of the containers.
#include "decode/sample_packing.h"

#include <gtest/gtest.h>

#include <vector>

#include "encode/pcm_unpack.h"

namespace velk::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The output is sized to the exact number of bytes the layout needs, so a packer that wanted more
// room would be refused here. `first` is an index into each channel, and the channels must hold at
// least first + samples values.
Bytes pack(const OutputFormat& format, const std::vector<std::vector<std::int32_t>>& channels, std::size_t first,
           std::size_t samples) {
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : channels) pointers.push_back(channel.data());
  Bytes out(samples * format.bytes_per_interleaved_sample());
  EXPECT_TRUE(pack_samples(format, pointers, first, samples, out));
  return out;
}

TEST(SamplePacking, ContainerByteForms) {
  // Unsigned 8-bit output adds 128: 0 becomes 0x80, -128 becomes 0x00 and -1 becomes 0x7F. AIFF
  // writes the two's complement bytes as they are.
  const std::vector<std::vector<std::int32_t>> eight = {{0, -128, 127, -1}};
  EXPECT_EQ(pack(make_output_format(Container::WAVE, 8, 1, 8000, false, false), eight, 0, 4),
            (Bytes{0x80, 0x00, 0xFF, 0x7F}));
  EXPECT_EQ(pack(make_output_format(Container::AIFF, 8, 1, 8000, false, false), eight, 0, 4),
            (Bytes{0x00, 0x80, 0x7F, 0xFF}));
  // 0x123456 has three different bytes and so shows their order; -2 shows that the sign fills the
  // upper bytes, as FF FF FE.
  const std::vector<std::vector<std::int32_t>> wide = {{0x123456}, {-2}};
  EXPECT_EQ(pack(make_output_format(Container::WAVE, 24, 2, 8000, false, false), wide, 0, 1),
            (Bytes{0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(pack(make_output_format(Container::AIFF, 24, 2, 8000, false, false), wide, 0, 1),
            (Bytes{0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFE}));
  // Unsigned 16-bit output adds 32768, so the two ends of the range become 0x0000 and 0xFFFF. Both
  // read the same in either byte order, so this case checks the sign alone.
  const std::vector<std::vector<std::int32_t>> sixteen = {{-32768, 32767}};
  EXPECT_EQ(pack(make_output_format(Container::RAW, 16, 1, 8000, true, true), sixteen, 0, 2),
            (Bytes{0x00, 0x00, 0xFF, 0xFF}));
}

TEST(SamplePacking, InterleavesFromTheFirstSampleAsked) {
  // The tens digit tells the channel and the units digit the sample, so starting at index 1 must
  // give 2, 12, 22 and then 3, 13, 23.
  const std::vector<std::vector<std::int32_t>> channels = {{1, 2, 3}, {11, 12, 13}, {21, 22, 23}};
  EXPECT_EQ(pack(make_output_format(Container::AIFF, 8, 3, 8000, false, false), channels, 1, 2),
            (Bytes{2, 12, 22, 3, 13, 23}));
  // Three bytes little-endian go out four at a time, each store overwritten by the next: the
  // last sample must not reach past the output.
  const std::vector<std::vector<std::int32_t>> wide = {{1, -2, 3}, {0x123456, 5, -1}, {7, 0x7FFFFF, 9}};
  // The output has 18 bytes and the last sample starts at offset 15, so a four-byte store there
  // would touch offset 18, one past the end.
  EXPECT_EQ(pack(make_output_format(Container::WAVE, 24, 3, 8000, false, false), wide, 1, 2),
            (Bytes{0xFE, 0xFF, 0xFF, 5, 0, 0, 0xFF, 0xFF, 0x7F, 3, 0, 0, 0xFF, 0xFF, 0xFF, 9, 0, 0}));
}

TEST(SamplePacking, WidthsBetweenWholeBytesAreLeftJustified) {
  // 20 bits move up by 4 within 3 bytes: 0x7FFFF becomes 0x7FFFF0, written low byte first as F0 FF
  // 7F.
  const std::vector<std::vector<std::int32_t>> twenty = {{0x7FFFF, -1}};
  EXPECT_EQ(pack(make_output_format(Container::WAVE, 20, 1, 8000, false, false), twenty, 0, 2),
            (Bytes{0xF0, 0xFF, 0x7F, 0xF0, 0xFF, 0xFF}));
  // -2048 times 16 is -32768, or 0x8000, and 1 becomes 0x0010, both written high byte first.
  const std::vector<std::vector<std::int32_t>> twelve = {{-2048, 1}};
  EXPECT_EQ(pack(make_output_format(Container::AIFF, 12, 1, 8000, false, false), twelve, 0, 2),
            (Bytes{0x80, 0x00, 0x00, 0x10}));
  // The shift comes before the step to unsigned: -8 becomes -128 and then 0x00, and 7 becomes 112
  // and then 240, or 0xF0.
  const std::vector<std::vector<std::int32_t>> four = {{-8, 7}};
  EXPECT_EQ(pack(make_output_format(Container::WAVE, 4, 1, 8000, false, false), four, 0, 2), (Bytes{0x00, 0xF0}));
}

TEST(SamplePacking, EveryLayoutReadsBackThroughTheInputUnpacker) {
  for (const unsigned bits : {4u, 7u, 8u, 12u, 16u, 20u, 24u}) {
    for (const bool big_endian : {false, true}) {
      for (const bool unsigned_samples : {false, true}) {
        const std::int32_t top = (1 << (bits - 1)) - 1;
        // The second channel runs from the top down with other values between, so swapped channels
        // or a wrong sign cannot read back as equal.
        const std::vector<std::vector<std::int32_t>> channels = {{-top - 1, -1, 0, 1, top}, {top, 5, -7, 0, -top - 1}};
        const OutputFormat format = make_output_format(Container::RAW, bits, 2, 8000, big_endian, unsigned_samples);
        const Bytes bytes = pack(format, channels, 0, 5);
        std::vector<std::vector<std::int32_t>> back(2, std::vector<std::int32_t>(5));
        std::int32_t* dest[2] = {back[0].data(), back[1].data()};
        const unsigned container = format.container_bits();
        // The reader is told the width of the container and how much of it is padding: 20-bit
        // samples lie in 24 bits with 4 of padding, and whole-byte widths have 0.
        const encode::PcmFormat input{2, container, 8000, big_endian, unsigned_samples, container - bits};
        ASSERT_TRUE(encode::unpack_samples(bytes, 5, input, dest));
        // The unpacker returns values of container width, still shifted up, so the padding has to
        // be dropped before they can equal the originals.
        ASSERT_TRUE(encode::drop_padding_bits(dest, 2, 5, input.padding_bits));
        EXPECT_EQ(back, channels) << bits << " " << big_endian << " " << unsigned_samples;
      }
    }
  }
}

TEST(SamplePacking, RefusesWhatDoesNotFit) {
  const std::vector<std::int32_t> samples(16);
  const std::int32_t* two[2] = {samples.data(), samples.data()};
  // One byte less than the 64 that 16 stereo samples of 16 bits need. 15 samples take 60, which
  // leaves the last three bytes to show a write past the end.
  Bytes out(63, 0xEE);
  const OutputFormat stereo = make_output_format(Container::WAVE, 16, 2, 8000, false, false);
  EXPECT_FALSE(pack_samples(stereo, two, 0, 16, out));  // needs 64 bytes
  EXPECT_TRUE(pack_samples(stereo, two, 0, 15, out));
  // One channel pointer for a two-channel layout is refused; the next two calls try a width of 32
  // and of 3 bits, just outside the 4 to 24 read back above by some margin or by one.
  EXPECT_FALSE(pack_samples(stereo, std::span(two, 1), 0, 1, out));
  EXPECT_FALSE(pack_samples(make_output_format(Container::WAVE, 32, 2, 8000, false, false), two, 0, 1, out));
  EXPECT_FALSE(pack_samples(make_output_format(Container::WAVE, 3, 2, 8000, false, false), two, 0, 1, out));
  EXPECT_EQ(out[62], 0xEE);
}

}  // namespace
}  // namespace velk::decode
