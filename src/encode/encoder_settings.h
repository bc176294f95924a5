// The encoder settings the driver passes on, and the one order in which every encoder object
// receives them.
#pragma once

#include <cstdint>

namespace velk::encode {

// Plain values without checks of their own: a bad one shows up only when a setter refuses it in
// the functions below. Numbers start at 0 and switches off, except streamable_subset, so channels,
// sample size and rate have to be filled in before use.
struct EncoderSettings {
  bool verify = false;
  bool streamable_subset = true;
  bool mid_side = false;
  bool adaptive_mid_side = false;
  unsigned channels = 0;
  unsigned bits_per_sample = 0;
  unsigned sample_rate = 0;
  unsigned blocksize = 0;
  unsigned max_lpc_order = 0;
  unsigned qlp_coeff_precision = 0;
  bool qlp_coeff_precision_search = false;
  bool escape_coding = false;
  bool exhaustive_model_search = false;
  unsigned min_partition_order = 0;
  unsigned max_partition_order = 0;
  unsigned rice_search_distance = 0;
  std::uint64_t total_samples_estimate = 0;
  unsigned extra_effort = 0;
  // These three are not passed on by apply_encoder_settings; apply_debug_switches does that, so a
  // caller that wants them in effect calls both.
  bool disable_constant_subframes = false;
  bool disable_fixed_subframes = false;
  bool disable_verbatim_subframes = false;
};

// Every setter of the stream encoder and the layers over it. False when one is refused.
template <typename Encoder>
bool apply_encoder_settings(Encoder& encoder, const EncoderSettings& settings) {
  // The && chain runs the setters left to right and stops at the first refusal: if set_sample_rate
  // refuses, the six before it have taken effect and the block size and later ones are never
  // offered. The caller learns only that one failed, not which.
  return encoder.set_verify(settings.verify) && encoder.set_streamable_subset(settings.streamable_subset) &&
         encoder.set_mid_side(settings.mid_side) && encoder.set_adaptive_mid_side(settings.adaptive_mid_side) &&
         encoder.set_channels(settings.channels) && encoder.set_bits_per_sample(settings.bits_per_sample) &&
         encoder.set_sample_rate(settings.sample_rate) && encoder.set_blocksize(settings.blocksize) &&
         encoder.set_max_lpc_order(settings.max_lpc_order) &&
         encoder.set_qlp_coeff_precision(settings.qlp_coeff_precision) &&
         encoder.set_qlp_coeff_precision_search(settings.qlp_coeff_precision_search) &&
         encoder.set_escape_coding(settings.escape_coding) &&
         encoder.set_exhaustive_model_search(settings.exhaustive_model_search) &&
         encoder.set_min_partition_order(settings.min_partition_order) &&
         encoder.set_max_partition_order(settings.max_partition_order) &&
         encoder.set_rice_search_distance(settings.rice_search_distance) &&
         encoder.set_expected_total_samples(settings.total_samples_estimate) &&
         encoder.set_extra_effort(settings.extra_effort);
}

// Works on any type with these three methods, and likewise stops at the first refusal.
template <typename Encoder>
bool apply_debug_switches(Encoder& encoder, const EncoderSettings& settings) {
  return encoder.disable_constant_subframes(settings.disable_constant_subframes) &&
         encoder.disable_fixed_subframes(settings.disable_fixed_subframes) &&
         encoder.disable_verbatim_subframes(settings.disable_verbatim_subframes);
}

}  // namespace velk::encode
