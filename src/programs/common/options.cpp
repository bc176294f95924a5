/*
 * Completes encoder settings in two steps: a preset supplies the defaults, then the block size is
 * settled before the partition orders derived from it.
 */
#include "common/options.h"

#include "velk/encoder_presets.h"

namespace velk::program {

EncoderSettings default_level_settings() {
  EncoderSettings settings;
  apply_encoder_preset(settings, kDefaultEncoderPreset);
  return settings;
}

EncoderSettings coding_settings(const ProgramOptions& options) {
  EncoderSettings settings = options.encoder;
  settings.blocksize = options.blocksize.value_or(default_blocksize(settings));
  if (options.partition_orders) {
    settings.min_partition_order = options.partition_orders->min;
    settings.max_partition_order = options.partition_orders->max;
  } else {
    // One order serves as both minimum and maximum: a block size of 1152 gives 2, 4096 gives 3 and
    // 4609 gives 4.
    const unsigned order = settings.blocksize <= 1152 ? 2 : settings.blocksize <= 4608 ? 3 : 4;
    settings.min_partition_order = order;
    settings.max_partition_order = order;
  }
  return settings;
}

}  // namespace velk::program
