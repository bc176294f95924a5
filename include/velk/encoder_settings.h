// EncoderSettings: every coding setting of the stream encoder in one record. A client fills it
// (from scratch or from the record of a preset) and hands it whole to any encoder layer with
// set_settings(); the encoder checks it once, at init. The per-field setters of the layers are
// thin wrappers over the same record.
#pragma once

#include <cstdint>

namespace velk {

struct EncoderSettings {
  bool verify = false;             // decode every frame again and compare with the input
  bool streamable_subset = true;   // refuse settings outside the streamable subset
  bool mid_side = false;           // try stereo decorrelation (two channels only)
  bool adaptive_mid_side = false;  // ... choosing it only now and then
  unsigned channels = 2;
  unsigned bits_per_sample = 16;
  unsigned sample_rate = 44100;
  unsigned blocksize = 1152;
  unsigned max_lpc_order = 0;        // 0: fixed predictors only
  unsigned qlp_coeff_precision = 0;  // 0: chosen by init from the width and block size
  bool qlp_coeff_precision_search = false;
  bool escape_coding = false;  // accepted and ignored: escape coding is never searched
  bool exhaustive_model_search = false;
  unsigned min_partition_order = 0;
  unsigned max_partition_order = 0;
  unsigned rice_search_distance = 0;         // accepted and ignored
  std::uint64_t total_samples_estimate = 0;  // written into the first STREAMINFO; 0: unknown
  // 0 to 6 (kMaxExtraEffort; above is taken as 6): effort beyond the settings above. From 1,
  // windowed LPC analysis, exact sizes with escape partitions; from 2, variable block sizes
  // (the block size and its halves down to an eighth), which make the stream a
  // variable-blocksize one. Streams stay in the streamable subset when that is asked for.
  unsigned extra_effort = 0;
  // Debugging switches: leave these subframe kinds out of the search.
  bool disable_constant_subframes = false;
  bool disable_fixed_subframes = false;
  bool disable_verbatim_subframes = false;

  bool operator==(const EncoderSettings&) const = default;
};

// The settings operations of every encoder layer, written once: set_settings() and
// get_settings() for the whole record, and the per-field setters and getters over it. Setters
// succeed only while the layer is UNINITIALIZED; getters read the values as stored (after init,
// as init resolved them). Layer gives this base (as a friend) settable(), settings_record() and
// replace_settings(); a layer over a StreamEncoder passes the last two on to it.
template <typename Layer>
class EncoderSettingsAccess {
 public:
  [[nodiscard]] bool set_settings(const EncoderSettings& settings) {
    return layer().settable() && layer().replace_settings(settings);
  }
  const EncoderSettings& get_settings() const { return layer().settings_record(); }

  [[nodiscard]] bool set_verify(bool value) { return set(&EncoderSettings::verify, value); }
  [[nodiscard]] bool set_streamable_subset(bool value) { return set(&EncoderSettings::streamable_subset, value); }
  [[nodiscard]] bool set_mid_side(bool value) { return set(&EncoderSettings::mid_side, value); }
  [[nodiscard]] bool set_adaptive_mid_side(bool value) { return set(&EncoderSettings::adaptive_mid_side, value); }
  [[nodiscard]] bool set_channels(unsigned value) { return set(&EncoderSettings::channels, value); }
  [[nodiscard]] bool set_bits_per_sample(unsigned value) { return set(&EncoderSettings::bits_per_sample, value); }
  [[nodiscard]] bool set_sample_rate(unsigned value) { return set(&EncoderSettings::sample_rate, value); }
  [[nodiscard]] bool set_blocksize(unsigned value) { return set(&EncoderSettings::blocksize, value); }
  [[nodiscard]] bool set_max_lpc_order(unsigned value) { return set(&EncoderSettings::max_lpc_order, value); }
  [[nodiscard]] bool set_qlp_coeff_precision(unsigned value) {
    return set(&EncoderSettings::qlp_coeff_precision, value);
  }
  [[nodiscard]] bool set_qlp_coeff_precision_search(bool value) {
    return set(&EncoderSettings::qlp_coeff_precision_search, value);
  }
  [[nodiscard]] bool set_escape_coding(bool value) { return set(&EncoderSettings::escape_coding, value); }
  [[nodiscard]] bool set_exhaustive_model_search(bool value) {
    return set(&EncoderSettings::exhaustive_model_search, value);
  }
  [[nodiscard]] bool set_min_partition_order(unsigned value) {
    return set(&EncoderSettings::min_partition_order, value);
  }
  [[nodiscard]] bool set_max_partition_order(unsigned value) {
    return set(&EncoderSettings::max_partition_order, value);
  }
  [[nodiscard]] bool set_rice_search_distance(unsigned value) {
    return set(&EncoderSettings::rice_search_distance, value);
  }
  [[nodiscard]] bool set_expected_total_samples(std::uint64_t value) {
    return set(&EncoderSettings::total_samples_estimate, value);
  }
  [[nodiscard]] bool set_extra_effort(unsigned value) { return set(&EncoderSettings::extra_effort, value); }
  [[nodiscard]] bool disable_constant_subframes(bool value) {
    return set(&EncoderSettings::disable_constant_subframes, value);
  }
  [[nodiscard]] bool disable_fixed_subframes(bool value) {
    return set(&EncoderSettings::disable_fixed_subframes, value);
  }
  [[nodiscard]] bool disable_verbatim_subframes(bool value) {
    return set(&EncoderSettings::disable_verbatim_subframes, value);
  }

  bool get_verify() const { return get_settings().verify; }
  bool get_streamable_subset() const { return get_settings().streamable_subset; }
  bool get_mid_side() const { return get_settings().mid_side; }
  bool get_adaptive_mid_side() const { return get_settings().adaptive_mid_side; }
  unsigned get_channels() const { return get_settings().channels; }
  unsigned get_bits_per_sample() const { return get_settings().bits_per_sample; }
  unsigned get_sample_rate() const { return get_settings().sample_rate; }
  unsigned get_blocksize() const { return get_settings().blocksize; }
  unsigned get_max_lpc_order() const { return get_settings().max_lpc_order; }
  unsigned get_qlp_coeff_precision() const { return get_settings().qlp_coeff_precision; }
  bool get_qlp_coeff_precision_search() const { return get_settings().qlp_coeff_precision_search; }
  bool get_escape_coding() const { return false; }
  bool get_exhaustive_model_search() const { return get_settings().exhaustive_model_search; }
  unsigned get_min_partition_order() const { return get_settings().min_partition_order; }
  unsigned get_max_partition_order() const { return get_settings().max_partition_order; }
  unsigned get_rice_search_distance() const { return 0; }
  std::uint64_t get_total_samples_estimate() const { return get_settings().total_samples_estimate; }
  unsigned get_extra_effort() const { return get_settings().extra_effort; }
  bool get_disable_constant_subframes() const { return get_settings().disable_constant_subframes; }
  bool get_disable_fixed_subframes() const { return get_settings().disable_fixed_subframes; }
  bool get_disable_verbatim_subframes() const { return get_settings().disable_verbatim_subframes; }

 private:
  Layer& layer() { return static_cast<Layer&>(*this); }
  const Layer& layer() const { return static_cast<const Layer&>(*this); }
  template <typename T>
  [[nodiscard]] bool set(T EncoderSettings::*field, T value) {
    if (!layer().settable()) return false;
    EncoderSettings settings = get_settings();
    settings.*field = value;
    return layer().replace_settings(settings);
  }
};

}  // namespace velk
