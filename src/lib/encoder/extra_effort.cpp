#include "encoder/extra_effort.h"

#include <algorithm>

namespace velk {

namespace {

void add_windows(SearchSettings& lpc, WindowShape shape, unsigned parts) {
  for (unsigned part = 0; part < parts && lpc.window_count < kMaxAnalysisWindows; ++part)
    lpc.windows[lpc.window_count++] = AnalysisWindow{shape, 0.5, parts, part};
}

}  // namespace

// Each level adds the tools that gained the most on real audio for the time they take.
ExtraEffort extra_effort(unsigned level) {
  ExtraEffort effort;
  level = std::min(level, kMaxExtraEffort);
  if (level == 0) return effort;

  SearchSettings& lpc = effort.lpc;
  // Level 1, about as fast as the search without it: the block tapered, and each half of it,
  // as the LPC analysis windows, analysed in double precision throughout; coefficients
  // rounded; exact sizes with escape partitions; every frame's stereo choice made afresh.
  add_windows(lpc, WindowShape::TUKEY, 1);
  add_windows(lpc, WindowShape::PART, 2);
  lpc.precise_autocorrelation = true;
  lpc.rounded_quantization = true;
  effort.exact_partitions = true;
  effort.rice_search_distance = 1;
  effort.stereo_every_frame = true;
  // Level 2: variable block sizes down to an eighth of the block, chosen from estimates, the
  // parts shorter than the block searched less widely than the block.
  if (level >= 2) {
    effort.split_depth = 3;
    effort.split_search = SplitSearch::ESTIMATED;
    effort.light_parts = true;
  }
  // Level 3: each split the estimates propose coded both ways.
  if (level >= 3) effort.split_search = SplitSearch::CHECKED;
  // Level 4: the block less each of its thirds as windows too; the chosen predictor refined.
  if (level >= 4) {
    add_windows(lpc, WindowShape::PUNCHOUT, 3);
    lpc.lpc_refinements = 1;
  }
  // Level 5: more orders around the estimated one, more refinement.
  if (level >= 5) {
    lpc.lpc_order_search = 1;
    lpc.lpc_refinements = 3;
  }
  // Level 6: every split coded, every part searched as widely as the block, and the
  // precisions either side of the configured one.
  if (level >= 6) {
    effort.split_search = SplitSearch::CODED;
    effort.light_parts = false;
    lpc.precision_search = 1;
  }
  return effort;
}

void add_extra_effort(const ExtraEffort& effort, FrameCoderSettings& settings) {
  SearchSettings& search = settings.search;
  search.windows = effort.lpc.windows;
  search.window_count = effort.lpc.window_count;
  search.precise_autocorrelation = effort.lpc.precise_autocorrelation;
  search.rounded_quantization = effort.lpc.rounded_quantization;
  search.lpc_order_search = effort.lpc.lpc_order_search;
  search.lpc_refinements = effort.lpc.lpc_refinements;
  search.precision_search = effort.lpc.precision_search;
  settings.exact_partitions = effort.exact_partitions;
  settings.rice_search_distance = effort.rice_search_distance;
  settings.stereo_every_frame = effort.stereo_every_frame;
  settings.light_parts = effort.light_parts;
}

}  // namespace velk
