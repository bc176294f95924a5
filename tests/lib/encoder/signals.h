// Test signals for the encoder: noise, music-like tones, silence, DC, wasted low bits,
// full-scale squares and extremes, at any width from 4 to 24 bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velk::test {

// make_signal, name_of and all_signal_kinds each spell out these values on their own, so a new
// kind has to be added in all three. Left out of make_signal's switch, it would come out as
// silence, because the buffers start at zero.
enum class SignalKind { NOISE, MUSIC, RESONANCE, SILENCE, DC, WASTED_BITS, SQUARE, EXTREMES, IDENTICAL };

inline const char* name_of(SignalKind kind) {
  switch (kind) {
    case SignalKind::NOISE:
      return "noise";
    case SignalKind::MUSIC:
      return "music";
    case SignalKind::RESONANCE:
      return "resonance";
    case SignalKind::SILENCE:
      return "silence";
    case SignalKind::DC:
      return "dc";
    case SignalKind::WASTED_BITS:
      return "wasted bits";
    case SignalKind::SQUARE:
      return "square";
    case SignalKind::EXTREMES:
      return "extremes";
    case SignalKind::IDENTICAL:
      return "identical channels";
  }
  // Reached only for a value that matches no enumerator, since each listed case returns.
  return "";
}

inline std::vector<SignalKind> all_signal_kinds() {
  return {SignalKind::NOISE,       SignalKind::MUSIC,  SignalKind::RESONANCE, SignalKind::SILENCE,  SignalKind::DC,
          SignalKind::WASTED_BITS, SignalKind::SQUARE, SignalKind::EXTREMES,  SignalKind::IDENTICAL};
}

// A few harmonic tones with a slow envelope and a little noise, at `level` of full scale.
inline std::vector<std::int32_t> music(std::size_t n, unsigned bits, unsigned seed, double level = 0.6) {
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> hiss(-2, 2);
  std::vector<std::int32_t> out(n);
  // Radians per sample, from 0.013 to 0.029 depending on the seed. Seed 3 gives 0.025, a period of
  // about 251 samples.
  const double base = 0.013 + 0.004 * static_cast<double>(seed % 5);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    const double envelope = 0.6 + 0.4 * std::sin(t * 0.0007 + static_cast<double>(seed));
    // The weights add up to 1 and the envelope stays between 0.2 and 1, so the tone cannot exceed
    // `level` times full scale.
    const double tone = 0.6 * std::sin(base * t) + 0.3 * std::sin(2 * base * t + 1) + 0.1 * std::sin(5 * base * t + 2);
    const double v = std::round(level * full * envelope * tone) + (bits > 8 ? hiss(rng) : 0);
    // The clamp matters when `level` nears or passes 1: hiss or the tone itself could then leave
    // the range, which is -32768 to 32767 at 16 bits.
    out[i] = static_cast<std::int32_t>(std::fmax(-full - 1, std::fmin(full, v)));
  }
  return out;
}

// A resonance driven by noise: what a polynomial predictor cannot follow and LPC can.
inline std::vector<std::int32_t> resonance(std::size_t n, unsigned bits, unsigned seed) {
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
  std::mt19937 rng(seed);
  // The standard fixes the output of mt19937 but not the algorithm of the distributions, so the
  // same seed may give other samples with another standard library.
  std::normal_distribution<double> drive(0.0, full / 400);
  std::vector<std::int32_t> out(n);
  double y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The poles have radius sqrt(0.9025) = 0.95, below 1, so the recursion stays stable and rings
    // at about 21 samples per cycle. Its state keeps the unrounded, unclamped value.
    const double y = 1.815 * y1 - 0.9025 * y2 + drive(rng);
    y2 = y1;
    y1 = y;
    out[i] = static_cast<std::int32_t>(std::fmax(-full - 1, std::fmin(full, std::round(y))));
  }
  return out;
}

// `channels` signals of n samples each.
inline std::vector<std::vector<std::int32_t>> make_signal(SignalKind kind, unsigned channels, std::size_t n,
                                                          unsigned bits, unsigned seed = 1) {
  const std::int32_t max = static_cast<std::int32_t>((std::int64_t{1} << (bits - 1)) - 1);
  const std::int32_t min = -max - 1;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> any(min, max);
  std::vector<std::vector<std::int32_t>> out(channels, std::vector<std::int32_t>(n));
  for (unsigned c = 0; c < channels; ++c) {
    auto& x = out[c];
    switch (kind) {
      case SignalKind::NOISE:
        for (auto& v : x) v = any(rng);
        break;
      case SignalKind::MUSIC:
        x = music(n, bits, seed + c);
        break;
      case SignalKind::RESONANCE:
        x = resonance(n, bits, seed + c);
        break;
      case SignalKind::SILENCE:
        break;
      case SignalKind::DC:
        // Clears the two lowest bits. At 16 bits, -32768 / 3 truncates to -10922 and the mask
        // makes it -10924.
        std::fill(x.begin(), x.end(), (min / 3) & ~3);
        break;
      case SignalKind::WASTED_BITS:
        x = music(n, bits > 4 ? bits - 3 : 1, seed + c);
        // Shifting as unsigned avoids a left shift of a negative value. At 16 bits the tones are
        // made 13 bits wide, so the shift by 3 still fits.
        for (auto& v : x) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << (bits > 4 ? 3 : 0));
        break;
      case SignalKind::SQUARE:
        for (std::size_t i = 0; i < n; ++i) x[i] = ((i / (10 + c)) & 1) ? min : max;
        break;
      case SignalKind::EXTREMES:
        for (auto& v : x) v = (rng() & 1) ? min : max;
        break;
      case SignalKind::IDENTICAL:
        // Relies on channel 0 being filled first; the later channels copy it.
        x = c == 0 ? music(n, bits, seed) : out[0];
        break;
    }
  }
  return out;
}

}  // namespace velk::test
