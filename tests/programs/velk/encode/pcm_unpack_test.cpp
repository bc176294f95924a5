/*
 * Checks that unpack_samples turns interleaved integer PCM bytes into one array of signed samples
 * per channel. One test compares hand-written bytes with known values, one sends signals through
 * pack_samples and back, and one makes sure that refused calls leave the output arrays as they
 * were. The first two go through the unpack helper, which derives the sample count from the bytes;
 * the last calls unpack_samples directly, so that it can pass counts and arrays that do not match
 * the format.
 */
#include "encode/pcm_unpack.h"

#include <gtest/gtest.h>

#include <limits>

#include "encode/pcm_input_support.h"

namespace velk::encode::test {
namespace {

using Channels = std::vector<std::vector<std::int32_t>>;

Channels unpack(const std::vector<std::uint8_t>& bytes, const PcmFormat& format) {
  const std::size_t count = bytes.size() / format.bytes_per_interleaved_sample();
  // The arrays start at 12345 so that a sample left unwritten shows up as a difference from the
  // expected values.
  Channels out(format.channels, std::vector<std::int32_t>(count, 12345));
  std::vector<std::int32_t*> pointers;
  for (auto& channel : out) pointers.push_back(channel.data());
  EXPECT_TRUE(unpack_samples(bytes, count, format, pointers));
  return out;
}

struct HandPacked {
  PcmFormat format;
  std::vector<std::uint8_t> bytes;
  Channels expected;
};

TEST(UnpackSamples, HandPackedBytes) {
  // The format fields are channels, bits, rate, big-endian and unsigned. In the signed
  // little-endian 24-bit case, 0x01 0x02 0x83 is 0x830201 = 8585729, and its set sign bit makes
  // that 8585729 - 16777216 = -8191487. Unsigned forms subtract half the range: 8-bit 0xFF gives
  // 255 - 128 = 127.
  const std::vector<HandPacked> cases = {
      {{1, 8, 8000, false, true}, {0x80, 0x00, 0xFF, 0x7F}, {{0, -128, 127, -1}}},
      {{1, 8, 8000, true, false}, {0x80, 0x00, 0xFF, 0x7F}, {{-128, 0, -1, 127}}},
      {{2, 16, 8000, false, false}, {0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, {{0x1234, -1}, {-32768, 32767}}},
      {{2, 16, 8000, true, false}, {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0xFF}, {{0x1234, -1}, {-32768, 32767}}},
      {{1, 16, 8000, false, true}, {0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF}, {{0, -32768, 32767}}},
      {{1, 16, 8000, true, true}, {0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF}, {{0, -32768, 32767}}},
      {{1, 24, 8000, false, false}, {0x01, 0x02, 0x83, 0xFF, 0xFF, 0x7F}, {{-8191487, 8388607}}},
      {{1, 24, 8000, true, false}, {0x83, 0x02, 0x01, 0x80, 0x00, 0x00}, {{-8191487, -8388608}}},
      {{1, 24, 8000, false, true}, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, {{0, -8388608, 8388607}}},
      {{1, 24, 8000, true, true}, {0x80, 0x00, 0x01, 0x7F, 0xFF, 0xFF}, {{1, -1}}},
      // Channel order within each sample.
      {{3, 8, 8000, false, false}, {1, 2, 3, 4, 5, 6}, {{1, 4}, {2, 5}, {3, 6}}},
  };
  for (const HandPacked& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format.bits_per_sample << " bits, big_endian " << c.format.big_endian
                                      << ", unsigned " << c.format.unsigned_samples);
    const std::vector<std::uint8_t> before = c.bytes;
    EXPECT_EQ(unpack(c.bytes, c.format), c.expected);
    EXPECT_EQ(c.bytes, before);
  }
}

// Every width, byte order and signedness over the extremes and a spread of values in between,
// in 1, 2 (which have loops of their own), 3 and 8 channels, against an independent packer.
TEST(UnpackSamples, RoundTripsEveryForm) {
  for (const unsigned channels : {1u, 2u, 3u, 8u})
    for (const unsigned bits : {8u, 16u, 24u}) {
      const std::int32_t low = -(std::int32_t{1} << (bits - 1));
      const std::int32_t high = (std::int32_t{1} << (bits - 1)) - 1;
      Channels signal(channels);
      for (unsigned c = 0; c < channels; ++c) {
        signal[c] = {low, high, 0, -1, 1, low + 1, high - 1};
        // The step grows with the channel number, so the channels differ and a mix-up between them
        // is noticed.
        for (std::int64_t v = low; v <= high; v += (high - std::int64_t{low}) / 97 + c) {
          signal[c].push_back(static_cast<std::int32_t>(v));
        }
        // Interleaving needs channels of one length. At 8 bits channel 0 steps by 2 and gathers 7
        // + 128 = 135 samples, cut to 120 here; at 16 bits it steps by 675 and its 7 + 98 = 105
        // samples are filled up to 120.
        signal[c].resize(120, static_cast<std::int32_t>(c));
      }
      for (const bool big_endian : {false, true}) {
        for (const bool unsigned_samples : {false, true}) {
          SCOPED_TRACE(::testing::Message() << channels << " channels, " << bits << " bits, big_endian " << big_endian
                                            << ", unsigned " << unsigned_samples);
          const PcmFormat format{channels, bits, 44100, big_endian, unsigned_samples};
          EXPECT_EQ(unpack(pack_samples(signal, bits, big_endian, unsigned_samples), format), signal);
        }
      }
    }
}

TEST(UnpackSamples, RefusesWhatItCannotDoAndWritesNothing) {
  const std::vector<std::uint8_t> bytes(24, 0x11);
  std::vector<std::int32_t> a(4, 7), b(4, 7);
  std::vector<std::int32_t*> two = {a.data(), b.data()};
  EXPECT_FALSE(unpack_samples(bytes, 4, {2, 32, 44100, false, false}, two));  // 32-bit
  EXPECT_FALSE(unpack_samples(bytes, 4, {2, 12, 44100, false, false}, two));  // 12-bit
  EXPECT_FALSE(unpack_samples(bytes, 4, {0, 16, 44100, false, false}, two));  // no channels
  // Three channels of 16 bits take 4 * 6 = 24 bytes, exactly what is there, so the missing third
  // array is the one reason to refuse.
  EXPECT_FALSE(unpack_samples(bytes, 4, {3, 16, 44100, false, false}, two));  // fewer arrays
  EXPECT_FALSE(unpack_samples(bytes, 5, {2, 24, 44100, false, false}, two));  // 30 bytes needed
  // One byte short of the 4 * 2 * 2 = 16 needed; the accepted call below has exactly 16.
  EXPECT_FALSE(unpack_samples(std::span(bytes).first(15), 4, {2, 16, 44100, false, false}, two));
  // Compared before the accepted call, which overwrites the sevens.
  EXPECT_EQ(a, std::vector<std::int32_t>(4, 7));
  EXPECT_EQ(b, std::vector<std::int32_t>(4, 7));
  EXPECT_TRUE(unpack_samples(std::span(bytes).first(16), 4, {2, 16, 44100, false, false}, two));
  EXPECT_EQ(a, std::vector<std::int32_t>(4, 0x1111));
}

}  // namespace
}  // namespace velk::encode::test
