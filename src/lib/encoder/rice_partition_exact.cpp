// The exact partition search of the extra effort levels: every partition costed as the writer
// will write it, a few Rice parameters around the estimate tried, and the escape to plain
// n-bit values taken where it is cheaper.
#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "encoder/rice_partition.h"
#include "format/allocation.h"
#include "format/vector_clones.h"

namespace velk {

namespace {

constexpr std::uint64_t kResidualHeaderBits = kEntropyCodingMethodTypeBits + kRicePartitionOrderBits;
constexpr std::uint64_t kEscapeHeaderBits = kRiceParameterBits + kRiceRawBitsBits;
constexpr std::uint32_t kMinRiceContentsOrder = 6;
constexpr unsigned kParameterCount = kMaxRiceParameter + 1;
// A row of shifted sums holds every parameter and the three past the last that a pass of four
// may write.
constexpr std::size_t kShiftedRow = kParameterCount + 3;
// The widest plain value the 5-bit width field can announce.
constexpr unsigned kMaxEscapeWidth = (1u << kRiceRawBitsBits) - 1;

// One pass over the residual in its `partitions` finest partitions of `samples` residuals (the
// first `shortened` fewer): each residual as the unsigned value its Rice code writes (2r for
// r >= 0, -2r - 1 below) into `folded`, and per partition the sum of those values and the
// width a plain two's complement value needs (silog2 of the widest residual).
VELK_VECTOR_CLONES void fold_partitions(const std::int32_t* residual, std::uint32_t* folded, std::size_t partitions,
                                        std::size_t samples, std::size_t shortened, std::uint64_t* sums,
                                        std::uint32_t* widths) {
  for (std::size_t j = 0; j < partitions; ++j) {
    const std::size_t n = j == 0 ? samples - shortened : samples;
    std::uint64_t sum = 0;
    std::uint32_t magnitude_bits = 0;  // of -r - 1 for negative r: what decides the width
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint32_t>(residual[i]);
      const std::uint32_t sign = 0u - (v >> 31);
      folded[i] = (v << 1) ^ sign;
      sum += folded[i];
      magnitude_bits |= v ^ sign;
      any |= v;
    }
    sums[j] = sum;
    // As silog2 counts: 0 for zeros alone, and -1 takes 2 bits like 1.
    widths[j] = magnitude_bits != 0 ? 33u - static_cast<unsigned>(std::countl_zero(magnitude_bits))
                : any != 0          ? 2u
                                    : 0u;
    residual += n;
    folded += n;
  }
}

// The sums of the folded values of one partition shifted right by k, k + 1, k + 2 and k + 3,
// in one pass. Sum is 32 bits when the partition's plain sum fits in that (eight lanes to a
// vector instead of four).
template <typename Sum>
inline void four_shifted_sums(const std::uint32_t* folded, std::size_t n, unsigned k, std::uint64_t* out) {
  Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t u = folded[i] >> k;
    s0 += static_cast<Sum>(u);
    s1 += static_cast<Sum>(u >> 1);
    s2 += static_cast<Sum>(u >> 2);
    s3 += static_cast<Sum>(u >> 3);
  }
  out[0] = s0, out[1] = s1, out[2] = s2, out[3] = s3;
}

// Per finest partition, the sum of its folded values shifted right by k for every k from
// low[j] to high[j], at shifted[j * kShiftedRow + k] (the entries past high[j] up to the
// next multiple of four from low[j] are written too, which the layout leaves room for).
VELK_VECTOR_CLONES void shifted_partition_sums(const std::uint32_t* folded, std::size_t partitions, std::size_t samples,
                                               std::size_t shortened, const std::uint64_t* sums,
                                               const std::uint32_t* low, const std::uint32_t* high,
                                               std::uint64_t* shifted) {
  for (std::size_t j = 0; j < partitions; ++j) {
    const std::size_t n = j == 0 ? samples - shortened : samples;
    const bool narrow = sums[j] <= std::numeric_limits<std::uint32_t>::max();
    for (unsigned k = low[j]; k <= high[j]; k += 4) {
      std::uint64_t* out = shifted + j * kShiftedRow + k;
      if (narrow)
        four_shifted_sums<std::uint32_t>(folded, n, k, out);
      else
        four_shifted_sums<std::uint64_t>(folded, n, k, out);
    }
    folded += n;
  }
}

// The parameter whose codes average about the folded values: the smallest k with
// n * 2^(k + 1) >= their sum, at most 14.
unsigned estimated_parameter(std::uint64_t n, std::uint64_t folded_sum) {
  if (folded_sum <= n) return 0;
  // The smallest c with n * 2^c >= sum is the difference of their lengths, or one more.
  const auto length = [](std::uint64_t v) { return 64u - static_cast<unsigned>(std::countl_zero(v)); };
  unsigned c = length(folded_sum) - length(n);
  if ((n << c) < folded_sum) ++c;
  return std::min(c - 1, kMaxRiceParameter);
}

template <typename T>
bool grow(std::vector<T>& v, std::size_t size) {
  return allocating([&] {
    if (v.size() < size) v.resize(size);
  });
}

}  // namespace

std::optional<std::uint64_t> best_exact_partition_order(std::span<const std::int32_t> residual,
                                                        std::uint32_t predictor_order,
                                                        const PartitionSettings& settings, PartitionScratch& scratch,
                                                        RiceContents& out, std::uint32_t& partition_order) {
  const std::size_t count = residual.size();
  const auto blocksize = static_cast<std::uint32_t>(count + predictor_order);
  std::uint32_t max_order = std::min(settings.max_order, partition_order_limit_from_block_size(blocksize));
  max_order = partition_order_limit_for_predictor(max_order, blocksize, predictor_order);
  const std::uint32_t min_order = std::min(settings.min_order, max_order);
  const std::size_t finest = std::size_t{1} << max_order;

  if (!grow(scratch.abs_residual, count) || !grow(scratch.level_sums, 2 * finest) ||
      !grow(scratch.level_widths, 2 * finest) || !grow(scratch.level_parameters, 2 * finest) ||
      !grow(scratch.lowest_parameter, 2 * finest) || !grow(scratch.highest_parameter, 2 * finest) ||
      !grow(scratch.shifted_sums, 2 * finest * kShiftedRow))
    return std::nullopt;
  std::uint32_t* folded = scratch.abs_residual.data();
  std::uint64_t* sums = scratch.level_sums.data();
  std::uint32_t* widths = scratch.level_widths.data();
  std::uint32_t* estimates = scratch.level_parameters.data();
  std::uint32_t* low = scratch.lowest_parameter.data();
  std::uint32_t* high = scratch.highest_parameter.data();
  std::uint64_t* shifted = scratch.shifted_sums.data();

  // Partition i of order o holds this many residuals (order 0: the whole residual).
  const auto size_of = [&](std::uint32_t order, std::size_t i) -> std::size_t {
    if (order == 0) return count;
    return (blocksize >> order) - (i == 0 ? predictor_order : 0);
  };
  const std::size_t finest_samples = max_order == 0 ? count : blocksize >> max_order;
  const std::size_t shortened = max_order == 0 ? 0 : predictor_order;

  fold_partitions(residual.data(), folded, finest, finest_samples, shortened, sums, widths);
  // Each coarser order after the one before it, each partition covering two of the finer.
  std::array<std::size_t, kMaxRicePartitionOrder + 1> level_start{};
  std::size_t to = finest;
  for (std::uint32_t order = max_order; order > min_order; --order) {
    const std::size_t from = level_start[order];
    const std::size_t partitions = std::size_t{1} << (order - 1);
    level_start[order - 1] = to;
    for (std::size_t i = 0; i < partitions; ++i) {
      sums[to + i] = sums[from + 2 * i] + sums[from + 2 * i + 1];
      widths[to + i] = std::max(widths[from + 2 * i], widths[from + 2 * i + 1]);
    }
    to += partitions;
  }
  for (std::uint32_t order = min_order; order <= max_order; ++order)
    for (std::size_t i = 0; i < (std::size_t{1} << order); ++i)
      estimates[level_start[order] + i] = estimated_parameter(size_of(order, i), sums[level_start[order] + i]);

  // The parameters tried for a partition lie within the distance of its estimate; each finest
  // partition counts the sizes every partition over it tries. From the coarsest order down,
  // each partition's range covers its own estimate and its parent's range.
  const unsigned distance = settings.rice_search_distance;
  const auto lowest_tried = [distance](unsigned k) { return k > distance ? k - distance : 0u; };
  const auto highest_tried = [distance](unsigned k) { return std::min(k + distance, kMaxRiceParameter); };
  for (std::uint32_t order = min_order; order <= max_order; ++order) {
    const std::size_t at_order = level_start[order];
    for (std::size_t i = 0; i < (std::size_t{1} << order); ++i) {
      unsigned lo = estimates[at_order + i], hi = lo;
      if (order > min_order) {
        const std::size_t parent = level_start[order - 1] + i / 2;
        lo = std::min(lo, low[parent]);
        hi = std::max(hi, high[parent]);
      }
      low[at_order + i] = lo;
      high[at_order + i] = hi;
    }
  }
  for (std::size_t j = 0; j < finest; ++j) {
    low[j] = lowest_tried(low[j]);
    high[j] = highest_tried(high[j]);
  }
  // (The coarser partitions keep their ranges untried-widened; lowest_tried and highest_tried
  // widen them where they are read.)
  shifted_partition_sums(folded, finest, finest_samples, shortened, sums, low, high, shifted);
  // The coarser partitions' sums from those of the two they cover, for the parameters they and
  // the partitions over them try (which the two finer ones have too).
  for (std::uint32_t order = max_order; order > min_order; --order) {
    const std::size_t from = level_start[order];
    const std::size_t to_level = level_start[order - 1];
    for (std::size_t i = 0; i < (std::size_t{1} << (order - 1)); ++i) {
      const std::size_t node = to_level + i;
      const std::uint64_t* left = shifted + (from + 2 * i) * kShiftedRow;
      const std::uint64_t* right = left + kShiftedRow;
      std::uint64_t* sum = shifted + node * kShiftedRow;
      for (unsigned k = lowest_tried(low[node]); k <= highest_tried(high[node]); ++k) sum[k] = left[k] + right[k];
    }
  }

  // The cheapest coding of one partition: its bits, parameter and raw width.
  struct Choice {
    std::uint64_t bits = std::numeric_limits<std::uint64_t>::max();
    unsigned parameter = 0;
    unsigned raw_bits = 0;
  };
  const auto choose = [&](std::uint32_t order, std::size_t i) {
    const std::uint64_t n = size_of(order, i);
    const std::size_t node = level_start[order] + i;
    const unsigned estimate = estimates[node];
    const std::uint64_t* sum = shifted + node * kShiftedRow;
    Choice best;
    for (unsigned k = lowest_tried(estimate); k <= highest_tried(estimate); ++k) {
      const std::uint64_t bits = kRiceParameterBits + n * (k + 1) + sum[k];
      if (bits < best.bits) best = {bits, k, 0};
    }
    const unsigned width = widths[level_start[order] + i];
    if (width <= kMaxEscapeWidth && kEscapeHeaderBits + n * width < best.bits)
      best = {kEscapeHeaderBits + n * width, kRiceEscapeParameter, width};
    return best;
  };

  // Largest order first, so that ties keep the larger order.
  std::uint64_t best_bits = std::numeric_limits<std::uint64_t>::max();
  std::uint32_t best_order = max_order;
  for (std::uint32_t order = max_order;; --order) {
    std::uint64_t bits = kResidualHeaderBits;
    for (std::size_t i = 0; i < (std::size_t{1} << order); ++i) bits += choose(order, i).bits;
    if (bits < best_bits) {
      best_bits = bits;
      best_order = order;
    }
    if (order == min_order) break;
  }

  if (!rice_contents_reserve(out, std::max(kMinRiceContentsOrder, best_order))) return std::nullopt;
  for (std::size_t i = 0; i < (std::size_t{1} << best_order); ++i) {
    const Choice choice = choose(best_order, i);
    out.parameters[i] = choice.parameter;
    out.raw_bits[i] = choice.raw_bits;
  }
  partition_order = best_order;
  return best_bits;
}

}  // namespace velk
