// The search for the cheapest subframe of one channel: VERBATIM, CONSTANT, FIXED and LPC
// candidates, each costed in bits, the smallest kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "encoder/analysis_windows.h"
#include "encoder/lpc.h"
#include "encoder/prediction_slots.h"
#include "encoder/real.h"
#include "encoder/rice_partition.h"
#include "velk/format.h"

namespace velk {

struct SearchSettings {
  unsigned max_lpc_order = 0;        // 0 disables LPC
  unsigned qlp_coeff_precision = 0;  // already resolved: 5 to 15
  bool qlp_coeff_precision_search = false;
  bool exhaustive_model_search = false;
  bool disable_constant_subframes = false;
  bool disable_fixed_subframes = false;
  bool disable_verbatim_subframes = false;

  // The extra effort levels' LPC search, all off by default. With analysis windows the
  // autocorrelation is taken of each windowed copy of the block in turn, in place of the block
  // as it is.
  std::array<AnalysisWindow, kMaxAnalysisWindows> windows{};
  std::size_t window_count = 0;
  bool precise_autocorrelation = false;  // in double precision throughout (with windows only)
  bool rounded_quantization = false;     // quantize_lpc_rounded in place of quantize_lpc
  unsigned lpc_order_search = 0;         // orders either side of the estimated one, where it is used
  unsigned lpc_refinements = 0;          // rounds of refine_lpc (lpc_refinement.h)
  unsigned precision_search = 0;         // precisions tried either side of the configured one

  std::span<const AnalysisWindow> analysis_windows() const { return std::span(windows).first(window_count); }
};

// Bit counts are kept in 64 bits so that no candidate, however bad, can wrap around and look
// cheap. "No candidate yet" is the largest value.
inline constexpr std::uint64_t kNoCandidate = ~std::uint64_t{0};

// One coded channel's two candidate slots: `best` holds the best candidate so far, the other
// the one being tried. Candidates are built in place; a winner only flips `best`.
struct ChannelWorkspace {
  std::array<Subframe, 2> subframe;
  std::array<RiceContents, 2> rice;
  std::array<std::vector<std::int32_t>, 2> residual;
  unsigned best = 0;
  std::uint64_t best_bits = 0;
  unsigned sbps = 0;  // sample width after the wasted bits
  // The block's autocorrelation when the caller computed it beforehand (for as many lags as the
  // LPC search takes); otherwise the search computes it from the reals.
  std::array<Real, kMaxLpcOrder + 1> autoc{};
  bool has_autoc = false;

  // False when memory runs out.
  [[nodiscard]] bool reserve(std::uint32_t blocksize, std::uint32_t max_partition_order);
  const Subframe& best_subframe() const { return subframe[best]; }
};

// Storage shared by the searches of all channels.
struct SearchScratch {
  PartitionScratch partition;
  // The analysis windows' weights for the block length being coded (prepared by the caller),
  // and room for one windowed copy of a block.
  WindowBank windows;
  std::vector<double> windowed;
  std::array<double, kMaxLpcOrder + 1> precise_autoc{};
  // refine_lpc's copy of the signal and weight of each residual.
  std::vector<double> refine_signal, refine_weights;
  LpCoefficients lp_coeff{};
  std::array<double, kMaxLpcOrder> lpc_error{};
  std::array<Real, kMaxLpcOrder + 1> autoc{};
};

// Shifts the signal right by the number of low zero bits all its samples share and returns
// that number (0 for an all-zero signal).
unsigned remove_wasted_bits(std::span<std::int32_t> signal);

std::uint64_t evaluate_verbatim(std::span<const std::int32_t> signal, unsigned sbps, Subframe& subframe);
std::uint64_t evaluate_constant(std::int32_t value, unsigned sbps, Subframe& subframe);

// FIXED of `order` on the block `signal`; the residual goes into `residual`. Nothing when
// memory runs out.
std::optional<std::uint64_t> evaluate_fixed(std::span<const std::int32_t> signal, std::span<std::int32_t> residual,
                                            unsigned sbps, unsigned order, unsigned rice_parameter,
                                            const PartitionSettings& partitions, Subframe& subframe, RiceContents& rice,
                                            PartitionScratch& scratch);

// LPC of `order` (lp_coeff.size()) and `precision`, taken as it is; 0 when the coefficients
// cannot be quantised. Nothing when memory runs out.
std::optional<std::uint64_t> evaluate_lpc(std::span<const std::int32_t> signal, std::span<std::int32_t> residual,
                                          std::span<const Real> lp_coeff, unsigned sbps, unsigned precision,
                                          unsigned rice_parameter, const PartitionSettings& partitions,
                                          const EncoderPredictionSlots& slots, Subframe& subframe, RiceContents& rice,
                                          PartitionScratch& scratch, bool rounded = false);

// The Rice parameter suggested by an estimate of bits per residual sample.
unsigned rice_parameter_from_estimate(double bits_per_sample);

// Coefficient precisions the LPC search tries: with the precision search every one from 5 to
// 15, without it the configured one (which subframes of up to 16 bits hold below
// 32 - sbps - ilog2(order)).
struct PrecisionRange {
  unsigned min = 0;
  unsigned max = 0;
};
PrecisionRange lpc_precision_range(const SearchSettings& settings);

// The lags the LPC search of a block takes: one more than the largest order tried, 0 when it
// tries none.
unsigned lpc_lags(const SearchSettings& settings, std::uint32_t blocksize);

// Searches the cheapest subframe for the block `signal` (and its reals, needed when LPC is
// on without analysis windows and ws.has_autoc is not set; the windows' weights must be
// prepared in scratch.windows) of width ws.sbps; afterwards ws.best and ws.best_bits name it.
// False when memory runs out.
[[nodiscard]] bool choose_subframe(const SearchSettings& settings, const EncoderPredictionSlots& slots,
                                   const PartitionSettings& partitions, std::span<const std::int32_t> signal,
                                   std::span<const Real> real_signal, ChannelWorkspace& ws, SearchScratch& scratch);

}  // namespace velk
