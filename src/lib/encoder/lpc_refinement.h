// Refinement of a chosen LPC predictor, for the extra effort levels: its coefficients fitted
// again with each sample weighted by the inverse of its last residual, which fits them to the
// magnitudes a Rice code pays for rather than to their squares. The refined predictor is kept
// only where it codes smaller.
#pragma once

#include <cstdint>
#include <span>

#include "encoder/subframe_search.h"

namespace velk {

// Up to settings.lpc_refinements rounds on the best subframe of `ws` when it is LPC, each
// kept if smaller (stopping at the first that is not). False when memory runs out.
bool refine_lpc(const SearchSettings& settings, const EncoderPredictionSlots& slots,
                const PartitionSettings& partitions, std::span<const std::int32_t> signal, ChannelWorkspace& ws,
                SearchScratch& scratch);

}  // namespace velk
