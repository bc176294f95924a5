/*
 * Checks MD5 in two steps, first over raw bytes and then over audio samples. Fixed digests pin the
 * path from md5_init through md5_update to md5_final, which digest_of wraps into one call. That
 * call is then the yardstick for md5_accumulate, whose digest of channel arrays must equal the
 * digest of the same samples packed into bytes by a plain loop or written out by hand. The
 * contexts are local to each test, so no state passes between tests.
 */
#include "format/md5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk {
namespace {

// High half of the byte first, and two digits even for small values: 0x0c gives "0c", as in the
// lower-case digests compared with.
std::string hex(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  // The span borrows the characters, so the text must outlive its use.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Md5Digest digest_of(std::span<const std::uint8_t> bytes) {
  Md5Context context;
  md5_init(context);
  md5_update(context, bytes);
  return md5_final(context);
}

// Byte k is (31 k + 7) mod 256: no run of equal bytes that could hide a misplaced word.
std::vector<std::uint8_t> pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  // Starts 7, 38, 69; at k = 9 the sum 286 wraps to 30. As 31 is odd, the bytes repeat only after
  // 256 steps.
  for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(k * 31 + 7);
  return bytes;
}

TEST(Md5, PublishedTestSuite) {
  const struct {
    std::string_view message;
    std::string_view digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(digest_of(as_bytes(c.message))), c.digest) << '"' << c.message << '"';

  // A million bytes are exactly 15625 blocks of 64, so the padding falls in a block of its own.
  const std::string million(1000000, 'a');
  EXPECT_EQ(hex(digest_of(as_bytes(million))), "7707d6ae4e027c70eea2a935c2296f21");
}

// Lengths on both sides of the points where the padding needs one block or two.
TEST(Md5, LengthsAroundPaddingBoundaries) {
  // Padding adds at least 9 bytes: a marker byte and an 8-byte length. 55 + 9 = 64 still fits one
  // block, 56 spills into a second; 119 and 120 do the same one block later.
  const struct {
    std::size_t length;
    std::string_view digest;
  } cases[] = {
      {55, "c9e512626618c9980ef21a96597af94c"},   {56, "ecde7caa08e9f5657c863df107cac60a"},
      {57, "b17b1a018dd6a4d1edda8aca15f17846"},   {63, "2f0301069e1c40af7f6c8f843b1b13f2"},
      {64, "b6bf87c24b1bc334e2541387a92b981b"},   {65, "f168246f08b6134d66bd2a10343fa9f1"},
      {119, "d5dc3d8264de3aa24dee105910ee27fe"},  {120, "bcc139b3848923904860d1eefd6e5923"},
      {121, "10aac7fe9e1def45870b0aa1c3a2faf0"},  {127, "27670172396247fa5f68637f13f8933d"},
      {128, "3e85b70ffc8df5c735ecf2a8f14f1bee"},  {129, "e45ecac9930fe93de302f98ba673ba36"},
      {1000, "2b1e78d5765de9e10495a01412a1cf22"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(digest_of(pattern(c.length))), c.digest) << c.length << " bytes";
}

TEST(Md5, IncrementalUpdatesEqualOneShot) {
  const std::vector<std::uint8_t> bytes = pattern(1500);
  const Md5Digest whole = digest_of(bytes);
  // Every piece size up to two blocks and a bit, so every offset within a block is met.
  for (std::size_t piece = 1; piece <= 130; ++piece) {
    Md5Context context;
    md5_init(context);
    std::span<const std::uint8_t> rest(bytes);
    // Sizes cycle through piece, 0 and piece / 2 + 1: for 130 that is 130, 0, 66. Two rounds of
    // three take at least one byte, so the loop ends, and the minimum above keeps the last piece
    // within the data.
    for (std::size_t round = 0; !rest.empty(); ++round) {
      // Vary the sizes within one pass too, and give empty updates now and then.
      const std::size_t size = std::min(rest.size(), round % 3 == 0 ? piece : round % 3 == 1 ? 0 : piece / 2 + 1);
      md5_update(context, rest.first(size));
      rest = rest.subspan(size);
    }
    EXPECT_EQ(md5_final(context), whole) << "pieces of " << piece;
  }
}

TEST(Md5, FinalStartsTheContextOver) {
  Md5Context context;
  md5_init(context);
  const std::int32_t sample = 5;
  const std::int32_t* channels[] = {&sample};
  // Hashing a sample first gives the context both a packing buffer and pending bytes that a
  // restart has to drop.
  ASSERT_TRUE(md5_accumulate(context, channels, 1, 2));
  md5_final(context);
  // Zero capacity, not just zero size: the buffer's memory has to be given back.
  EXPECT_EQ(context.sample_bytes.capacity(), 0u);
  // No md5_init here on purpose. The digest matches that of "abc" alone only if nothing of the
  // earlier sample is left.
  md5_update(context, as_bytes("abc"));
  EXPECT_EQ(hex(md5_final(context)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, BytesPerSampleForWidths) {
  // Widths round up to whole bytes; the pairs 8 and 9, 16 and 17, 24 and 25 sit on either side of
  // each step.
  const unsigned expected[][2] = {{4, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}, {20, 3}, {24, 3}, {25, 4}, {32, 4}};
  for (const auto& [bits, bytes] : expected) EXPECT_EQ(md5_bytes_per_sample(bits), bytes) << bits << " bits";
}

// The reference form of the sample bytes: a plain loop, sample by sample, channel by channel.
std::vector<std::uint8_t> hand_packed(const std::vector<std::vector<std::int32_t>>& signal, std::size_t first,
                                      std::size_t samples, unsigned bytes_per_sample) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t s = first; s < first + samples; ++s) {
    for (const auto& channel : signal) {
      // Unsigned, so that shifting a negative sample brings in zeros and the low bytes come out in
      // two's complement: -1 at two bytes is FF FF.
      const auto value = static_cast<std::uint32_t>(channel[s]);
      for (unsigned k = 0; k < bytes_per_sample; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
  }
  return bytes;
}

// Values over the whole width and beyond it (only the low bytes count), with both extremes.
std::vector<std::vector<std::int32_t>> sample_values(unsigned channels, std::size_t samples,
                                                     unsigned bytes_per_sample) {
  std::vector<std::vector<std::int32_t>> signal(channels, std::vector<std::int32_t>(samples));
  // The seed differs for each pair of channel count and width used here and is otherwise fixed, so
  // a failure repeats with the same samples.
  std::uint64_t state = 0x9e3779b97f4a7c15u * (channels * 8 + bytes_per_sample);
  // 128 for one byte, giving extremes of -128 and 127. At four bytes it is 2^31, which needs the
  // 64-bit type.
  const std::int64_t half = std::int64_t{1} << (8 * bytes_per_sample - 1);
  for (unsigned c = 0; c < channels; ++c) {
    for (std::size_t s = 0; s < samples; ++s) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // The upper 32 bits as a signed number, whatever the sample width, so narrow widths get
      // values with high bits that must be ignored. Positions 0 and 4 of each five keep this
      // value.
      std::int64_t value = static_cast<std::int32_t>(state >> 32);
      if (s % 5 == 1) value = -half;
      if (s % 5 == 2) value = half - 1;
      // s = 3 gives -1, s = 8 gives 1 and s = 13 gives 0.
      if (s % 5 == 3) value = static_cast<std::int64_t>(s % 3) - 1;  // -1, 0, 1
      signal[c][s] = static_cast<std::int32_t>(value);
    }
  }
  return signal;
}

std::vector<const std::int32_t*> pointers(const std::vector<std::vector<std::int32_t>>& signal, std::size_t first) {
  std::vector<const std::int32_t*> result;
  // The pointers lead into the signal's own arrays and hold only while those live and are not
  // resized.
  for (const auto& channel : signal) result.push_back(channel.data() + first);
  return result;
}

TEST(Md5, AccumulateHashesInterleavedLittleEndianBytes) {
  for (unsigned bytes_per_sample = 1; bytes_per_sample <= 4; ++bytes_per_sample) {
    for (unsigned channels = 1; channels <= 8; ++channels) {
      for (const std::size_t samples : {1u, 3u, 1000u}) {
        SCOPED_TRACE(testing::Message() << bytes_per_sample << " bytes, " << channels << " channels, " << samples
                                        << " samples");
        const auto signal = sample_values(channels, samples, bytes_per_sample);
        Md5Context context;
        md5_init(context);
        ASSERT_TRUE(md5_accumulate(context, pointers(signal, 0), samples, bytes_per_sample));
        // The expected bytes come from the plain loop and not from md5_accumulate, so a packing
        // mistake there can't appear on both sides.
        EXPECT_EQ(md5_final(context), digest_of(hand_packed(signal, 0, samples, bytes_per_sample)));
      }
    }
  }
}

TEST(Md5, AccumulateInBlocksEqualsOneCall) {
  const std::size_t total = 5000;
  for (const unsigned channels : {1u, 2u, 3u, 8u}) {
    for (unsigned bytes_per_sample = 1; bytes_per_sample <= 4; ++bytes_per_sample) {
      const auto signal = sample_values(channels, total, bytes_per_sample);
      Md5Context whole;
      md5_init(whole);
      ASSERT_TRUE(md5_accumulate(whole, pointers(signal, 0), total, bytes_per_sample));
      // Both sides of this comparison use md5_accumulate, so it shows that splitting changes
      // nothing; that the bytes are right is the previous test's matter.
      const Md5Digest expected = md5_final(whole);

      // Blocks that grow and shrink, so the packing buffer is both reused and regrown.
      Md5Context blocks;
      md5_init(blocks);
      std::size_t done = 0;
      for (std::size_t size : {1u, 15u, 1152u, 7u, 4096u, 0u, 3u}) {
        // The first four sizes reach 1175, so 4096 is cut to the 3825 samples left. The calls
        // after that, the final one included, pass zero samples and must leave the digest as it
        // is.
        size = std::min(size, total - done);
        ASSERT_TRUE(md5_accumulate(blocks, pointers(signal, done), size, bytes_per_sample));
        done += size;
      }
      ASSERT_TRUE(md5_accumulate(blocks, pointers(signal, done), total - done, bytes_per_sample));
      EXPECT_EQ(md5_final(blocks), expected) << channels << " channels, " << bytes_per_sample << " bytes";
    }
  }
}

TEST(Md5, AccumulateKnownSampleBytes) {
  {  // stereo 16-bit (1, -1) is 01 00 FF FF
    const std::int32_t left = 1, right = -1;
    const std::int32_t* channels[] = {&left, &right};
    Md5Context context;
    md5_init(context);
    ASSERT_TRUE(md5_accumulate(context, channels, 1, md5_bytes_per_sample(16)));
    const std::uint8_t bytes[] = {0x01, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(md5_final(context), digest_of(bytes));
  }
  // 0x123456 needs 21 bits, yet its top byte is hashed whole at 20 bits: md5_accumulate is told
  // the byte count, 3 for both widths, and not the bit width.
  for (const unsigned bits : {24u, 20u}) {  // mono 0x123456 is 56 34 12 at 24 and at 20 bits
    const std::int32_t sample = 0x123456;
    const std::int32_t* channels[] = {&sample};
    Md5Context context;
    md5_init(context);
    ASSERT_TRUE(md5_accumulate(context, channels, 1, md5_bytes_per_sample(bits)));
    const std::uint8_t bytes[] = {0x56, 0x34, 0x12};
    EXPECT_EQ(md5_final(context), digest_of(bytes)) << bits << " bits";
  }
  {  // 8-bit samples are hashed signed: -1 is FF, -128 is 80
    const std::int32_t samples[] = {-1, -128, 127};
    const std::int32_t* channels[] = {samples};
    Md5Context context;
    md5_init(context);
    ASSERT_TRUE(md5_accumulate(context, channels, 3, 1));
    const std::uint8_t bytes[] = {0xFF, 0x80, 0x7F};
    EXPECT_EQ(md5_final(context), digest_of(bytes));
  }
}

TEST(Md5, AccumulateOfNothingAndBadWidths) {
  // One context takes all four calls and must still end at the digest of the empty message. So
  // neither zero samples or channels, which succeed, nor the refused widths 0 and 5 may add a
  // byte.
  Md5Context context;
  md5_init(context);
  const std::int32_t sample = 1;
  const std::int32_t* channels[] = {&sample};
  EXPECT_TRUE(md5_accumulate(context, channels, 0, 2));
  EXPECT_TRUE(md5_accumulate(context, {}, 1, 2));
  EXPECT_FALSE(md5_accumulate(context, channels, 1, 0));
  EXPECT_FALSE(md5_accumulate(context, channels, 1, 5));
  EXPECT_EQ(hex(md5_final(context)), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace velk
