/*
 * Turns a compression level into a set of encoder settings through a fixed table with one row per
 * level. A full preset is built in order: the row is copied over default settings, the block size
 * is derived from the predictor order just copied, and the extra effort is stored as given. The
 * input format is applied separately and can only switch the stereo modes off, so it belongs after
 * the preset, whose copy would switch them on again.
 */
#include "velk/encoder_presets.h"

#include <array>

#include "velk/stream_encoder.h"

namespace velk {

namespace {

// What a level sets; the block size follows from the predictor order.
struct Preset {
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

// Indexed by level, so the order of the rows matters. Fields a row leaves out keep the defaults
// above: the first three rows have max_lpc_order 0 and so get the shorter block.
constexpr std::array<Preset, kHighestEncoderPreset + 1> kPresets = {{
    {.min_partition_order = 2, .max_partition_order = 2},
    {.mid_side = true, .adaptive_mid_side = true, .min_partition_order = 2, .max_partition_order = 2},
    {.mid_side = true, .min_partition_order = 0, .max_partition_order = 3},
    {.min_partition_order = 3, .max_partition_order = 3, .max_lpc_order = 6},
    {.mid_side = true,
     .adaptive_mid_side = true,
     .min_partition_order = 3,
     .max_partition_order = 3,
     .max_lpc_order = 8},
    {.mid_side = true, .min_partition_order = 3, .max_partition_order = 3, .max_lpc_order = 8},
    {.mid_side = true, .min_partition_order = 0, .max_partition_order = 4, .max_lpc_order = 8},
    {.exhaustive_model_search = true,
     .mid_side = true,
     .min_partition_order = 0,
     .max_partition_order = 6,
     .max_lpc_order = 8},
    {.exhaustive_model_search = true,
     .mid_side = true,
     .min_partition_order = 0,
     .max_partition_order = 6,
     .max_lpc_order = 12},
}};

}  // namespace

// A level above the highest leaves the settings untouched and reports nothing. The block size is
// not set here, so a caller changing the level of existing settings has to update it separately.
void apply_encoder_preset(EncoderSettings& settings, unsigned level) {
  if (level > kHighestEncoderPreset) return;
  const Preset& preset = kPresets[level];
  settings.exhaustive_model_search = preset.exhaustive_model_search;
  settings.escape_coding = preset.escape_coding;
  settings.mid_side = preset.mid_side;
  settings.adaptive_mid_side = preset.adaptive_mid_side;
  settings.qlp_coeff_precision = preset.qlp_coeff_precision;
  settings.min_partition_order = preset.min_partition_order;
  settings.max_partition_order = preset.max_partition_order;
  settings.rice_search_distance = preset.rice_search_distance;
  settings.max_lpc_order = preset.max_lpc_order;
}

unsigned default_blocksize(const EncoderSettings& settings) { return settings.max_lpc_order == 0 ? 1152 : 4608; }

// Either argument out of range gives nothing, rather than being clamped.
std::optional<EncoderSettings> encoder_preset(unsigned level, unsigned extra) {
  if (level > kHighestEncoderPreset || extra > kMaxExtraEffort) return std::nullopt;
  EncoderSettings settings;
  apply_encoder_preset(settings, level);
  // Must follow the preset: level 3 sets max_lpc_order 6, which gives 4608, while level 2 leaves
  // it 0, which gives 1152.
  settings.blocksize = default_blocksize(settings);
  settings.extra_effort = extra;
  return settings;
}

void set_input_format(EncoderSettings& settings, unsigned channels, unsigned bits_per_sample, unsigned sample_rate) {
  settings.channels = channels;
  settings.bits_per_sample = bits_per_sample;
  settings.sample_rate = sample_rate;
  // Stereo modes survive only with exactly two channels. Going from 1 channel back to 2 does not
  // bring them back.
  settings.mid_side = settings.mid_side && channels == 2;
  settings.adaptive_mid_side = settings.adaptive_mid_side && channels == 2;
}

}  // namespace velk
