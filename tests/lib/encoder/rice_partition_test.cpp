// The Rice partition search: parameters, costs, the choice of partition order and its ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <random>
#include <vector>

#include "encoder/rice_partition.h"

namespace velk {
namespace {

struct Choice {
  std::uint64_t bits = 0;
  std::uint32_t order = 0;
  std::vector<std::uint32_t> parameters;
};

Choice choose(const std::vector<std::int32_t>& residual, std::uint32_t predictor_order, unsigned suggested,
              std::uint32_t min, std::uint32_t max, bool precompute) {
  PartitionScratch scratch;
  RiceContents out;
  Choice choice;
  const auto bits =
      best_partition_order(residual, predictor_order, suggested, {min, max, precompute}, scratch, out, choice.order);
  EXPECT_TRUE(bits.has_value());
  choice.bits = bits.value_or(0);
  choice.parameters.assign(out.parameters.begin(), out.parameters.begin() + (std::ptrdiff_t{1} << choice.order));
  EXPECT_GE(out.capacity_order, 6u);
  return choice;
}

TEST(RiceParameter, SmallestWhoseScaledCountCoversTheSum) {
  EXPECT_EQ(rice_parameter_for_partition(4, 0), 0u);
  EXPECT_EQ(rice_parameter_for_partition(4, 4), 0u);
  EXPECT_EQ(rice_parameter_for_partition(4, 5), 1u);
  EXPECT_EQ(rice_parameter_for_partition(4, 10), 2u);  // 4 and 8 are below 10, 16 is not
  EXPECT_EQ(rice_parameter_for_partition(1, std::uint64_t{1} << 40), 14u);
  EXPECT_EQ(rice_parameter_for_partition(65536, 0xFFFFFFFFull * 65536), 14u);
}

TEST(RicePartitionCost, CountsFoldedMagnitudes) {
  const std::vector<std::uint32_t> example = {1, 2, 3, 4};
  EXPECT_EQ(rice_partition_cost(example, 2), 4u + 4 * 3 + (0 + 1 + 1 + 2));
  EXPECT_EQ(rice_partition_cost(std::vector<std::uint32_t>(10, 0), 0), 4u + 10);
  // Parameter 0 shifts by 31: only magnitudes from 2^31 add anything.
  EXPECT_EQ(rice_partition_cost(std::vector<std::uint32_t>{0x80000000u, 0x7FFFFFFFu, 5}, 0), 4u + 3 + 1);
  EXPECT_EQ(rice_partition_cost(std::vector<std::uint32_t>{0xFFFFFFFFu}, 1), 4u + 2 + 0xFFFFFFFFull);
}

TEST(BestPartitionOrder, FitsAParameterPerPartition) {
  const Choice choice = choose({1, 2, -3, 4, 0, 0, 0, 0}, 0, 9, 1, 1, false);
  EXPECT_EQ(choice.order, 1u);
  EXPECT_EQ(choice.parameters, (std::vector<std::uint32_t>{2, 0}));
  EXPECT_EQ(choice.bits, 6u + 20 + 8);
}

TEST(BestPartitionOrder, OrderZeroUsesTheSuggestedParameter) {
  const Choice choice = choose({1, 2, 3, 4}, 0, 5, 0, 0, false);
  EXPECT_EQ(choice.order, 0u);
  EXPECT_EQ(choice.parameters, (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(choice.bits, 6u + 4 + 4 * 6);
}

TEST(BestPartitionOrder, TiesKeepTheLargerOrderWhenPrecomputedAndTheSmallerOtherwise) {
  // Order 4: sixteen partitions of one residual, [0] costing 5 bits and [16] 11. Order 3:
  // eight partitions [0, 16] costing 16 each. Both total 134.
  std::vector<std::int32_t> residual;
  for (int i = 0; i < 8; ++i) residual.insert(residual.end(), {0, 16});
  const Choice precomputed = choose(residual, 0, 1, 3, 4, true);
  EXPECT_EQ(precomputed.order, 4u);
  EXPECT_EQ(precomputed.bits, 134u);
  const Choice direct = choose(residual, 0, 1, 3, 4, false);
  EXPECT_EQ(direct.order, 3u);
  EXPECT_EQ(direct.bits, 134u);
  EXPECT_EQ(direct.parameters, std::vector<std::uint32_t>(8, 3));
}

TEST(BestPartitionOrder, LimitsTheOrderByTheBlockAndThePredictor) {
  // 12 residuals of order 4 (a block of 16): partitions of 4 would leave the first empty, so
  // the largest order is 1, and the smallest follows it down.
  const Choice choice = choose(std::vector<std::int32_t>(12, 0), 4, 1, 3, 3, false);
  EXPECT_EQ(choice.order, 1u);
  EXPECT_EQ(choice.bits, 6u + (4 + 4) + (4 + 8));

  // A block of 12 splits evenly only up to order 2.
  EXPECT_EQ(choose(std::vector<std::int32_t>(12, 0), 0, 1, 8, 8, false).order, 2u);
}

TEST(BestPartitionOrder, PrecomputedSumsGiveTheSameFitsAsDirectOnes) {
  std::mt19937 rng(3);
  std::geometric_distribution<std::int32_t> magnitude(0.01);
  for (std::uint32_t predictor_order : {0u, 2u, 8u, 32u}) {
    std::vector<std::int32_t> residual(4096 - predictor_order);
    for (auto& r : residual) r = (rng() & 1) ? magnitude(rng) : -magnitude(rng);
    // Up to 8 a single order takes its sums from the pass that finds the magnitudes; 9 does not.
    for (std::uint32_t order = 0; order <= 9; ++order) {
      const Choice precomputed = choose(residual, predictor_order, 7, order, order, true);
      const Choice direct = choose(residual, predictor_order, 7, order, order, false);
      EXPECT_EQ(precomputed.bits, direct.bits) << predictor_order << " " << order;
      EXPECT_EQ(precomputed.parameters, direct.parameters) << predictor_order << " " << order;
    }
    // Over a range the precomputed search picks the cheapest order.
    const Choice best = choose(residual, predictor_order, 7, 0, 6, true);
    for (std::uint32_t order = 0; order <= 6; ++order)
      EXPECT_LE(best.bits, choose(residual, predictor_order, 7, order, order, false).bits);
  }
}

// Over a range of orders the precomputed search fits every order in one sweep over the finest
// partitions (where they hold enough residuals); it must choose what fitting each order on its
// own would: the fewest bits, ties to the larger order.
TEST(BestPartitionOrder, ARangeChoosesWhatTheSingleOrderFitsWould) {
  std::mt19937 rng(9);
  for (const double p : {0.5, 0.02, 0.0005}) {
    std::geometric_distribution<std::int32_t> magnitude(p);
    for (const std::uint32_t predictor_order : {0u, 1u, 12u, 32u}) {
      for (const std::uint32_t max : {3u, 6u, 8u}) {
        std::vector<std::int32_t> residual(4608 - predictor_order);
        for (std::size_t i = 0; i < residual.size(); ++i) {
          // Louder and quieter stretches, so that the orders disagree on the parameters.
          const std::int32_t m = magnitude(rng) << ((i / 700) % 3);
          residual[i] = (rng() & 1) ? m : -m - 1;
        }
        for (const std::uint32_t min : {0u, 2u}) {
          const Choice range = choose(residual, predictor_order, 5, min, max, true);
          Choice expected;
          bool have = false;
          for (std::uint32_t order = max + 1; order-- > min;) {
            const Choice single = choose(residual, predictor_order, 5, order, order, false);
            if (!have || single.bits < expected.bits) expected = single, have = true;
          }
          EXPECT_EQ(range.bits, expected.bits) << p << " " << predictor_order << " " << min << ".." << max;
          EXPECT_EQ(range.order, expected.order) << p << " " << predictor_order << " " << min << ".." << max;
          EXPECT_EQ(range.parameters, expected.parameters) << p << " " << predictor_order << " " << min << ".." << max;
        }
      }
    }
  }
}

// The search sums in 32 bits when the largest magnitude times the count fits there, else in
// 64; on either side of that line the bits must be those the published cost gives.
TEST(BestPartitionOrder, FitsMatchThePublishedCostOnBothSidesOfThe32BitSums) {
  const std::size_t count = 1024;
  const std::uint32_t limit = 0xFFFFFFFFu / count;  // the largest magnitude still summed in 32 bits
  for (const std::uint32_t largest : {limit, limit + 1, 0x80000000u}) {
    std::vector<std::int32_t> residual(count, 0);
    for (std::size_t i = 0; i < count; ++i) residual[i] = static_cast<std::int32_t>((i * 2654435761u) % 4096) - 2048;
    residual[count / 2] =
        largest == 0x80000000u ? std::numeric_limits<std::int32_t>::min() : -static_cast<std::int32_t>(largest);
    residual[3] = static_cast<std::int32_t>(std::min<std::uint32_t>(largest, 0x7FFFFFFFu));
    std::vector<std::uint32_t> magnitudes(count);
    for (std::size_t i = 0; i < count; ++i)
      magnitudes[i] =
          residual[i] < 0 ? 0u - static_cast<std::uint32_t>(residual[i]) : static_cast<std::uint32_t>(residual[i]);
    for (std::uint32_t order = 0; order <= 4; ++order) {
      for (const bool precompute : {false, true}) {
        const Choice choice = choose(residual, 0, 9, order, order, precompute);
        // The reference: every partition with the parameter its sum asks for, costed by the
        // published 64-bit routine (order 0 takes the suggested parameter).
        std::uint64_t expected = 6;
        const std::size_t n = count >> order;
        for (std::size_t p = 0; p < (std::size_t{1} << order); ++p) {
          const std::span<const std::uint32_t> part(magnitudes.data() + p * n, n);
          std::uint64_t sum = 0;
          for (const std::uint32_t a : part) sum += a;
          const unsigned parameter = order == 0 ? 9 : rice_parameter_for_partition(n, sum);
          EXPECT_EQ(choice.parameters[p], parameter);
          expected += rice_partition_cost(part, parameter);
        }
        EXPECT_EQ(choice.bits, expected) << "largest " << largest << " order " << order << " precompute " << precompute;
      }
    }
  }
}

}  // namespace
}  // namespace velk
