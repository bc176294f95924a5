/*
 * Fills the encoder settings and the partition orders for a whole compression level at once,
 * either from the library's preset or from fixed maximum-effort values.
 */
#include "cli/presets.h"

#include "velk/encoder_presets.h"
#include "velk/format.h"

namespace velk::cli {

void apply_compression_preset(program::ProgramOptions& options, unsigned level) {
  // Returns before the first write, so a level out of range leaves the options as they were.
  if (level > kHighestEncoderPreset) return;
  apply_encoder_preset(options.encoder, level);
  // The preset writes its orders into the encoder record; this copies them to the options' own
  // pair, replacing an earlier one.
  options.partition_orders =
      program::PartitionOrders{options.encoder.min_partition_order, options.encoder.max_partition_order};
}

void apply_impractical_compression(program::ProgramOptions& options) {
  EncoderSettings& encoder = options.encoder;
  // The block size isn't touched here either, so a given one stays.
  encoder.streamable_subset = false;
  encoder.exhaustive_model_search = true;
  encoder.escape_coding = true;
  encoder.mid_side = true;
  encoder.adaptive_mid_side = false;
  encoder.qlp_coeff_precision_search = true;
  encoder.rice_search_distance = 0;
  encoder.max_lpc_order = kMaxLpcOrder;
  options.partition_orders = program::PartitionOrders{0, kMaxPartitionOrderOption};
}

}  // namespace velk::cli
