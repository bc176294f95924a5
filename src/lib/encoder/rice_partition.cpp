#include "encoder/rice_partition.h"
#include "format/allocation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <new>

#include "encoder/wrap.h"
#include "format/vector_clones.h"

namespace velk {

namespace {

// Coding method (2 bits) and partition order (4 bits).
constexpr std::uint64_t kResidualHeaderBits = kEntropyCodingMethodTypeBits + kRicePartitionOrderBits;
// The rice contents are never smaller than this order.
constexpr std::uint32_t kMinRiceContentsOrder = 6;

// The sum of the magnitudes, each shifted right by `shift`. Sum is 32 bits when the caller
// knows that no sum can exceed that (eight lanes to a vector instead of four), else 64.
template <typename Sum>
inline std::uint64_t shifted_sum(std::span<const std::uint32_t> magnitudes, unsigned shift) {
  Sum sum = 0;
  for (const std::uint32_t a : magnitudes) sum += static_cast<Sum>(a >> shift);
  return sum;
}

// Estimated cost as rice_partition_cost gives it.
template <typename Sum>
inline std::uint64_t partition_cost(std::span<const std::uint32_t> magnitudes, unsigned parameter) {
  const unsigned shift = (parameter - 1) & 31;
  return kRiceParameterBits + magnitudes.size() * (parameter + 1) + shifted_sum<Sum>(magnitudes, shift);
}

// Fits one partition order: the parameter of every partition and the estimated bits, or
// nothing when the first partition would hold no residual. `sums` holds the magnitude sum of
// each partition, or is empty to have them computed here.
template <typename Sum>
VELK_VECTOR_CLONES std::optional<std::uint64_t> fit_partition_order(std::span<const std::uint32_t> magnitudes,
                                                                    std::uint32_t predictor_order, std::uint32_t order,
                                                                    unsigned suggested_parameter,
                                                                    std::span<const std::uint64_t> sums,
                                                                    RiceContents& contents) {
  if (order == 0) {
    contents.parameters[0] = suggested_parameter;
    contents.raw_bits[0] = 0;
    return kResidualHeaderBits + partition_cost<Sum>(magnitudes, suggested_parameter);
  }
  const std::size_t partition_samples = (magnitudes.size() + predictor_order) >> order;
  const std::size_t partitions = std::size_t{1} << order;
  std::uint64_t bits = kResidualHeaderBits;
  std::size_t start = 0;
  for (std::size_t i = 0; i < partitions; ++i) {
    std::size_t n = partition_samples;
    if (i == 0) {
      if (n <= predictor_order) return std::nullopt;
      n -= predictor_order;
    }
    const auto partition = magnitudes.subspan(start, n);
    const std::uint64_t sum = sums.empty() ? shifted_sum<Sum>(partition, 0) : sums[i];
    const unsigned parameter = rice_parameter_for_partition(n, sum);
    contents.parameters[i] = parameter;
    contents.raw_bits[i] = 0;
    bits += partition_cost<Sum>(partition, parameter);
    start += n;
  }
  return bits;
}

// Magnitude sums of every partition at max_order, then at each smaller order down to
// min_order, each level after the one before it. Returns the sums as one span.
template <typename Sum>
VELK_VECTOR_CLONES std::span<const std::uint64_t> precompute_partition_sums(std::span<const std::uint32_t> magnitudes,
                                                                            std::uint32_t predictor_order,
                                                                            std::uint32_t min_order,
                                                                            std::uint32_t max_order,
                                                                            std::span<std::uint64_t> sums) {
  const std::size_t partitions = std::size_t{1} << max_order;
  const std::size_t partition_samples = (magnitudes.size() + predictor_order) >> max_order;
  std::size_t start = 0;
  for (std::size_t i = 0; i < partitions; ++i) {
    const std::size_t n = i == 0 ? partition_samples - predictor_order : partition_samples;
    sums[i] = shifted_sum<Sum>(magnitudes.subspan(start, n), 0);
    start += n;
  }
  std::size_t from = 0;
  std::size_t to = partitions;
  for (std::uint32_t order = max_order; order > min_order; --order) {
    const std::size_t count = std::size_t{1} << (order - 1);
    for (std::size_t i = 0; i < count; ++i) sums[to + i] = sums[from + 2 * i] + sums[from + 2 * i + 1];
    from = to;
    to += count;
  }
  return sums.first(to);
}

// Every order from max_order down to min_order fitted at once from the precomputed sums (laid
// out as precompute_partition_sums leaves them): the parameter of each partition comes from its
// sum, and the folded magnitudes of each finest partition are summed once for every distinct
// shift that the orders above it ask for, instead of once per order; the orders' parameters
// mostly agree, so that is far fewer passes. Gives the bits of each order exactly as
// fit_partition_order would, and the parameters in `parameters` (same layout as the sums).
// Returns the smallest order fitted: like the direct fits it stops above the first order whose
// first partition would hold no residual.
template <typename Sum>
VELK_VECTOR_CLONES std::uint32_t fit_orders_from_sums(std::span<const std::uint32_t> magnitudes,
                                                      std::uint32_t predictor_order, std::uint32_t min_order,
                                                      std::uint32_t max_order, unsigned suggested_parameter,
                                                      std::span<const std::uint64_t> sums,
                                                      std::span<std::uint32_t> parameters,
                                                      std::span<std::uint64_t, kMaxRicePartitionOrder + 1> bits) {
  const std::size_t total = magnitudes.size() + predictor_order;
  std::uint32_t lowest = max_order + 1;
  std::array<std::size_t, kMaxRicePartitionOrder + 1> level_start{};
  std::size_t start = 0;
  for (std::uint32_t order = max_order;; --order) {
    const std::size_t partition_samples = total >> order;
    if (order > 0 && partition_samples <= predictor_order) break;
    level_start[order] = start;
    const std::size_t partitions = std::size_t{1} << order;
    std::uint64_t order_bits = kResidualHeaderBits;
    for (std::size_t i = 0; i < partitions; ++i) {
      const std::size_t n = order == 0 ? magnitudes.size() : partition_samples - (i == 0 ? predictor_order : 0);
      const unsigned parameter = order == 0 ? suggested_parameter : rice_parameter_for_partition(n, sums[start + i]);
      parameters[start + i] = parameter;
      order_bits += kRiceParameterBits + n * (parameter + 1);
    }
    bits[order] = order_bits;
    start += partitions;
    lowest = order;
    if (order == min_order) break;
  }
  if (lowest > max_order) return lowest;

  const std::size_t finest = std::size_t{1} << max_order;
  const std::size_t finest_samples = total >> max_order;
  std::size_t at = 0;
  for (std::size_t j = 0; j < finest; ++j) {
    const std::size_t n = finest_samples - (j == 0 ? predictor_order : 0);
    const auto partition = magnitudes.subspan(at, n);
    at += n;
    // Only the first `distinct` entries are ever read.
    std::array<unsigned, kMaxRicePartitionOrder + 1> shifts;
    std::array<std::uint64_t, kMaxRicePartitionOrder + 1> folded;
    unsigned distinct = 0;
    for (std::uint32_t order = max_order;; --order) {
      const unsigned parameter = parameters[level_start[order] + (j >> (max_order - order))];
      const unsigned shift = (parameter - 1) & 31;
      unsigned k = 0;
      while (k < distinct && shifts[k] != shift) ++k;
      if (k == distinct) {
        shifts[k] = shift;
        folded[k] = shifted_sum<Sum>(partition, shift);
        ++distinct;
      }
      bits[order] += folded[k];
      if (order == lowest) break;
    }
  }
  return lowest;
}

std::span<const std::uint64_t> precomputed_sums(bool narrow, std::span<const std::uint32_t> magnitudes,
                                                std::uint32_t predictor_order, std::uint32_t min_order,
                                                std::uint32_t max_order, std::span<std::uint64_t> room) {
  return narrow ? precompute_partition_sums<std::uint32_t>(magnitudes, predictor_order, min_order, max_order, room)
                : precompute_partition_sums<std::uint64_t>(magnitudes, predictor_order, min_order, max_order, room);
}

// The magnitudes of the residual; returns the largest.
VELK_VECTOR_CLONES std::uint32_t fill_magnitudes(std::span<const std::int32_t> residual, std::uint32_t* magnitudes) {
  std::uint32_t largest = 0;
  for (std::size_t i = 0; i < residual.size(); ++i) {
    magnitudes[i] = wrap::magnitude(residual[i]);
    largest = std::max(largest, magnitudes[i]);
  }
  return largest;
}

// fill_magnitudes that also sums each partition of one order, `first` residuals in the first
// and `each` in every other, in 32 bits: exact where the largest magnitude times the count fits
// in 32 bits, which the caller checks. Saves the fit a pass over the magnitudes.
VELK_VECTOR_CLONES std::uint32_t fill_magnitudes_and_sums(std::span<const std::int32_t> residual,
                                                          std::uint32_t* magnitudes, std::size_t first,
                                                          std::size_t each, std::span<std::uint64_t> sums) {
  std::uint32_t largest = 0;
  std::size_t at = 0;
  for (std::size_t p = 0; p < sums.size(); ++p) {
    const std::size_t n = p == 0 ? first : each;
    std::uint32_t sum = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      const std::uint32_t m = wrap::magnitude(residual[i]);
      magnitudes[i] = m;
      largest = std::max(largest, m);
      sum += m;
    }
    sums[p] = sum;
    at += n;
  }
  return largest;
}

// The partition orders whose sums the fill may take, on the stack.
constexpr std::uint32_t kMaxFilledSumsOrder = 8;

}  // namespace

bool PartitionScratch::reserve(std::uint32_t blocksize, std::uint32_t max_partition_order, bool precompute) {
  if (!allocating([&] {
        if (abs_residual.size() < blocksize) abs_residual.resize(blocksize);
        if (precompute && partition_sums.size() < 2 * std::size_t{blocksize}) {
          partition_sums.resize(2 * std::size_t{blocksize});
          partition_parameters.resize(2 * std::size_t{blocksize});
        }
      })) {
    return false;
  }
  const std::uint32_t order = std::max(kMinRiceContentsOrder, max_partition_order);
  return rice_contents_reserve(spare[0], order) && rice_contents_reserve(spare[1], order);
}

unsigned rice_parameter_for_partition(std::uint64_t samples, std::uint64_t magnitude_sum) {
  unsigned parameter = 0;
  while (parameter < kMaxRiceParameter && (samples << parameter) < magnitude_sum) ++parameter;
  return parameter;
}

std::uint64_t rice_partition_cost(std::span<const std::uint32_t> magnitudes, unsigned parameter) {
  return partition_cost<std::uint64_t>(magnitudes, parameter);
}

std::uint64_t coded_residual_bits(std::span<const std::int32_t> residual, std::uint32_t predictor_order,
                                  std::uint32_t partition_order, std::span<const std::uint32_t> parameters) {
  const std::size_t per_partition = (residual.size() + predictor_order) >> partition_order;
  std::uint64_t bits = kResidualHeaderBits;
  std::size_t at = 0;
  for (std::size_t j = 0; j < (std::size_t{1} << partition_order); ++j) {
    const std::size_t n = j == 0 ? per_partition - predictor_order : per_partition;
    const unsigned k = parameters[j];
    std::uint64_t quotients = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      const auto v = static_cast<std::uint32_t>(residual[i]);
      quotients += ((v << 1) ^ (0u - (v >> 31))) >> k;  // the value the Rice code folds r to
    }
    bits += kRiceParameterBits + n * (k + 1) + quotients;
    at += n;
  }
  return bits;
}

std::optional<std::uint64_t> best_partition_order(std::span<const std::int32_t> residual, std::uint32_t predictor_order,
                                                  unsigned rice_parameter, const PartitionSettings& settings,
                                                  PartitionScratch& scratch, RiceContents& out,
                                                  std::uint32_t& partition_order) {
  if (settings.exact)
    return best_exact_partition_order(residual, predictor_order, settings, scratch, out, partition_order);
  const std::size_t count = residual.size();
  const auto blocksize = static_cast<std::uint32_t>(count + predictor_order);

  // Partitions must tile the block and the first must keep at least one residual.
  std::uint32_t max_order = std::min(settings.max_order, partition_order_limit_from_block_size(blocksize));
  max_order = partition_order_limit_for_predictor(max_order, blocksize, predictor_order);
  const std::uint32_t min_order = std::min(settings.min_order, max_order);

  if (!scratch.reserve(blocksize, max_order, settings.precompute)) return std::nullopt;
  const std::span<std::uint32_t> magnitudes(scratch.abs_residual.data(), count);
  // One order fitted directly: its partition sums come with the magnitudes.
  const std::size_t single_partition_samples = blocksize >> max_order;
  const bool filled_sums = !settings.precompute && min_order == max_order && max_order >= 1 &&
                           max_order <= kMaxFilledSumsOrder && single_partition_samples > predictor_order;
  std::array<std::uint64_t, std::size_t{1} << kMaxFilledSumsOrder> filled;
  const std::span<std::uint64_t> single_sums(filled.data(), filled_sums ? std::size_t{1} << max_order : 0);
  // When the largest magnitude times the count fits in 32 bits, so does every sum.
  const std::uint32_t largest =
      filled_sums ? fill_magnitudes_and_sums(residual, magnitudes.data(), single_partition_samples - predictor_order,
                                             single_partition_samples, single_sums)
                  : fill_magnitudes(residual, magnitudes.data());
  const bool narrow = count == 0 || largest <= std::numeric_limits<std::uint32_t>::max() / count;

  unsigned best = 0;
  bool have_best = false;
  std::uint64_t best_bits = 0;
  std::uint32_t best_order = 0;
  const auto consider = [&](std::uint32_t order, std::span<const std::uint64_t> sums) {
    const unsigned trial = have_best ? 1 - best : 0;
    const auto bits = narrow ? fit_partition_order<std::uint32_t>(magnitudes, predictor_order, order, rice_parameter,
                                                                  sums, scratch.spare[trial])
                             : fit_partition_order<std::uint64_t>(magnitudes, predictor_order, order, rice_parameter,
                                                                  sums, scratch.spare[trial]);
    if (!bits) return false;
    if (!have_best || *bits < best_bits) {
      best = trial;
      best_bits = *bits;
      best_order = order;
      have_best = true;
    }
    return true;
  };

  const RiceContents* chosen = nullptr;
  // Fitting every order at once saves passes over the residual but costs bookkeeping per finest
  // partition, which only pays while those hold a few dozen residuals or more.
  constexpr std::size_t kFewestForJointFits = 32;
  const bool joint_fits = ((count + predictor_order) >> max_order) >= kFewestForJointFits;
  if (settings.precompute && !joint_fits) {
    // Largest order first, so ties keep the larger order.
    auto sums = precomputed_sums(narrow, magnitudes, predictor_order, min_order, max_order, scratch.partition_sums);
    for (std::uint32_t order = max_order;; --order) {
      const std::size_t partitions = std::size_t{1} << order;
      if (!consider(order, sums.first(partitions))) break;
      sums = sums.subspan(partitions);
      if (order == min_order) break;
    }
  } else if (settings.precompute) {
    const auto sums =
        precomputed_sums(narrow, magnitudes, predictor_order, min_order, max_order, scratch.partition_sums);
    const std::span<std::uint32_t> parameters(scratch.partition_parameters);
    std::array<std::uint64_t, kMaxRicePartitionOrder + 1> bits{};
    const std::uint32_t lowest =
        narrow ? fit_orders_from_sums<std::uint32_t>(magnitudes, predictor_order, min_order, max_order, rice_parameter,
                                                     sums, parameters, bits)
               : fit_orders_from_sums<std::uint64_t>(magnitudes, predictor_order, min_order, max_order, rice_parameter,
                                                     sums, parameters, bits);
    // Largest order first, so ties keep the larger order.
    std::size_t level = 0, best_level = 0;
    for (std::uint32_t order = max_order; order >= lowest && order <= max_order; --order) {
      if (!have_best || bits[order] < best_bits) {
        best_bits = bits[order];
        best_order = order;
        best_level = level;
        have_best = true;
      }
      level += std::size_t{1} << order;
      if (order == 0) break;
    }
    if (have_best) {
      RiceContents& contents = scratch.spare[0];
      const std::size_t partitions = std::size_t{1} << best_order;
      const auto first = parameters.begin() + static_cast<std::ptrdiff_t>(best_level);
      std::copy_n(first, partitions, contents.parameters.begin());
      std::fill_n(contents.raw_bits.begin(), partitions, 0u);
      chosen = &contents;
    }
  } else if (filled_sums && narrow) {
    (void)consider(max_order, single_sums);  // the first partition holds residuals: it fits
  } else {
    for (std::uint32_t order = min_order; order <= max_order; ++order)
      if (!consider(order, {})) break;
  }
  // Order 0 always fits; this only guards the invariant.
  if (!have_best) consider(0, {});
  if (chosen == nullptr) chosen = &scratch.spare[best];

  if (!rice_contents_reserve(out, std::max(kMinRiceContentsOrder, best_order))) return std::nullopt;
  const std::size_t partitions = std::size_t{1} << best_order;
  std::copy_n(chosen->parameters.begin(), partitions, out.parameters.begin());
  std::copy_n(chosen->raw_bits.begin(), partitions, out.raw_bits.begin());
  partition_order = best_order;
  if (settings.count_exactly) return coded_residual_bits(residual, predictor_order, best_order, out.parameters);
  return best_bits;
}

}  // namespace velk
