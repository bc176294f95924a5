/*
 * Finds the cheapest coding of one channel's block by building real candidates and counting their
 * bits. choose_subframe sets a VERBATIM baseline where allowed, then tries CONSTANT alone or FIXED
 * followed by LPC, and falls back to VERBATIM if nothing was kept. Each later candidate is written
 * into the workspace slot that ws.best does not name, and keep_if_cheaper flips ws.best when it
 * wins, so no subframe is copied. Before the search the caller must have called
 * ChannelWorkspace::reserve for the block size, set ws.sbps and, when windows are used, prepared
 * their weights. A false result, or an empty optional from the evaluators, means that memory ran
 * out, not that a candidate lost.
 */
#include "encoder/subframe_search.h"
#include "format/allocation.h"

#include <algorithm>
#include <bit>

#include "encoder/bit_estimates.h"
#include "encoder/fixed.h"
#include "encoder/wrap.h"
#include "format/bit_math.h"

namespace velk {

namespace {

constexpr std::uint64_t kSubframeHeaderBits = kSubframeZeroPadBits + kSubframeTypeBits + kSubframeWastedBitsFlagBits;
constexpr std::uint32_t kMinRiceContentsOrder = 6;

// The method keeps a pointer to `rice`, not a copy, so the contents must outlive the subframe.
// Each slot therefore has its own RiceContents, and a trial cannot overwrite the partitions of the
// best candidate.
EntropyCodingMethod rice_method(std::uint32_t partition_order, const RiceContents& rice) {
  EntropyCodingMethod method;
  method.type = EntropyCodingMethodType::PARTITIONED_RICE;
  method.partition_order = partition_order;
  method.contents = &rice;
  return method;
}

// Keeps the candidate in the trial slot if it is strictly cheaper than the best.
void keep_if_cheaper(ChannelWorkspace& ws, std::uint64_t bits) {
  // A tie keeps the earlier candidate, so the order of the trials matters. With slot 0 best at
  // 1000 bits, a trial of 990 in slot 1 makes slot 1 the best and slot 0 the next trial slot; a
  // losing trial is simply overwritten by the next.
  if (bits < ws.best_bits) {
    ws.best = 1 - ws.best;
    ws.best_bits = bits;
  }
}

// A configured precision as subframes of up to 16 bits have always used it: held to where
// every sum of the prediction stays within 32 bits.
unsigned held_precision(unsigned sbps, unsigned precision, unsigned order) {
  // For 16-bit samples and order 8 the limit is 32 - 16 - 3 = 13, so a configured 14 becomes 13
  // while 12 stays as it is. Wider samples keep the configured precision.
  return sbps <= 16 ? std::min(precision, 32 - sbps - ilog2(order)) : precision;
}

// Reads signal[0], so the block must not be empty; choose_subframe calls it only after its minimum
// length test.
bool is_constant(std::span<const std::int32_t> signal) {
  return std::all_of(signal.begin(), signal.end(), [first = signal[0]](std::int32_t x) { return x == first; });
}

// Costs the guessed order, or every order from 0 to kMaxFixedOrder in the exhaustive search.
// Orders passed over still give true, so the workspace may come back without a new candidate.
bool try_fixed(const SearchSettings& settings, const PartitionSettings& partitions,
               std::span<const std::int32_t> signal, unsigned guessed_order, std::span<const Real, 5> estimates,
               ChannelWorkspace& ws, SearchScratch& scratch) {
  const unsigned first = settings.exhaustive_model_search ? 0 : guessed_order;
  const unsigned last = settings.exhaustive_model_search ? kMaxFixedOrder : guessed_order;
  for (unsigned order = first; order <= last; ++order) {
    const Real estimate = estimates[order];
    // An order expected to need at least the full sample width per residual sample has nothing to
    // gain over VERBATIM. Written as a negated comparison, the test also skips an estimate that is
    // not a number.
    if (!(estimate < static_cast<Real>(ws.sbps))) continue;
    // Taken afresh for every candidate, because the previous one may have flipped ws.best.
    const unsigned trial = 1 - ws.best;
    const auto bits = evaluate_fixed(signal, ws.residual[trial], ws.sbps, order, rice_parameter_from_estimate(estimate),
                                     partitions, ws.subframe[trial], ws.rice[trial], scratch.partition);
    if (!bits) return false;
    keep_if_cheaper(ws, *bits);
  }
  return true;
}

bool try_lpc(const SearchSettings& settings, const EncoderPredictionSlots& slots, const PartitionSettings& partitions,
             std::span<const std::int32_t> signal, std::span<const Real> real_signal, ChannelWorkspace& ws,
             SearchScratch& scratch) {
  const auto blocksize = static_cast<std::uint32_t>(signal.size());
  const unsigned lags = lpc_lags(settings, blocksize);
  if (lags == 0) return true;
  const unsigned max_order = lags - 1;

  // A caller's autocorrelation must cover the same `lags`. Without one, real_signal must hold at
  // least `blocksize` values, which choose_subframe checks before calling.
  if (!ws.has_autoc) slots.autocorrelate(real_signal.first(blocksize), lags, scratch.autoc);
  const std::span<const Real> autoc =
      ws.has_autoc ? std::span<const Real>(ws.autoc) : std::span<const Real>(scratch.autoc);
  // Lag 0 is the signal's energy. At zero there is nothing to predict, and the recursion would
  // divide by it.
  if (autoc[0] == 0.0f) return true;
  const std::span<double> error(scratch.lpc_error.data(), max_order);
  levinson_durbin(autoc, max_order, scratch.lp_coeff, error);

  const unsigned first = settings.exhaustive_model_search ? 1 : best_lpc_order(error, blocksize, ws.sbps);
  const unsigned last = settings.exhaustive_model_search ? max_order : first;
  for (unsigned order = first; order <= last; ++order) {
    // error[order - 1] belongs to `order`, and only blocksize - order samples have a residual,
    // since the first `order` are stored as warm-up.
    const double estimate = expected_residual_bits(error[order - 1], blocksize - order);
    if (estimate >= ws.sbps) continue;
    const unsigned rice_parameter = rice_parameter_from_estimate(estimate);
    const PrecisionRange precisions = lpc_precision_range(settings);
    const std::span<const Real> coefficients(scratch.lp_coeff[order - 1].data(), order);
    for (unsigned precision = precisions.min; precision <= precisions.max; ++precision) {
      // The search takes each precision as it is; the wider sums go through the 64-bit path.
      const unsigned used = settings.qlp_coeff_precision_search ? precision : held_precision(ws.sbps, precision, order);
      const unsigned trial = 1 - ws.best;
      const auto bits = evaluate_lpc(signal, ws.residual[trial], coefficients, ws.sbps, used, rice_parameter,
                                     partitions, slots, ws.subframe[trial], ws.rice[trial], scratch.partition);
      if (!bits) return false;
      // Zero means that the coefficients could not be quantised. Taken as a cost, it would beat
      // every real candidate.
      if (*bits != 0) keep_if_cheaper(ws, *bits);
    }
  }
  return true;
}

// The LPC search with analysis windows: per window, the predictors of the windowed block (of
// the samples as coded, after their wasted bits, which scales every window alike), the
// orders (all of them, or the estimated one and its neighbours) and the precisions around the
// configured one, each candidate costed on the block itself.
bool try_lpc_windowed(const SearchSettings& settings, const EncoderPredictionSlots& slots,
                      const PartitionSettings& partitions, std::span<const std::int32_t> signal, ChannelWorkspace& ws,
                      SearchScratch& scratch) {
  const auto blocksize = static_cast<std::uint32_t>(signal.size());
  const unsigned lags = lpc_lags(settings, blocksize);
  if (lags == 0) return true;
  const unsigned max_order = lags - 1;
  // The buffer only grows, so it may be longer than this block; the span below cuts it to the
  // exact length.
  const bool grown = allocating([&] {
    if (scratch.windowed.size() < blocksize) scratch.windowed.resize(blocksize);
  });
  if (!grown) return false;
  const std::span<double> windowed(scratch.windowed.data(), blocksize);
  const std::span<double> error(scratch.lpc_error.data(), max_order);

  for (std::size_t w = 0; w < settings.window_count; ++w) {
    const std::span<const double> weights = scratch.windows.weights(w);
    if (settings.precise_autocorrelation) {
      // Only where the window is not zero: the sums come out the same.
      std::array<SampleRange, 2> ranges{};
      // Samples outside these ranges are not written and still hold values from an earlier window
      // or block, so the autocorrelation must be given the very same ranges.
      const std::size_t range_count = window_support(settings.windows[w], blocksize, lags, ranges);
      for (std::size_t r = 0; r < range_count; ++r)
        for (std::uint32_t i = ranges[r].begin; i < ranges[r].end; ++i)
          windowed[i] = static_cast<double>(signal[i]) * weights[i];
      const std::span<double> autoc(scratch.precise_autoc.data(), lags);
      autocorrelate_precise_ranges(windowed, std::span(ranges).first(range_count), lags, autoc);
      // Skips this window only: the block may have its non-zero samples where this window is zero,
      // and another window can still see them.
      if (autoc[0] == 0.0) continue;
      levinson_durbin(std::span<const double>(autoc), max_order, scratch.lp_coeff, error);
    } else {
      for (std::uint32_t i = 0; i < blocksize; ++i) windowed[i] = static_cast<double>(signal[i]) * weights[i];
      const std::span<Real> autoc(scratch.autoc.data(), lags);
      autocorrelate_widened(windowed, lags, autoc);
      if (autoc[0] == 0.0f) continue;
      levinson_durbin(std::span<const Real>(autoc), max_order, scratch.lp_coeff, error);
    }

    unsigned first = 1, last = max_order;
    // The exhaustive model search takes every order of the first window only.
    if (!settings.exhaustive_model_search || w > 0) {
      const unsigned guess = best_lpc_order(error, blocksize, ws.sbps);
      // With a guess of 8, a search width of 2 and a maximum of 12, orders 6 to 10 are tried. A
      // guess of 2 starts at 1, as the plain unsigned subtraction would give order 0 or wrap
      // around.
      first = guess > settings.lpc_order_search ? guess - settings.lpc_order_search : 1;
      last = std::min(max_order, guess + settings.lpc_order_search);
    }
    for (unsigned order = first; order <= last; ++order) {
      const double estimate = expected_residual_bits(error[order - 1], blocksize - order);
      if (estimate >= ws.sbps) continue;
      const unsigned rice_parameter = rice_parameter_from_estimate(estimate);
      PrecisionRange precisions = lpc_precision_range(settings);
      // The full precision search already covers the whole range, so widening applies only without
      // it. With limits of 5 and 15, a configured 14 and a width of 3 give 11 to 15; the
      // comparison with d keeps the subtraction from wrapping.
      if (!settings.qlp_coeff_precision_search && settings.precision_search > 0) {
        const unsigned d = settings.precision_search;
        precisions.min = std::max(kMinQlpCoeffPrecision, precisions.min > d ? precisions.min - d : 0u);
        precisions.max = std::min(kMaxQlpCoeffPrecision, precisions.max + d);
      }
      const std::span<const Real> coefficients(scratch.lp_coeff[order - 1].data(), order);
      // Zero matches no real precision, so the first one is evaluated. Clamped repeats are
      // adjacent because precisions rise: with a limit of 13, trying 12 to 15 gives 12, 13, 13, 13
      // and only two evaluations.
      unsigned last_effective = 0;
      for (unsigned precision = precisions.min; precision <= precisions.max; ++precision) {
        // Narrow subframes clamp the precision; a clamped one repeats the candidate before it.
        const unsigned effective = held_precision(ws.sbps, precision, order);
        if (effective == last_effective) continue;
        last_effective = effective;
        const unsigned trial = 1 - ws.best;
        const auto bits =
            evaluate_lpc(signal, ws.residual[trial], coefficients, ws.sbps, effective, rice_parameter, partitions,
                         slots, ws.subframe[trial], ws.rice[trial], scratch.partition, settings.rounded_quantization);
        if (!bits) return false;
        if (*bits != 0) keep_if_cheaper(ws, *bits);
      }
    }
  }
  return true;
}

}  // namespace

// Grows both slots and does not shrink them, so one workspace can serve blocks of varying size.
// The evaluators take their residual spans from this storage without growing it.
bool ChannelWorkspace::reserve(std::uint32_t blocksize, std::uint32_t max_partition_order) {
  if (!allocating([&] {
        for (auto& r : residual)
          if (r.size() < blocksize) r.resize(blocksize);
      })) {
    return false;
  }
  const std::uint32_t order = std::max(kMinRiceContentsOrder, max_partition_order);
  return rice_contents_reserve(rice[0], order) && rice_contents_reserve(rice[1], order);
}

// The order is held below the block size so that at least one residual sample remains. A maximum
// order of 12 gives 13 lags for 4096 samples, 8 lags for 8 samples and none for a single sample.
unsigned lpc_lags(const SearchSettings& settings, std::uint32_t blocksize) {
  if (settings.max_lpc_order == 0 || blocksize == 0) return 0;
  const unsigned max_order = settings.max_lpc_order >= blocksize ? blocksize - 1 : settings.max_lpc_order;
  return max_order == 0 ? 0 : max_order + 1;
}

unsigned remove_wasted_bits(std::span<std::int32_t> signal) {
  std::uint32_t bits = 0;
  // The lowest set bit of the OR of all samples marks the zeros they share: 12, 8 and -4 share two
  // and become 3, 2 and -1. One odd sample settles the answer as 0, so the scan stops there.
  for (std::size_t i = 0; i < signal.size() && !(bits & 1u); ++i) bits |= wrap::u(signal[i]);
  // An all-zero block would otherwise count 32 zeros, and shifting a 32-bit sample by 32 is
  // undefined.
  if (bits == 0) return 0;
  const auto shift = static_cast<unsigned>(std::countr_zero(bits));
  if (shift > 0)
    for (auto& x : signal) x >>= shift;
  return shift;
}

std::uint64_t evaluate_verbatim(std::span<const std::int32_t> signal, unsigned sbps, Subframe& subframe) {
  subframe.type = SubframeType::VERBATIM;
  subframe.verbatim.data = signal;
  return kSubframeHeaderBits + signal.size() * std::uint64_t{sbps};
}

// The cost does not depend on the block length. The caller must have established that every sample
// equals `value`.
std::uint64_t evaluate_constant(std::int32_t value, unsigned sbps, Subframe& subframe) {
  subframe.type = SubframeType::CONSTANT;
  subframe.constant.value = value;
  return kSubframeHeaderBits + sbps;
}

std::optional<std::uint64_t> evaluate_fixed(std::span<const std::int32_t> signal, std::span<std::int32_t> residual,
                                            unsigned sbps, unsigned order, unsigned rice_parameter,
                                            const PartitionSettings& partitions, Subframe& subframe, RiceContents& rice,
                                            PartitionScratch& scratch) {
  // `residual` may be longer than needed; this span holds exactly the samples after the warm-up,
  // and `order` must not exceed the block length.
  const std::span<std::int32_t> out = residual.first(signal.size() - order);
  fixed_residual(signal, order, out);

  std::uint32_t partition_order = 0;
  const auto residual_bits =
      best_partition_order(out, order, rice_parameter, partitions, scratch, rice, partition_order);
  if (!residual_bits) return std::nullopt;

  subframe.type = SubframeType::FIXED;
  subframe.fixed.entropy_coding_method = rice_method(partition_order, rice);
  subframe.fixed.order = order;
  std::copy_n(signal.begin(), order, subframe.fixed.warmup.begin());
  subframe.fixed.residual = out;
  return kSubframeHeaderBits + std::uint64_t{order} * sbps + *residual_bits;
}

std::optional<std::uint64_t> evaluate_lpc(std::span<const std::int32_t> signal, std::span<std::int32_t> residual,
                                          std::span<const Real> lp_coeff, unsigned sbps, unsigned precision,
                                          unsigned rice_parameter, const PartitionSettings& partitions,
                                          const EncoderPredictionSlots& slots, Subframe& subframe, RiceContents& rice,
                                          PartitionScratch& scratch, bool rounded) {
  const auto order = static_cast<unsigned>(lp_coeff.size());
  std::array<std::int32_t, kMaxLpcOrder> qlp_coeff{};
  int shift = 0;
  const QuantizeResult quantized = rounded ? quantize_lpc_rounded(lp_coeff, precision, qlp_coeff, shift)
                                           : quantize_lpc(lp_coeff, precision, qlp_coeff, shift);
  // Returns before the residual and the subframe are touched. Zero cannot be confused with a real
  // cost, which includes at least the header bits.
  if (quantized != QuantizeResult::OK) return 0;

  const std::span<std::int32_t> out = residual.first(signal.size() - order);
  // The residual routine is chosen by the width its sums need, which depends on sample width,
  // precision and order together.
  const LpcResidualFn compute_residual = lpc_residual_slot(slots, lpc_residual_width(sbps, precision, order));
  compute_residual(signal, std::span<const std::int32_t>(qlp_coeff.data(), order), shift, out);

  std::uint32_t partition_order = 0;
  const auto residual_bits =
      best_partition_order(out, order, rice_parameter, partitions, scratch, rice, partition_order);
  if (!residual_bits) return std::nullopt;

  subframe.type = SubframeType::LPC;
  subframe.lpc.entropy_coding_method = rice_method(partition_order, rice);
  subframe.lpc.order = order;
  subframe.lpc.qlp_coeff_precision = precision;
  subframe.lpc.quantization_level = shift;
  subframe.lpc.qlp_coeff = qlp_coeff;
  std::copy_n(signal.begin(), order, subframe.lpc.warmup.begin());
  subframe.lpc.residual = out;
  // Each order costs one coefficient and one warm-up sample: order 8 at precision 14 with 16-bit
  // samples adds 8 * 30 = 240 bits before the residual.
  return kSubframeHeaderBits + kSubframeLpcQlpCoeffPrecisionBits + kSubframeLpcQlpShiftBits +
         std::uint64_t{order} * (precision + sbps) + *residual_bits;
}

unsigned rice_parameter_from_estimate(double bits_per_sample) {
  // One more than the rounded estimate: the residual is folded to twice its magnitude.
  unsigned parameter = bits_per_sample > 0.0 ? static_cast<unsigned>(bits_per_sample + 0.5) : 0;
  ++parameter;
  // An estimate of 3.4 rounds to 3 and gives 4; zero or less gives 1. Results that reach the
  // escape value are replaced by the largest ordinary parameter.
  return parameter >= kRiceEscapeParameter ? kMaxRiceParameter : parameter;
}

PrecisionRange lpc_precision_range(const SearchSettings& settings) {
  if (!settings.qlp_coeff_precision_search) return {settings.qlp_coeff_precision, settings.qlp_coeff_precision};
  // Every precision, among them the one used without the search: the residual arithmetic
  // widens to 64 bits wherever a sum could need it, so no bound is needed.
  return {kMinQlpCoeffPrecision, kMaxQlpCoeffPrecision};
}

bool choose_subframe(const SearchSettings& settings, const EncoderPredictionSlots& slots,
                     const PartitionSettings& partitions, std::span<const std::int32_t> signal,
                     std::span<const Real> real_signal, ChannelWorkspace& ws, SearchScratch& scratch) {
  const std::size_t blocksize = signal.size();
  ws.best = 0;
  // Disabling VERBATIM has no effect on blocks this short, because no other type is tried for
  // them.
  if (settings.disable_verbatim_subframes && blocksize >= kFixedEstimateHistory)
    ws.best_bits = kNoCandidate;
  else
    ws.best_bits = evaluate_verbatim(signal, ws.sbps, ws.subframe[0]);

  if (blocksize >= kFixedEstimateHistory) {
    std::array<Real, kMaxFixedOrder + 1> estimates{};
    const unsigned guessed_order = slots.fixed_best_order(signal, estimates);

    // The first-order estimate is a cheap filter that spares most blocks the full scan;
    // is_constant makes the decision.
    if (!settings.disable_constant_subframes && estimates[1] == 0.0f && is_constant(signal)) {
      // A constant block tries nothing else, even when CONSTANT loses.
      keep_if_cheaper(ws, evaluate_constant(signal[0], ws.sbps, ws.subframe[1 - ws.best]));
    } else {
      // FIXED is tried even when disabled if LPC is off and VERBATIM gave no candidate, since
      // nothing else would be left to try.
      if (!settings.disable_fixed_subframes || (settings.max_lpc_order == 0 && ws.best_bits == kNoCandidate))
        if (!try_fixed(settings, partitions, signal, guessed_order, estimates, ws, scratch)) return false;
      // The windowed search works from the integer samples and ignores real_signal and ws.autoc.
      // The plain search needs one of those two, and LPC is left out when neither is available.
      if (settings.max_lpc_order > 0 && settings.window_count > 0) {
        if (!try_lpc_windowed(settings, slots, partitions, signal, ws, scratch)) return false;
      } else if (settings.max_lpc_order > 0 && (ws.has_autoc || real_signal.size() >= blocksize)) {
        if (!try_lpc(settings, slots, partitions, signal, real_signal, ws, scratch)) return false;
      }
    }
  }

  // Reached when VERBATIM was disabled and every other candidate was skipped or failed to
  // quantise. VERBATIM is then used regardless, so a true result comes with a usable subframe.
  if (ws.best_bits == kNoCandidate) {
    ws.best = 0;
    ws.best_bits = evaluate_verbatim(signal, ws.sbps, ws.subframe[0]);
  }
  return true;
}

}  // namespace velk
