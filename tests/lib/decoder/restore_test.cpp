// The restore routines, specialised per order, against the plain definition of the
// prediction, over values that wrap around; with a signature backlog beside them, the same
// samples and the backlog's blocks hashed right.
#include "format/restore.h"

#include "support/test_backlog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace velk {
namespace {

// x[i] = residual + (sum of c[j] * x[i-j-1]) >> shift, all modulo 2^32 (narrow) or with a
// 64-bit sum truncated after the shift (wide).
std::vector<std::int32_t> reference(const std::vector<std::int32_t>& warmup, const std::vector<std::int32_t>& residual,
                                    const std::vector<std::int32_t>& coeff, int shift, bool wide) {
  std::vector<std::int32_t> x = warmup;
  for (const std::int32_t r : residual) {
    std::uint64_t sum = 0;
    const std::size_t i = x.size();
    for (std::size_t j = 0; j < coeff.size(); ++j) sum += std::uint64_t(std::int64_t{coeff[j]} * x[i - j - 1]);
    const std::int64_t prediction =
        wide ? std::int64_t(sum) >> shift : std::int64_t(std::int32_t(std::uint32_t(sum)) >> shift);
    x.push_back(std::int32_t(std::uint32_t(r) + std::uint32_t(prediction)));
  }
  return x;
}

// Where the two-channel routine is built and the processor can run it.
bool pairs_available() {
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

TEST(Restore, LpcOfEveryOrderMatchesTheDefinition) {
  std::mt19937 random(5);
  std::uniform_int_distribution<std::int32_t> any;
  std::uniform_int_distribution<std::int32_t> small(-3000, 3000);
  std::uniform_int_distribution<std::int32_t> coefficient(-16384, 16383);
  for (unsigned order = 0; order <= 33; ++order) {  // 0 and 33 take the plain loop
    for (const bool wide : {false, true}) {
      for (const int shift : {0, 7, 15}) {
        // Small values keep real sums; full-range values make them wrap.
        for (const bool full_range : {false, true}) {
          const auto value = [&] { return full_range ? any(random) : small(random); };
          std::vector<std::int32_t> warmup(order), residual(300), coeff(order);
          for (auto& v : warmup) v = value();
          for (auto& v : residual) v = value();
          for (auto& c : coeff) c = coefficient(random);
          test::TestBacklog side(5000, order, static_cast<std::size_t>(shift));
          for (Md5Backlog* backlog : {static_cast<Md5Backlog*>(nullptr), side.backlog()}) {
            std::vector<std::int32_t> signal(order + residual.size());
            std::copy(warmup.begin(), warmup.end(), signal.begin());
            if (wide)
              lpc_restore_wide(residual, coeff, shift, signal, backlog);
            else
              lpc_restore(residual, coeff, shift, signal, backlog);
            ASSERT_EQ(signal, reference(warmup, residual, coeff, shift, wide))
                << "order " << order << " wide " << wide << " shift " << shift << " full " << full_range << " backlog "
                << (backlog != nullptr);
          }
          // Orders of the format up to 16 take a block for every 64 samples.
          EXPECT_EQ(side.taken(), order >= 1 && order <= 16 ? 4u : 0u) << order;
          EXPECT_TRUE(side.digest_right());
        }
      }
    }
  }
}

// Two channels restored side by side, each of its own order, shift and width, give what each
// alone gives; where the pair routine declines, nothing is touched.
TEST(Restore, LpcTwoChannelsMatchTheDefinition) {
  std::mt19937 random(6);
  std::uniform_int_distribution<std::int32_t> any;
  std::uniform_int_distribution<std::int32_t> small(-3000, 3000);
  std::uniform_int_distribution<std::int32_t> coefficient(-16384, 16383);
  struct Channel {
    std::vector<std::int32_t> warmup, residual, coeff, signal;
    int shift = 0;
  };
  const auto make = [&](unsigned order, std::size_t n, int shift, bool full_range) {
    const auto value = [&] { return full_range ? any(random) : small(random); };
    Channel c;
    c.warmup.resize(order), c.residual.resize(n - order), c.coeff.resize(order);
    for (auto& v : c.warmup) v = value();
    for (auto& v : c.residual) v = value();
    for (auto& v : c.coeff) v = coefficient(random);
    c.signal = c.warmup;
    c.signal.resize(n, 0x5A5A5A5A);
    c.shift = shift;
    return c;
  };
  const auto view = [](Channel& c) { return LpcChannel{c.residual, c.coeff, c.shift, c.signal}; };
  std::size_t paired = 0;
  for (unsigned order0 = 1; order0 <= 17; ++order0) {
    for (unsigned order1 = 1; order1 <= 17; ++order1) {
      for (const bool wide : {false, true}) {
        for (const bool full_range : {false, true}) {
          Channel a = make(order0, 120, static_cast<int>(random() % 16), full_range);
          Channel b = make(order1, 120, static_cast<int>(random() % 16), full_range);
          const Channel a_before = a, b_before = b;
          // Every other case with a backlog beside: a block for every 32 samples.
          const bool with_backlog = (order0 + order1) % 2 == 0;
          test::TestBacklog side(1000, order0 * 100 + order1, 7);
          if (lpc_restore_two(view(a), view(b), wide, with_backlog ? side.backlog() : nullptr)) {
            ++paired;
            EXPECT_EQ(side.taken(), with_backlog ? (120 - std::max(order0, order1)) / 32 : 0u);
            EXPECT_TRUE(side.digest_right());
            ASSERT_EQ(a.signal, reference(a.warmup, a.residual, a.coeff, a.shift, wide))
                << "orders " << order0 << " " << order1 << " wide " << wide << " full " << full_range;
            ASSERT_EQ(b.signal, reference(b.warmup, b.residual, b.coeff, b.shift, wide))
                << "orders " << order0 << " " << order1 << " wide " << wide << " full " << full_range;
          } else {
            ASSERT_EQ(a.signal, a_before.signal);
            ASSERT_EQ(b.signal, b_before.signal);
            // The routine takes every pair up to order 16 (12 wide) where the processor can.
            if (pairs_available()) {
              ASSERT_GT(std::max(order0, order1), wide ? 12u : 16u);
            }
          }
        }
      }
    }
  }
  if (pairs_available()) {
    EXPECT_EQ(paired, 16u * 16u * 2u + 12u * 12u * 2u);
  }
  // Blocks of different lengths are never taken together, nor shifts beyond the lanes' reach.
  Channel a = make(4, 100, 3, false);
  Channel b = make(4, 101, 3, false);
  EXPECT_FALSE(lpc_restore_two(view(a), view(b), false));
  Channel c = make(4, 100, 33, false);
  EXPECT_FALSE(lpc_restore_two(view(a), view(c), true));
}

TEST(Restore, LpcWorkedExample) {
  // x = 10, 20, then residuals 1, -2 with coefficients 3, -1 and shift 1:
  // x2 = 1 + (3*20 - 10) >> 1 = 26; x3 = -2 + (3*26 - 20) >> 1 = 27.
  std::vector<std::int32_t> signal = {10, 20, 0, 0};
  lpc_restore(std::vector<std::int32_t>{1, -2}, std::vector<std::int32_t>{3, -1}, 1, signal);
  EXPECT_EQ(signal, (std::vector<std::int32_t>{10, 20, 26, 27}));
}

TEST(Restore, FixedOrdersUndoTheirDifferences) {
  std::mt19937 random(9);
  std::uniform_int_distribution<std::int32_t> any;
  for (unsigned order = 0; order <= 4; ++order) {
    std::vector<std::int64_t> x(200);
    for (auto& v : x) v = any(random);
    // The residual is the order-th difference; restoring must give x back modulo 2^32.
    std::vector<std::int64_t> difference = x;
    for (unsigned k = 0; k < order; ++k)
      for (std::size_t i = x.size() - 1; i > k; --i) difference[i] = difference[i] - difference[i - 1];
    std::vector<std::int32_t> residual;
    for (std::size_t i = order; i < x.size(); ++i) residual.push_back(std::int32_t(std::uint32_t(difference[i])));
    test::TestBacklog side(3000, order);
    for (Md5Backlog* backlog : {static_cast<Md5Backlog*>(nullptr), side.backlog()}) {
      std::vector<std::int32_t> signal(x.size());
      for (unsigned i = 0; i < order; ++i) signal[i] = std::int32_t(x[i]);
      fixed_restore(residual, order, signal, backlog);
      for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(signal[i], std::int32_t(x[i])) << order << " " << i;
    }
    EXPECT_EQ(side.taken(), order == 0 ? 0u : 3u);  // a block for every 64 samples
    EXPECT_TRUE(side.digest_right());
  }
}

}  // namespace
}  // namespace velk
