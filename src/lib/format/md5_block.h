// The MD5 compression function of one 64-byte block, inline and in runs of steps, so that other
// work can go between them. The steps are a chain, each waiting for the one before, that
// keeps a small part of the processor busy; a loop whose own chain is put between them runs
// beside it nearly for free, where a call of a whole block between pieces of the loop would
// mostly run after it (the processor looks only some dozens of instructions past a waiting
// one).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/md5.h"

namespace velk {

class Md5Rounds {
 public:
  // Takes the state and a block; then the 64 steps in order, in runs of any length
  // (steps<First, Count>()); then finish().
  [[gnu::always_inline]] void start(const std::array<std::uint32_t, 4>& state, const std::uint8_t* block) {
    v_ = state;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(x_, block, 64);
    } else {
      for (int k = 0; k < 16; ++k, block += 4) {
        x_[k] = std::uint32_t{block[0]} | std::uint32_t{block[1]} << 8 | std::uint32_t{block[2]} << 16 |
                std::uint32_t{block[3]} << 24;
      }
    }
  }

  // Steps First to First + Count - 1.
  template <unsigned First, unsigned Count>
  [[gnu::always_inline]] void steps() {
    if constexpr (Count > 0) {
      step<First>();
      steps<First + 1, Count - 1>();
    }
  }

  [[gnu::always_inline]] void finish(std::array<std::uint32_t, 4>& state) const {
    for (std::size_t k = 0; k < 4; ++k) state[k] += v_[k];
  }

 private:
  static constexpr std::array<std::uint32_t, 64> kConstants = {
      0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
      0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
      0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
      0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu, 0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
      0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
      0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
      0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
      0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u};
  static constexpr std::array<int, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

  // The word each step takes: in order in the first round, then every fifth from 1, every
  // third from 5, every seventh from 0.
  static constexpr std::size_t word(std::size_t step) {
    const std::size_t k = step % 16;
    switch (step / 16) {
      case 0:
        return k;
      case 1:
        return (5 * k + 1) % 16;
      case 2:
        return (3 * k + 5) % 16;
      default:
        return (7 * k) % 16;
    }
  }

  // a = b + ((a + fn(b, c, d) + word + constant) <<< shift), the roles of the four words
  // turning by one each step. Each form keeps the operations that wait for b, the word
  // finished last, as few as it can: the terms without b are added to a while b is still
  // being computed.
  template <std::size_t Step>
  [[gnu::always_inline]] void step() {
    constexpr std::size_t ia = (4 - Step % 4) % 4;
    std::uint32_t& a = v_[ia];
    const std::uint32_t b = v_[(ia + 1) % 4], c = v_[(ia + 2) % 4], d = v_[(ia + 3) % 4];
    const std::uint32_t input = x_[word(Step)] + kConstants[Step];
    constexpr int shift = kShifts[Step / 16 * 4 + Step % 4];
    if constexpr (Step < 16) {
      // (b & c) | (~b & d) = d ^ (b & (c ^ d))
      a = b + std::rotl(a + input + (d ^ (b & (c ^ d))), shift);
    } else if constexpr (Step < 32) {
      // (b & d) | (c & ~d): the two terms share no bit, so they may be added, c & ~d early.
      a = b + std::rotl(a + input + (c & ~d) + (b & d), shift);
    } else if constexpr (Step < 48) {
      a = b + std::rotl(a + input + (b ^ (c ^ d)), shift);
    } else {
      a = b + std::rotl(a + input + (c ^ (b | ~d)), shift);
    }
  }

  std::array<std::uint32_t, 4> v_;
  std::uint32_t x_[16];
};

// The whole block with work() after every Steps steps (and after the last ones). The work is
// an object of the caller's, a local whose members the compiler can keep in registers; a
// lambda that captures the loop's arrays by reference would keep them in memory.
template <unsigned Steps, unsigned First = 0, typename Work>
[[gnu::always_inline]] inline void md5_steps_beside(Md5Rounds& rounds, Work& work) {
  constexpr unsigned count = First + Steps < 64 ? Steps : 64 - First;
  rounds.steps<First, count>();
  work();
  if constexpr (First + count < 64) md5_steps_beside<Steps, First + count>(rounds, work);
}

// While the backlog has blocks and work.wants_block() holds, hashes the next block with
// work() after every Steps steps of it: 64 / Steps calls a block, rounded up.
template <unsigned Steps, typename Work>
[[gnu::always_inline]] inline void md5_backlog_beside(Md5Backlog& backlog, Work& work) {
  while (backlog.blocks() != 0 && work.wants_block()) {
    Md5Rounds rounds;
    rounds.start(backlog.state(), backlog.block());
    md5_steps_beside<Steps>(rounds, work);
    rounds.finish(backlog.state());
    backlog.advance();
  }
}

}  // namespace velk
