// Applying a ReplayGain scale factor to decoded samples: scaling, an optional soft limiter,
// optional dither with one of three noise-shaping filters, rounding to the output width,
// clipping, and packing into interleaved PCM bytes (8, 16 or 24 bits, little- or big-endian,
// signed or unsigned).
//
// Usage: one DitherState per decoded output, init() once with the output width and the noise
// shaping level, then apply_gain() for every block of samples; the state carries the filter
// histories and its own random generator from block to block, so a decode of the same stream
// gives the same bytes every time and two decodes never disturb each other.
//
// Without dither, a scale of 1.0 gives back the samples unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "velk/format.h"

namespace velk {

enum class NoiseShaping : unsigned { NONE = 0, LOW = 1, MEDIUM = 2, HIGH = 3 };
inline constexpr std::array<const char*, 4> NoiseShapingString = {"no", "low", "medium", "high"};

class DitherState;

// Scales `samples` samples of every channel (channels.size(), 1 to 8; each array holds at least
// `samples` values of source_bits, 1 to 32) by `scale`, limits them softly when hard_limit,
// dithers when `dither`, and writes them interleaved into the front of `out` at target_bits.
// Returns the bytes written, samples * channels * target_bits / 8; nothing (writing nothing)
// when `out` is too small, the widths or the channel count are out of range, or target_bits is
// not the width the state was prepared for.
[[nodiscard]] std::optional<std::size_t> apply_gain(std::span<std::uint8_t> out, bool little_endian,
                                                    bool unsigned_samples,
                                                    std::span<const std::int32_t* const> channels, std::size_t samples,
                                                    unsigned source_bits, unsigned target_bits, double scale,
                                                    bool hard_limit, bool dither, DitherState& state);

// The noise-shaping filter histories, the rounding of the output width, the dither amplitude
// and the random generator of one decoded output. Histories are kept for 8 channels.
class DitherState {
 public:
  DitherState();

  // Prepares the state for output of target_bits (8, 16 or 24) with the noise-shaping level
  // (0 to 3; higher levels are taken as 3): clears the histories and starts the random
  // generator over. False, leaving the state unusable, for another width.
  [[nodiscard]] bool init(unsigned target_bits, unsigned shaping_level);

  unsigned target_bits() const { return target_bits_; }  // 0 before init()
  NoiseShaping shaping() const { return shaping_; }

 private:
  static constexpr std::size_t kTaps = 16;

  friend std::optional<std::size_t> apply_gain(std::span<std::uint8_t> out, bool little_endian, bool unsigned_samples,
                                               std::span<const std::int32_t* const> channels, std::size_t samples,
                                               unsigned source_bits, unsigned target_bits, double scale,
                                               bool hard_limit, bool dither, DitherState& state);

  std::int32_t random_bits();
  std::int64_t quantise(double x, std::size_t channel, std::size_t position, bool dither);

  const float* coefficients_ = nullptr;  // 48 entries: the filter's 16 taps three times
  std::uint64_t mask_ = 0;               // clears the bits below the output resolution
  double add_ = 0.0;                     // rounding offset of the output resolution
  float dither_ = 0.0f;                  // dither amplitude
  std::array<std::array<float, kTaps>, kMaxChannels> error_history_{};
  std::array<std::array<float, kTaps>, kMaxChannels> dither_history_{};
  std::array<std::int32_t, kMaxChannels> last_random_{};
  std::size_t history_index_ = 0;  // 0 to 31
  NoiseShaping shaping_ = NoiseShaping::NONE;
  unsigned target_bits_ = 0;
  std::uint32_t random1_ = 1;
  std::uint32_t random2_ = 1;
};

}  // namespace velk
