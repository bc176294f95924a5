#include "format/crc.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELK_CARRYLESS_CRC16 1
#endif

namespace velk {

namespace {

// Slicing tables: kCrc16Slices[k][x] is the CRC-16 of byte x followed by k zero bytes, so
// sixteen bytes fold with sixteen independent lookups instead of a chain of sixteen (8 KiB of
// tables, which stay in the first-level cache).
constexpr std::size_t kSlices = 16;
constexpr std::array<std::array<std::uint16_t, 256>, kSlices> make_crc16_slices() {
  std::array<std::array<std::uint16_t, 256>, kSlices> slices{};
  slices[0] = kCrc16Table;
  for (std::size_t k = 1; k < kSlices; ++k) {
    for (unsigned x = 0; x < 256; ++x) slices[k][x] = crc16_update(0, slices[k - 1][x]);
  }
  return slices;
}
constexpr auto kCrc16Slices = make_crc16_slices();

}  // namespace

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = kCrc8Table[crc ^ byte];
  return crc;
}

namespace {

#if defined(VELK_CARRYLESS_CRC16)
// x^n modulo the CRC-16 polynomial x^16 + x^15 + x^2 + 1, as the 16 low bits of a number.
constexpr std::uint32_t x_power_mod(unsigned n) {
  std::uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000u) r ^= 0x18005u;
  }
  return r;
}

// The bytes as a polynomial, 16 bytes to a 128-bit register, the first byte's first bit the
// highest term. A block d blocks ahead folds in as A * x^(128 d) + B, taken modulo the
// polynomial by multiplying A's two halves with x^(128 d + 64) and x^(128 d) reduced. Four
// registers take every fourth block, so that four multiplications are under way at once, and
// then fold into one; what is left after the last block is a 128-bit remainder with the same
// CRC as all the blocks, which the tables finish. Returns the CRC of the whole blocks of
// `bytes` and sets `done` to their length.
__attribute__((target("ssse3"))) inline __m128i load_reversed(const std::uint8_t* at) {
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), reverse);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i fold_into(__m128i a, __m128i constants, __m128i b) {
  const __m128i high = _mm_clmulepi64_si128(a, constants, 0x11);
  const __m128i low = _mm_clmulepi64_si128(a, constants, 0x00);
  return _mm_xor_si128(high, _mm_xor_si128(low, b));
}

__attribute__((target("pclmul,ssse3"))) std::uint16_t crc16_blocks(const std::uint8_t* p, std::size_t n,
                                                                   std::uint16_t crc, std::size_t& done) {
  constexpr long long kOneHigh = x_power_mod(128 + 64), kOneLow = x_power_mod(128);
  constexpr long long kFourHigh = x_power_mod(4 * 128 + 64), kFourLow = x_power_mod(4 * 128);
  const __m128i one_ahead = _mm_set_epi64x(kOneHigh, kOneLow);
  // The running value goes into the first two bytes: the CRC of I followed by the message is
  // that of the message with I added to its first 16 bits.
  __m128i acc = _mm_xor_si128(load_reversed(p), _mm_slli_si128(_mm_cvtsi32_si128(crc), 14));
  std::size_t at = 16;
  if (n >= 128) {
    const __m128i four_ahead = _mm_set_epi64x(kFourHigh, kFourLow);
    __m128i lanes[4] = {acc, load_reversed(p + 16), load_reversed(p + 32), load_reversed(p + 48)};
    for (at = 64; at + 64 <= n; at += 64) {
      for (unsigned k = 0; k < 4; ++k) lanes[k] = fold_into(lanes[k], four_ahead, load_reversed(p + at + 16 * k));
    }
    acc = lanes[0];
    for (unsigned k = 1; k < 4; ++k) acc = fold_into(acc, one_ahead, lanes[k]);
  }
  for (; at + 16 <= n; at += 16) acc = fold_into(acc, one_ahead, load_reversed(p + at));
  std::uint8_t remainder[16];
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(acc, reverse));
  done = at;
  std::uint16_t result = 0;
  for (const std::uint8_t byte : remainder) result = crc16_update(byte, result);
  return result;
}

// Below this the tables are as fast.
constexpr std::size_t kCarrylessMinBytes = 64;
#endif

}  // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
#if defined(VELK_CARRYLESS_CRC16)
  if (n >= kCarrylessMinBytes && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3")) {
    std::size_t done = 0;
    crc = crc16_blocks(p, n, crc, done);
    p += done;
    n -= done;
  }
#endif
  const auto& t = kCrc16Slices;
  for (; n >= kSlices; p += kSlices, n -= kSlices) {
    const unsigned b0 = p[0] ^ (crc >> 8u), b1 = p[1] ^ (crc & 0xFFu);
    crc = static_cast<std::uint16_t>(t[15][b0] ^ t[14][b1] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^ t[10][p[5]] ^
                                     t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^
                                     t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
  }
  for (; n > 0; ++p, --n) crc = crc16_update(*p, crc);
  return crc;
}

}  // namespace velk
