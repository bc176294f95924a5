// The Rice partition search: which partition order to split a residual into, and one Rice
// parameter per partition, chosen from estimated bit costs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velk/format.h"

namespace velk {

struct PartitionSettings {
  std::uint32_t min_order = 0;
  std::uint32_t max_order = 0;
  // Compute the partition sums once at the largest order and merge them for the smaller ones;
  // worth it only when several orders are tried.
  bool precompute = false;
  // Exact coded sizes in place of the estimate, escape partitions where plain values are
  // cheaper, and each partition's parameter searched this far either side of the estimate.
  bool exact = false;
  unsigned rice_search_distance = 0;
  // The estimated choice as it is, but its size counted exactly as the writer will write it:
  // candidates compared on these can only improve on the one the estimate would keep.
  bool count_exactly = false;
};

// Working storage of the search, sized once for the block size and reused for every residual.
struct PartitionScratch {
  std::vector<std::uint32_t> abs_residual;
  std::vector<std::uint64_t> partition_sums;
  std::vector<std::uint32_t> partition_parameters;  // beside the sums, of the precomputed fits
  std::array<RiceContents, 2> spare;                // the best and the trial partitioning
  // The exact search's: per partition of every order tried, the folded sum, the escape width,
  // the estimated parameter and the range of parameters whose sizes are wanted; per finest
  // partition, those sizes.
  std::vector<std::uint64_t> level_sums;
  std::vector<std::uint32_t> level_widths;
  std::vector<std::uint32_t> level_parameters;
  std::vector<std::uint32_t> lowest_parameter, highest_parameter;
  std::vector<std::uint64_t> shifted_sums;

  // False when memory runs out.
  [[nodiscard]] bool reserve(std::uint32_t blocksize, std::uint32_t max_partition_order, bool precompute);
};

// Smallest Rice parameter k with n * 2^k >= sum, at most 14.
unsigned rice_parameter_for_partition(std::uint64_t samples, std::uint64_t magnitude_sum);

// Estimated cost of coding a partition of these magnitudes with parameter k: its 4-bit
// parameter plus, per residual, k + 1 bits and the magnitude shifted right by k - 1 (by 31
// for k = 0, the shift count wrapping modulo 32).
std::uint64_t rice_partition_cost(std::span<const std::uint32_t> magnitudes, unsigned parameter);

// The exact form of the search (settings.exact): the same choices made on exact sizes, with
// escapes (parameter 15 and the raw width) where they are cheaper.
std::optional<std::uint64_t> best_exact_partition_order(std::span<const std::int32_t> residual,
                                                        std::uint32_t predictor_order,
                                                        const PartitionSettings& settings, PartitionScratch& scratch,
                                                        RiceContents& out, std::uint32_t& partition_order);

// The exact coded size of a residual of a predictor of `predictor_order` in 2^partition_order
// partitions with these Rice parameters (none the escape), coding method and order fields
// included.
std::uint64_t coded_residual_bits(std::span<const std::int32_t> residual, std::uint32_t predictor_order,
                                  std::uint32_t partition_order, std::span<const std::uint32_t> parameters);

// Chooses the partition order and the parameters of a residual of a predictor of
// `predictor_order` (the block holds residual.size() + predictor_order samples).
// `rice_parameter` is the one used at partition order 0. The parameters go into `out` and the
// order into `partition_order`. Returns the estimated bits of the coded residual (coding
// method and order fields included), or nothing when memory runs out.
std::optional<std::uint64_t> best_partition_order(std::span<const std::int32_t> residual, std::uint32_t predictor_order,
                                                  unsigned rice_parameter, const PartitionSettings& settings,
                                                  PartitionScratch& scratch, RiceContents& out,
                                                  std::uint32_t& partition_order);

}  // namespace velk
