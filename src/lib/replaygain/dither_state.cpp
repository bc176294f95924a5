// The dither state of the gain stage: noise-shaping filters, random generator and quantiser.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "velk/replaygain_synthesis.h"

namespace velk {

namespace {

constexpr std::size_t kTaps = 16;
using Taps = std::array<float, kTaps>;

// Filters of the quantisation error by level: they push the error's energy toward high
// frequencies, where the ear is least sensitive.
constexpr std::array<Taps, 4> kShapingTaps = {{
    {},
    {0.85018295f, 0.290895969f, -0.0502186604f, -0.235454559f, -0.583627284f, -0.670389771f, -0.385668606f,
     -0.152186632f, -0.0257754307f, 0.141192958f, 0.223988488f, 0.15401727f, 0.0521616116f, -0.00282237818f,
     -0.0304279458f, -0.0310978089f},
    {1.78827596f, 0.955082119f, -0.184476271f, -0.441981256f, -0.884040534f, -1.42218912f, -1.02037561f, -0.348617554f,
     -0.114902303f, 0.124988995f, 0.380658865f, 0.318834901f, 0.10486839f, -0.0310536176f, -0.0645052493f,
     -0.0293919835f},
    {2.89072132f, 2.68932819f, 0.210833594f, -0.983850718f, -1.11047828f, -2.18954086f, -2.36498022f, -0.954841316f,
     -0.239240572f, -0.138652354f, 0.435878426f, 0.659032583f, 0.24361816f, -0.00235974952f, 0.0184416659f,
     0.0172294602f},
}};

// Each filter three times in a row, so that the 16 entries from any position 0 to 31 are the
// taps rotated: the histories are circular and need no wrap inside the sums.
constexpr std::array<std::array<float, 3 * kTaps>, 4> make_repeated_taps() {
  std::array<std::array<float, 3 * kTaps>, 4> repeated{};
  for (std::size_t level = 0; level < 4; ++level) {
    for (std::size_t i = 0; i < 3 * kTaps; ++i) repeated[level][i] = kShapingTaps[level][i % kTaps];
  }
  return repeated;
}
constexpr std::array<std::array<float, 3 * kTaps>, 4> kRepeatedTaps = make_repeated_taps();

// Dither amplitude in hundredths of a step, by target bits - level - 11.
constexpr std::array<std::uint8_t, 10> kDitherAmplitude = {92, 92, 88, 84, 81, 78, 74, 67, 0, 0};

constexpr std::uint32_t parity8(std::uint32_t value) {
  return static_cast<std::uint32_t>(std::popcount(value & 0xFFu) & 1);
}

// y + add rounded to the nearest integer, ties to even: adding 2^53 - 0x280000000 leaves the
// integer in the low bits of the sum's representation. Exact while |y| < 2^33; a value beyond
// that clips in any case and is held there, so the representation never leaves the binade.
std::int64_t round_with(double y, double add) {
  constexpr double kLimit = 8589934592.0;  // 2^33
  constexpr std::uint64_t kMagicBits = 0x433FFFFD80000000ull;
  const double magic = std::bit_cast<double>(kMagicBits);
  if (y > kLimit) {
    y = kLimit;
  } else if (y < -kLimit) {
    y = -kLimit;
  } else if (std::isnan(y)) {
    y = 0.0;
  }
  const double sum = y + add + magic;
  return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(sum) - kMagicBits);
}

}  // namespace

DitherState::DitherState() = default;

bool DitherState::init(unsigned target_bits, unsigned shaping_level) {
  target_bits_ = 0;
  if (target_bits != 8 && target_bits != 16 && target_bits != 24) return false;
  const unsigned level = std::min(shaping_level, 3u);
  shaping_ = static_cast<NoiseShaping>(level);
  const int index = std::max(static_cast<int>(target_bits) - static_cast<int>(level) - 11, 0);
  for (auto& history : error_history_) history.fill(0.0f);
  for (auto& history : dither_history_) history.fill(0.0f);
  last_random_.fill(0);
  coefficients_ = kRepeatedTaps[level].data();
  mask_ = ~std::uint64_t{0} << (32 - target_bits);
  add_ = 0.5 * (std::ldexp(1.0, static_cast<int>(32 - target_bits)) - 1.0);
  dither_ = static_cast<float>(static_cast<double>(0.01f) * kDitherAmplitude[std::min(index, 9)] /
                               std::ldexp(1.0, static_cast<int>(target_bits)));
  history_index_ = 0;
  random1_ = 1;
  random2_ = 1;
  target_bits_ = target_bits;
  return true;
}

std::int32_t DitherState::random_bits() {
  const std::uint32_t r1 = random1_;
  const std::uint32_t r2 = random2_;
  random1_ = (r1 >> 1) | (parity8(r1 & 0xF5u) << 31);
  random2_ = (r2 << 1) | parity8((r2 >> 25) & 0x63u);
  return static_cast<std::int32_t>(random1_ ^ random2_);
}

std::int64_t DitherState::quantise(double x, std::size_t channel, std::size_t position, bool dither) {
  if (!dither) return round_with(x, add_);
  if (shaping_ == NoiseShaping::NONE) {
    // Rectangular dither, differenced: the noise of successive samples is one value apart.
    const double t = static_cast<double>(random_bits()) * static_cast<double>(dither_);
    x += t - static_cast<double>(last_random_[channel]);
    last_random_[channel] = static_cast<std::int32_t>(t);
    return round_with(x, add_) & static_cast<std::int64_t>(mask_);
  }
  const float* taps = coefficients_ + position;
  const std::size_t slot = (kTaps - 1) - position % kTaps;  // (-1 - position) mod 16
  std::array<float, kTaps>& dither_history = dither_history_[channel];
  std::array<float, kTaps>& error_history = error_history_[channel];

  // Triangular dither: the sum of two rectangular values, taken without wrapping.
  const double r = static_cast<double>(random_bits()) + static_cast<double>(random_bits());
  double shaped = 0.0;
  for (std::size_t m = 0; m < kTaps; ++m) shaped += static_cast<double>(dither_history[m]) * taps[m];
  const auto d = static_cast<float>(r * static_cast<double>(dither_) - shaped);
  dither_history[slot] = d;
  x += static_cast<double>(d);

  double feedback = 0.0;
  for (std::size_t m = 0; m < kTaps; ++m) feedback += static_cast<double>(error_history[m]) * taps[m];
  const std::int64_t v = round_with(x + feedback, add_) & static_cast<std::int64_t>(mask_);
  error_history[slot] = static_cast<float>(x - static_cast<double>(v));
  return v;
}

}  // namespace velk
