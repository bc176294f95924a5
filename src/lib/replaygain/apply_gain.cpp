// The gain stage: decoded samples scaled, limited, quantised to the output width and packed.
#include <cmath>

#include "velk/replaygain_synthesis.h"

namespace velk {

namespace {

constexpr std::size_t kHistoryPositions = 32;

// Leaves |x| <= 0.5 alone and bends larger values smoothly toward +-1 without reaching it.
double soft_limit(double x) {
  if (x < -0.5) return std::tanh((x + 0.5) / 0.5) * 0.5 - 0.5;
  if (x > 0.5) return std::tanh((x - 0.5) / 0.5) * 0.5 + 0.5;
  return x;
}

template <unsigned Bytes>
void put(std::uint32_t value, bool little_endian, std::uint8_t* out) {
  for (unsigned k = 0; k < Bytes; ++k) {
    const unsigned shift = little_endian ? 8 * k : 8 * (Bytes - 1 - k);
    out[k] = static_cast<std::uint8_t>(value >> shift);
  }
}

}  // namespace

std::optional<std::size_t> apply_gain(std::span<std::uint8_t> out, bool little_endian, bool unsigned_samples,
                                      std::span<const std::int32_t* const> channels, std::size_t samples,
                                      unsigned source_bits, unsigned target_bits, double scale, bool hard_limit,
                                      bool dither, DitherState& state) {
  if (state.target_bits_ == 0 || target_bits != state.target_bits_) return std::nullopt;
  if (channels.empty() || channels.size() > kMaxChannels || source_bits < 1 || source_bits > 32) return std::nullopt;
  const std::size_t bytes = target_bits / 8;
  const std::size_t stride = channels.size() * bytes;
  if (samples > out.size() / stride) return std::nullopt;

  // The sample on a scale where full scale is +-1, then on the quantiser's 2^31.
  const double factor = scale / std::ldexp(1.0, static_cast<int>(source_bits - 1));
  const unsigned shift = 32 - target_bits;
  const std::int64_t highest = (std::int64_t{1} << (target_bits - 1)) - 1;
  const std::int64_t lowest = -highest - 1;
  const std::uint32_t flip = unsigned_samples ? 1u << (target_bits - 1) : 0u;
  // Sample by sample, every channel in turn: the generator's values go to the same samples
  // however the stream is cut into blocks.
  std::uint8_t* dest = out.data();
  for (std::size_t j = 0; j < samples; ++j) {
    const std::size_t position = (state.history_index_ + j) % kHistoryPositions;
    for (std::size_t k = 0; k < channels.size(); ++k, dest += bytes) {
      double x = static_cast<double>(channels[k][j]) * factor;
      if (hard_limit) x = soft_limit(x);
      x *= 2147483648.0;
      // An arithmetic shift divides with floor, which the rounding offset was made for.
      std::int64_t v = state.quantise(x, k, position, dither) >> shift;
      v = v < lowest ? lowest : v > highest ? highest : v;
      const std::uint32_t value = static_cast<std::uint32_t>(v) ^ flip;
      switch (bytes) {
        case 1:
          put<1>(value, little_endian, dest);
          break;
        case 2:
          put<2>(value, little_endian, dest);
          break;
        default:
          put<3>(value, little_endian, dest);
          break;
      }
    }
  }
  state.history_index_ = (state.history_index_ + samples) % kHistoryPositions;
  return samples * stride;
}

}  // namespace velk
