// The exact partition search of the extra effort levels: the bits it counts are the bits the
// writer writes, never more than the estimated search's choice takes, and it escapes to plain
// values where they are cheaper.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoder/encoder_test_support.h"
#include "encoder/rice_partition.h"
#include "encoder/serialise_frame.h"

namespace velk {
namespace {

struct Fit {
  std::uint64_t bits = 0;     // as the search counts them
  std::uint64_t written = 0;  // as the writer writes them
  std::uint32_t order = 0;
  std::vector<std::uint32_t> parameters, raw_bits;
};

Fit fit(const std::vector<std::int32_t>& residual, std::uint32_t predictor_order, PartitionSettings settings) {
  PartitionScratch scratch;
  RiceContents out;
  Fit result;
  const auto bits = best_partition_order(residual, predictor_order, 7, settings, scratch, out, result.order);
  EXPECT_TRUE(bits.has_value());
  result.bits = bits.value_or(0);
  const std::size_t partitions = std::size_t{1} << result.order;
  result.parameters.assign(out.parameters.begin(), out.parameters.begin() + static_cast<std::ptrdiff_t>(partitions));
  result.raw_bits.assign(out.raw_bits.begin(), out.raw_bits.begin() + static_cast<std::ptrdiff_t>(partitions));
  BitBuffer bb = test::writer();
  const EntropyCodingMethod method{EntropyCodingMethodType::PARTITIONED_RICE, result.order, &out};
  EXPECT_TRUE(write_entropy_coding_method(bb, method));
  EXPECT_TRUE(write_rice_residual(bb, residual, predictor_order, result.parameters, result.raw_bits, result.order));
  result.written = bb.total_bits();
  return result;
}

PartitionSettings exact(std::uint32_t min, std::uint32_t max, unsigned distance = 1) {
  return {min, max, min < max, true, distance};
}

// Laplacian-like residuals of a scale that changes along the block, with runs of zeros.
std::vector<std::int32_t> residual_of(std::size_t n, double scale, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::exponential_distribution<double> magnitude(1.0);
  std::vector<std::int32_t> r(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double s = (i / 64) % 5 == 4 ? 0.0 : scale * (1.0 + static_cast<double>(i % 300) / 100.0);
    const auto v = static_cast<std::int32_t>(magnitude(random) * s);
    r[i] = random() % 2 ? v : -v;
  }
  return r;
}

TEST(ExactPartitionSearch, CountsExactlyWhatIsWrittenAndNeverMoreThanTheEstimate) {
  struct Case {
    std::size_t blocksize;
    std::uint32_t predictor_order, min, max;
    double scale;
  };
  const Case cases[] = {{4608, 12, 0, 6, 300},  {4608, 0, 0, 8, 3},   {1152, 4, 3, 3, 0.4}, {576, 32, 0, 6, 40},
                        {4096, 2, 0, 15, 5000}, {4608, 8, 0, 6, 3e6}, {1000, 1, 0, 0, 20},  {4, 4, 0, 0, 1}};
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    for (const unsigned distance : {0u, 1u, 2u}) {
      SCOPED_TRACE("block " + std::to_string(c.blocksize) + ", scale " + std::to_string(c.scale) + ", distance " +
                   std::to_string(distance));
      const auto residual = residual_of(c.blocksize - c.predictor_order, c.scale, seed++);
      const Fit found = fit(residual, c.predictor_order, exact(c.min, c.max, distance));
      EXPECT_EQ(found.bits, found.written);
      const Fit estimated = fit(residual, c.predictor_order, {c.min, c.max, c.min < c.max});
      if (distance > 0) {
        EXPECT_LE(found.written, estimated.written);
      }
    }
  }
}

// What the precision search compares: the estimated search's choice, untouched, with the size
// the writer gives it (the estimate undercounts parameter 0 and overcounts negative values).
TEST(EstimatedPartitionSearch, CountedExactlyKeepsItsChoiceAndCountsWhatIsWritten) {
  struct Case {
    std::size_t blocksize;
    std::uint32_t predictor_order, min, max;
    double scale;
  };
  const Case cases[] = {{4608, 12, 0, 6, 300},  {4608, 0, 0, 8, 0.3}, {1152, 4, 3, 3, 0.4}, {576, 32, 0, 6, 40},
                        {4096, 2, 0, 15, 5000}, {1000, 1, 0, 0, 20},  {4, 4, 0, 0, 1},      {4608, 8, 2, 2, 0.0}};
  std::uint32_t seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.blocksize) + ", scale " + std::to_string(c.scale));
    const auto residual = residual_of(c.blocksize - c.predictor_order, c.scale, seed++);
    const PartitionSettings estimated{c.min, c.max, c.min < c.max};
    PartitionSettings counted = estimated;
    counted.count_exactly = true;
    const Fit plain = fit(residual, c.predictor_order, estimated);
    const Fit exact_size = fit(residual, c.predictor_order, counted);
    EXPECT_EQ(exact_size.order, plain.order);
    EXPECT_EQ(exact_size.parameters, plain.parameters);
    EXPECT_EQ(exact_size.bits, exact_size.written);
    EXPECT_EQ(coded_residual_bits(residual, c.predictor_order, plain.order, plain.parameters), plain.written);
  }
}

TEST(ExactPartitionSearch, EscapesWhereNoParameterUpToFourteenFits) {
  // 24-bit noise residuals: about 2^23, past what parameter 14 codes in a few bits.
  std::mt19937 random(3);
  std::uniform_int_distribution<std::int32_t> wide(-(1 << 23), (1 << 23) - 1);
  std::vector<std::int32_t> residual(4608);
  for (auto& r : residual) r = wide(random);
  residual[100] = -(1 << 23);  // the widest value: 24 bits
  const Fit found = fit(residual, 0, exact(0, 0));
  ASSERT_EQ(found.order, 0u);
  EXPECT_EQ(found.parameters[0], kRiceEscapeParameter);
  EXPECT_EQ(found.raw_bits[0], 24u);
  EXPECT_EQ(found.bits, 6u + 4 + 5 + 4608u * 24);
  EXPECT_EQ(found.bits, found.written);
}

TEST(ExactPartitionSearch, ZerosEscapeWithNoBitsAndMinusOneTakesTwo) {
  std::vector<std::int32_t> residual(64, 0);
  const Fit zeros = fit(residual, 0, exact(1, 1));
  EXPECT_EQ(zeros.parameters, (std::vector<std::uint32_t>{kRiceEscapeParameter, kRiceEscapeParameter}));
  EXPECT_EQ(zeros.raw_bits, (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(zeros.bits, 6u + 2 * 9);
  // 1 and -1 both need two bits as plain values (a Rice code takes 3 and 2 bits for them).
  for (std::size_t i = 32; i < 64; ++i) residual[i] = i % 2 ? -1 : 1;
  const Fit pairs = fit(residual, 0, exact(1, 1));
  EXPECT_EQ(pairs.parameters[1], kRiceEscapeParameter);
  EXPECT_EQ(pairs.raw_bits[1], 2u);
  EXPECT_EQ(pairs.bits, 6u + 9 + (9 + 32 * 2));
  EXPECT_EQ(pairs.bits, pairs.written);
  // Mostly zeros: parameter 0 costs a bit for each zero, less than two bits a sample.
  for (std::size_t i = 36; i < 64; ++i) residual[i] = 0;
  const Fit sparse = fit(residual, 0, exact(1, 1));
  EXPECT_EQ(sparse.parameters[1], 0u);
  EXPECT_EQ(sparse.bits, 6u + 9 + (4 + 28 + 2 * 3 + 2 * 2));
  EXPECT_EQ(sparse.bits, sparse.written);
}

TEST(ExactPartitionSearch, ThePredictorShortensTheFirstPartition) {
  // 64 samples, order 8 predictor: partitions of 16, the first holding the 8 residuals that
  // are not zero.
  std::vector<std::int32_t> residual(56, 0);
  const std::int32_t first[] = {3, -1, 0, 2, -4, 1, 1, -2};
  std::copy(std::begin(first), std::end(first), residual.begin());
  const Fit found = fit(residual, 8, exact(2, 2));
  ASSERT_EQ(found.order, 2u);
  // Parameter 1 codes the eight in 8 * 2 + (3 + 0 + 0 + 2 + 3 + 1 + 1 + 1) bits.
  EXPECT_EQ(found.parameters,
            (std::vector<std::uint32_t>{1, kRiceEscapeParameter, kRiceEscapeParameter, kRiceEscapeParameter}));
  EXPECT_EQ(found.bits, 6u + (4 + 16 + 11) + 3 * 9);
  EXPECT_EQ(found.bits, found.written);
}

}  // namespace
}  // namespace velk
