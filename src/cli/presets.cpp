/*
 * Overwrites groups of encoder settings inside ProgramOptions, either from a numbered preset or
 * with fixed extremes. Both functions write straight over earlier values, so the later of two
 * calls decides each field they share.
 */
#include "cli/presets.h"

#include <optional>

namespace velk::cli {

void apply_compression_preset(program::ProgramOptions& options, unsigned level) {
  const std::optional<EncoderSettings> preset = encoder_preset(level);
  // A level without a preset changes nothing, partition_orders_given included.
  if (!preset) return;
  EncoderSettings& encoder = options.encoder;
  encoder.exhaustive_model_search = preset->exhaustive_model_search;
  encoder.escape_coding = preset->escape_coding;
  encoder.mid_side = preset->mid_side;
  encoder.adaptive_mid_side = preset->adaptive_mid_side;
  encoder.qlp_coeff_precision = preset->qlp_coeff_precision;
  encoder.min_partition_order = preset->min_partition_order;
  encoder.max_partition_order = preset->max_partition_order;
  encoder.rice_search_distance = preset->rice_search_distance;
  encoder.max_lpc_order = preset->max_lpc_order;
  options.partition_orders_given = true;
}

void apply_impractical_compression(program::ProgramOptions& options) {
  EncoderSettings& encoder = options.encoder;
  // apply_compression_preset touches neither this field nor qlp_coeff_precision_search, so both
  // stay as set here when a preset is applied afterwards.
  encoder.streamable_subset = false;
  encoder.exhaustive_model_search = true;
  encoder.escape_coding = true;
  encoder.mid_side = true;
  // Cleared explicitly because an earlier preset may have turned it on.
  encoder.adaptive_mid_side = false;
  encoder.qlp_coeff_precision_search = true;
  encoder.min_partition_order = 0;
  encoder.max_partition_order = 16;
  encoder.rice_search_distance = 0;
  encoder.max_lpc_order = 32;
  options.partition_orders_given = true;
}

}  // namespace velk::cli
