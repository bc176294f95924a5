/*
 * Turns a compression level into encoder settings by copying one row of a constant table into the
 * options. The impractical maximum has no row: it writes its fields directly, including two that
 * the presets leave alone. Both paths overwrite what was set before and mark the partition orders
 * as given, so validation later keeps them. The block size stays open here, and validation derives
 * it from the LPC order chosen.
 */
#include "cli/presets.h"

#include <array>

namespace velk::cli {

namespace {

// What a preset sets; everything else stays as the options left it.
struct Preset {
  // These defaults count as settings: a field that a table row omits is still written, as false or
  // 0.
  bool exhaustive_model_search = false;
  bool escape_coding = false;
  bool mid_side = false;
  bool adaptive_mid_side = false;
  unsigned qlp_coeff_precision = 0;
  unsigned min_partition_order = 0;
  unsigned max_partition_order = 0;
  unsigned rice_search_distance = 0;
  unsigned max_lpc_order = 0;
};

// The index is the level, so the order of rows matters. Levels 0 to 2 leave max_lpc_order at 0,
// for which validation picks a block size of 1152 unless one was given; the others get 4608.
constexpr std::array<Preset, kHighestPreset + 1> kPresets = {{
    {.min_partition_order = 2, .max_partition_order = 2},
    {.mid_side = true, .adaptive_mid_side = true, .min_partition_order = 2, .max_partition_order = 2},
    {.mid_side = true, .min_partition_order = 0, .max_partition_order = 3},
    {.min_partition_order = 3, .max_partition_order = 3, .max_lpc_order = 6},
    {.mid_side = true, .adaptive_mid_side = true, .min_partition_order = 3, .max_partition_order = 3, .max_lpc_order = 8},
    {.mid_side = true, .min_partition_order = 3, .max_partition_order = 3, .max_lpc_order = 8},
    {.mid_side = true, .min_partition_order = 0, .max_partition_order = 4, .max_lpc_order = 8},
    {.exhaustive_model_search = true, .mid_side = true, .min_partition_order = 0, .max_partition_order = 6, .max_lpc_order = 8},
    {.exhaustive_model_search = true, .mid_side = true, .min_partition_order = 0, .max_partition_order = 6, .max_lpc_order = 12},
}};

// Each field is assigned unconditionally, so a value set before the call is lost and one set after
// it stands.
void apply(program::ProgramOptions& options, const Preset& preset) {
  EncoderSettings& encoder = options.encoder;
  encoder.exhaustive_model_search = preset.exhaustive_model_search;
  encoder.escape_coding = preset.escape_coding;
  encoder.mid_side = preset.mid_side;
  encoder.adaptive_mid_side = preset.adaptive_mid_side;
  encoder.qlp_coeff_precision = preset.qlp_coeff_precision;
  encoder.min_partition_order = preset.min_partition_order;
  encoder.max_partition_order = preset.max_partition_order;
  encoder.rice_search_distance = preset.rice_search_distance;
  encoder.max_lpc_order = preset.max_lpc_order;
  // Without this flag derive_encoding_defaults would replace the orders: level 2 with its default
  // block size of 1152 would get 2,2 instead of 0,3.
  options.partition_orders_given = true;
}

}  // namespace

void apply_compression_preset(program::ProgramOptions& options, unsigned level) {
  // A higher level changes nothing and is not reported; the test also keeps the index inside the
  // table.
  if (level <= kHighestPreset) apply(options, kPresets[level]);
}

void apply_impractical_compression(program::ProgramOptions& options) {
  EncoderSettings& encoder = options.encoder;
  // No preset writes this field or qlp_coeff_precision_search, so a preset applied afterwards
  // leaves both as set here.
  encoder.streamable_subset = false;
  encoder.exhaustive_model_search = true;
  encoder.escape_coding = true;
  encoder.mid_side = true;
  encoder.adaptive_mid_side = false;
  encoder.qlp_coeff_precision_search = true;
  encoder.min_partition_order = 0;
  encoder.max_partition_order = 16;
  encoder.rice_search_distance = 0;
  encoder.max_lpc_order = 32;
  options.partition_orders_given = true;
}

}  // namespace velk::cli
