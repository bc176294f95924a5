#include "cli/presets.h"

#include <array>

namespace velk::cli {

namespace {

struct Preset {
  bool exhaustive_model_search;
  bool escape_coding;
  bool mid_side;
  bool adaptive_mid_side;
  int qlp_coeff_precision;
  int min_partition_order;
  int max_partition_order;
  int rice_search_distance;
  int max_lpc_order;
};

constexpr std::array<Preset, kHighestPreset + 1> kPresets = {{
    {false, false, false, false, 0, 2, 2, 0, 0},
    {false, false, true, true, 0, 2, 2, 0, 0},
    {false, false, true, false, 0, 0, 3, 0, 0},
    {false, false, false, false, 0, 3, 3, 0, 6},
    {false, false, true, true, 0, 3, 3, 0, 8},
    {false, false, true, false, 0, 3, 3, 0, 8},
    {false, false, true, false, 0, 0, 4, 0, 8},
    {true, false, true, false, 0, 0, 6, 0, 8},
    {true, false, true, false, 0, 0, 6, 0, 12},
}};

void apply(ProgramOptions& options, const Preset& preset) {
  options.exhaustive_model_search = preset.exhaustive_model_search;
  options.escape_coding = preset.escape_coding;
  options.mid_side = preset.mid_side;
  options.adaptive_mid_side = preset.adaptive_mid_side;
  options.qlp_coeff_precision = preset.qlp_coeff_precision;
  options.min_partition_order = preset.min_partition_order;
  options.max_partition_order = preset.max_partition_order;
  options.rice_search_distance = preset.rice_search_distance;
  options.max_lpc_order = preset.max_lpc_order;
}

}  // namespace

void apply_compression_preset(ProgramOptions& options, unsigned level) {
  if (level <= kHighestPreset) apply(options, kPresets[level]);
}

void apply_impractical_compression(ProgramOptions& options) {
  options.lax = true;
  options.exhaustive_model_search = true;
  options.escape_coding = true;
  options.mid_side = true;
  options.adaptive_mid_side = false;
  options.qlp_coeff_precision_search = true;
  options.min_partition_order = 0;
  options.max_partition_order = 16;
  options.rice_search_distance = 0;
  options.max_lpc_order = 32;
}

}  // namespace velk::cli
