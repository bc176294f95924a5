/*
 * Checks the CRC-8 and CRC-16 functions against known check values and their lookup tables, then
 * holds crc16 against a byte-wise reference. That reference is crc16_update: crc16 over a block
 * with a given seed has to equal feeding the same bytes one at a time from that seed. Lengths run
 * from zero to almost 70000 bytes, with varied offsets and seeds.
 */
#include "format/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace velk {
namespace {

// Returns a view, not a copy, so the text has to outlive it, as string literals do.
std::span<const std::uint8_t> ascii(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc, CheckValues) {
  EXPECT_EQ(crc8(ascii("123456789")), 0xF4);
  EXPECT_EQ(crc16(ascii("123456789")), 0xFEE8);
  EXPECT_EQ(crc8({}), 0);
  EXPECT_EQ(crc16({}), 0);
}

TEST(Crc, TablesStartWithTheCrcOfSingleBytes) {
  const std::vector<unsigned> crc8_prefix = {0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15};
  const std::vector<unsigned> crc16_prefix = {0x0000, 0x8005, 0x800F, 0x000A, 0x801B, 0x001E, 0x0014, 0x8011};
  // Entry 1 is the polynomial itself, 0x07 and 0x8005.
  for (std::size_t i = 0; i < crc8_prefix.size(); ++i) {
    EXPECT_EQ(kCrc8Table[i], crc8_prefix[i]) << i;
    EXPECT_EQ(kCrc16Table[i], crc16_prefix[i]) << i;
  }
  // Every entry is the CRC of the byte on its own.
  for (unsigned i = 0; i < 256; ++i) {
    const std::uint8_t byte = static_cast<std::uint8_t>(i);
    EXPECT_EQ(kCrc8Table[i], crc8({&byte, 1}));
    EXPECT_EQ(kCrc16Table[i], crc16({&byte, 1}));
  }
}

TEST(Crc, RunningCrc16ContinuesAcrossPieces) {
  const auto whole = ascii("123456789");
  std::uint16_t running = 0;
  // The value left after "1234" seeds the CRC of "56789", which must end at the check value of the
  // whole text.
  for (const std::uint8_t byte : whole.first(4)) running = crc16_update(byte, running);
  EXPECT_EQ(crc16(whole.subspan(4), running), 0xFEE8);
}

TEST(Crc, Crc16OfAnyLengthAndSeedEqualsTheByteByByteUpdate) {
  std::vector<std::uint8_t> bytes(200);
  // 167 is odd, so the values do not repeat within 256 steps. The cast wraps them: 2 * 167 + 13 =
  // 347 is stored as 91.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 167 + 13);
  for (const std::uint16_t seed : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x1234}}) {
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      std::uint16_t expected = seed;
      for (std::size_t i = 0; i < length; ++i) expected = crc16_update(bytes[i], expected);
      ASSERT_EQ(crc16({bytes.data(), length}, seed), expected) << "length " << length << " seed " << seed;
    }
  }
}

// Long inputs take the path that folds 16 bytes at a time: every length around its block size
// and its threshold, from every offset, and one large block, against the byte-by-byte update.
TEST(Crc, Crc16OfLongInputsEqualsTheByteByByteUpdate) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(16);
  std::vector<std::uint8_t> bytes(70000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const auto by_bytes = [&](std::size_t from, std::size_t length, std::uint16_t seed) {
    for (std::size_t i = from; i < from + length; ++i) seed = crc16_update(bytes[i], seed);
    return seed;
  };
  for (std::size_t from = 0; from < 16; ++from) {
    for (std::size_t length = 40; length <= 300; ++length) {
      const auto seed = static_cast<std::uint16_t>(random());
      ASSERT_EQ(crc16({bytes.data() + from, length}, seed), by_bytes(from, length, seed))
          << "from " << from << " length " << length;
    }
  }
  for (const std::uint16_t seed : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x8005}}) {
    // 69997 bytes are 4374 blocks of 16 with 13 bytes left over.
    EXPECT_EQ(crc16({bytes.data() + 3, bytes.size() - 3}, seed), by_bytes(3, bytes.size() - 3, seed));
  }
  // All ones and all zeros, where a wrong fold constant shows at once.
  const std::vector<std::uint8_t> ones(4096, 0xFF), zeros(4096, 0);
  // Zeros need a seed other than 0: a zero CRC fed zero bytes stays 0 and would hide an error.
  std::uint16_t expected_ones = 0, expected_zeros = 0x1234;
  for (const std::uint8_t b : ones) expected_ones = crc16_update(b, expected_ones);
  for (const std::uint8_t b : zeros) expected_zeros = crc16_update(b, expected_zeros);
  EXPECT_EQ(crc16(ones), expected_ones);
  EXPECT_EQ(crc16(zeros, 0x1234), expected_zeros);
}

}  // namespace
}  // namespace velk
