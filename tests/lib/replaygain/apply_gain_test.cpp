// The gain stage of decoding: scaling, limiting, dither with noise shaping, and packing into
// every output form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "decode/sample_packing.h"
#include "velk/replaygain_synthesis.h"

namespace velk {
namespace {

// The defaults are signed 16-bit little-endian, the one form values16() can read back, so tests
// that compare sample values pass {} here.
struct Output {
  unsigned bits = 16;
  bool little_endian = true;
  bool unsigned_samples = false;
};

// apply_gain over per-channel vectors into a buffer of exactly the bytes it should write.
std::vector<std::uint8_t> gained(const std::vector<std::vector<std::int32_t>>& channels, const Output& output,
                                 double scale, bool hard_limit, bool dither, DitherState& state) {
  // The pointers borrow the channel vectors, which must outlive the call. There must be at least
  // one channel, and the others need as many samples as the first, because its size is used for
  // all.
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : channels) pointers.push_back(channel.data());
  const std::size_t samples = channels[0].size();
  // Samples times channels times whole bytes per sample: 50 samples in 2 channels at 8 bits give
  // 100 bytes. With no spare room, a correct call has to fill the buffer exactly.
  std::vector<std::uint8_t> bytes(samples * channels.size() * output.bits / 8);
  const std::optional<std::size_t> written =
      apply_gain(bytes, output.little_endian, output.unsigned_samples, pointers, samples, output.bits, output.bits,
                 scale, hard_limit, dither, state);
  // A refusal comes back as nullopt, which never equals a size, so this check catches refused
  // calls as well as wrong counts.
  EXPECT_EQ(written, bytes.size());
  return bytes;
}

// One-shot form with a fresh state, so two calls with equal arguments start alike. Dither is on
// exactly when shaping is not 0; a test that wants dither without shaping, or a state kept between
// calls, has to use the other overload.
std::vector<std::uint8_t> gained(const std::vector<std::vector<std::int32_t>>& channels, const Output& output,
                                 double scale, bool hard_limit, unsigned shaping = 0) {
  DitherState state;
  EXPECT_TRUE(state.init(output.bits, shaping));
  return gained(channels, output, scale, hard_limit, shaping != 0, state);
}

// Signed 16-bit little-endian values back from bytes.
std::vector<std::int32_t> values16(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int32_t> values;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The shift binds tighter than the or, and the cast through 16 bits restores the sign: bytes
    // 0x00 0x80 become 0x8000, which is -32768.
    values.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8)));
  }
  return values;
}

// Every sample of a width's range that matters: both ends, around zero, and a spread between.
std::vector<std::int32_t> full_range(unsigned bits) {
  // The shift is done in 64 bits so that it cannot overflow an int at large widths. For 16 bits
  // top is 32767, and -top - 1 is the lowest value, -32768.
  const std::int32_t top = static_cast<std::int32_t>((std::int64_t{1} << (bits - 1)) - 1);
  std::vector<std::int32_t> samples = {-top - 1, -top, -2, -1, 0, 1, 2, top - 1, top};
  std::uint32_t seed = 12345;
  for (int k = 0; k < 2000; ++k) {
    // A linear congruential generator that wraps modulo 2^32. The fixed seed gives the same
    // samples on every run.
    seed = seed * 1664525u + 1013904223u;
    // Keeps the upper bits, which vary best in such a generator, and moves them to be centred on
    // zero: at 8 bits the shift by 24 leaves 0..255, and subtracting 128 gives -128..127.
    samples.push_back(static_cast<std::int32_t>(seed >> (32 - bits)) - top - 1);
  }
  return samples;
}

// Integer sine at a fixed rate of 44100 Hz, rounded to nearest. The amplitude is in sample steps,
// so it has to stay within the width the caller packs into.
std::vector<std::int32_t> sine(std::size_t count, double amplitude, double frequency, double phase = 0.0) {
  std::vector<std::int32_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 44100.0 + phase;
    samples[i] = static_cast<std::int32_t>(std::lround(amplitude * std::sin(t)));
  }
  return samples;
}

// Compares apply_gain() with pack_samples(), the packing without any gain, over 8, 16 and 24 bits,
// both signs and both byte orders.
TEST(ApplyGain, ScaleOneWithoutDitherIsTheIdentityInEveryForm) {
  for (const unsigned bits : {8u, 16u, 24u}) {
    for (const bool unsigned_samples : {false, true}) {
      for (const bool little_endian : {true, false}) {
        SCOPED_TRACE(::testing::Message() << bits << " bits, " << (unsigned_samples ? "unsigned" : "signed") << ", "
                                          << (little_endian ? "little" : "big") << "-endian");
        std::vector<std::vector<std::int32_t>> channels = {full_range(bits), full_range(bits)};
        // The second channel runs backwards so that swapped or wrongly interleaved channels would
        // change the bytes.
        std::reverse(channels[1].begin(), channels[1].end());
        // This format takes the opposite of the little_endian flag that apply_gain() takes, hence
        // the negation.
        const decode::OutputFormat format{decode::Container::RAW, bits, 2, 44100, !little_endian, unsigned_samples};
        const std::size_t samples = channels[0].size();
        std::vector<std::uint8_t> expected(samples * 2 * bits / 8);
        const std::int32_t* pointers[] = {channels[0].data(), channels[1].data()};
        ASSERT_TRUE(decode::pack_samples(format, pointers, 0, samples, expected));
        const Output output{bits, little_endian, unsigned_samples};
        EXPECT_EQ(gained(channels, output, 1.0, false), expected);
        // A state prepared for noise shaping changes nothing while dither is off.
        DitherState shaped;
        ASSERT_TRUE(shaped.init(bits, 3));
        EXPECT_EQ(gained(channels, output, 1.0, false, false, shaped), expected);
      }
    }
  }
}

// Doubling pushes large samples past full scale. Without the limiter they are cut off at 32767 or
// -32768; with it they bend smoothly and symmetrically, and values up to half scale pass
// unchanged.
TEST(ApplyGain, ScaleTwoClipsOrBendsTowardFullScale) {
  struct Case {
    std::int32_t sample;
    std::int32_t plain;    // without the limiter
    std::int32_t limited;  // with it
  };
  // The limited values follow 0.5 + 0.5 * tanh((x - 0.5) / 0.5) above half scale, with x as a
  // fraction of 32768. For 20000, x is 40000 / 32768 = 1.2207, which gives 0.947 or 31031; for
  // 8192, x is exactly 0.5 and 16384 stays.
  const Case cases[] = {
      {32767, 32767, 32687}, {-32768, -32768, -32687},
      {20000, 32767, 31031}, {-20000, -32768, -31031},
      {12000, 24000, 23495}, {-12000, -24000, -23495},
      {8192, 16384, 16384},  {-8192, -16384, -16384},
      {8191, 16382, 16382},  {1, 2, 2},
      {-1, -2, -2},          {0, 0, 0},
  };
  std::vector<std::int32_t> samples;
  std::vector<std::int32_t> plain;
  std::vector<std::int32_t> limited;
  for (const Case& c : cases) {
    samples.push_back(c.sample);
    plain.push_back(c.plain);
    limited.push_back(c.limited);
  }
  // With a single channel nothing is interleaved, so the values come back in the order of the
  // cases and whole vectors can be compared.
  EXPECT_EQ(values16(gained({samples}, {}, 2.0, false)), plain);
  EXPECT_EQ(values16(gained({samples}, {}, 2.0, true)), limited);
}

// Covers every 16-bit value from -16384 to 16384, both ends included, at scale 1 so that only the
// limiter could change anything.
TEST(ApplyGain, LimiterLeavesHalfScaleAlone) {
  std::vector<std::int32_t> half;
  for (std::int32_t s = -16384; s <= 16384; ++s) half.push_back(s);
  EXPECT_EQ(values16(gained({half}, {}, 1.0, true)), half);
  // Above half scale it lowers every value, keeping the order.
  const std::vector<std::int32_t> above = {18000, 20000, 30000, 32767};
  // The inputs start well above 16384 and lie far apart. A value just over the threshold bends by
  // less than one step and could round back to itself, and close neighbours could round to the
  // same output.
  const std::vector<std::int32_t> out = values16(gained({above}, {}, 1.0, true));
  for (std::size_t i = 0; i < above.size(); ++i) {
    EXPECT_LT(out[i], above[i]);
    if (i > 0) {
      EXPECT_GT(out[i], out[i - 1]);
    }
  }
}

// The gain has to act on the signed value before the unsigned offset is added: silence must give 0
// * 0.7 + 128 = 128, whereas scaling the offset too would give about 90.
TEST(ApplyGain, EightBitUnsignedSilenceIsMidScale) {
  const std::vector<std::vector<std::int32_t>> silence = {std::vector<std::int32_t>(50, 0),
                                                          std::vector<std::int32_t>(50, 0)};
  EXPECT_EQ(gained(silence, {8, true, true}, 0.7, false), std::vector<std::uint8_t>(100, 128));
  EXPECT_EQ(gained(silence, {8, true, false}, 0.7, true), std::vector<std::uint8_t>(100, 0));
}

TEST(ApplyGain, BytesWrittenAndRefusals) {
  struct Case {
    std::size_t samples;
    std::size_t channels;
    unsigned bits;
    std::size_t bytes;
  };
  // Bytes are samples * channels * bits / 8, for example 7 * 6 * 2 = 84. Zero samples is a valid
  // request that writes 0 bytes, not a refusal.
  const Case cases[] = {{100, 2, 24, 600}, {100, 1, 8, 100}, {7, 6, 16, 84}, {0, 2, 16, 0}, {3, 8, 24, 72}};
  const std::vector<std::int32_t> samples(100, 1000);
  // All nine channels share the same 100 samples. The cases use at most eight of them; the ninth
  // is there for the refusal further down.
  const std::vector<const std::int32_t*> pointers(9, samples.data());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.samples << " x " << c.channels << " at " << c.bits);
    DitherState state;
    ASSERT_TRUE(state.init(c.bits, 2));
    // 700 bytes is more than the largest case, 600, so the byte just after the output always
    // exists and can be checked for the fill value.
    std::vector<std::uint8_t> out(700, 0xAA);
    const auto written = apply_gain(out, true, false, std::span(pointers).first(c.channels), c.samples, c.bits, c.bits,
                                    0.5, false, true, state);
    EXPECT_EQ(written, c.bytes);
    EXPECT_EQ(out[c.bytes], 0xAA);  // nothing beyond
  }

  DitherState state;
  // 12 bits is not an accepted output width, and the failed init() leaves the state unprepared,
  // which the first refusal below depends on.
  EXPECT_FALSE(state.init(12, 0));
  std::vector<std::uint8_t> out(100, 0xAA);
  const auto two = std::span(pointers).first(2);
  EXPECT_EQ(apply_gain(out, true, false, two, 10, 16, 16, 1.0, false, false, state), std::nullopt);  // no init
  ASSERT_TRUE(state.init(16, 0));
  // 26 samples * 2 channels * 2 bytes need 104 bytes and the buffer has 100.
  EXPECT_EQ(apply_gain(out, true, false, two, 26, 16, 16, 1.0, false, false, state), std::nullopt);  // too small
  // The output would take 60 bytes and fit, so the refusal comes from the width: the state was
  // prepared for 16 bits and the call asks for 24.
  EXPECT_EQ(apply_gain(out, true, false, two, 10, 16, 24, 1.0, false, false, state), std::nullopt);  // not init's
  // Here and in the next call the source width is the bad argument, just outside 1..32 at either
  // end, while the output width still matches the state.
  EXPECT_EQ(apply_gain(out, true, false, two, 10, 0, 16, 1.0, false, false, state), std::nullopt);
  EXPECT_EQ(apply_gain(out, true, false, two, 10, 33, 16, 1.0, false, false, state), std::nullopt);
  EXPECT_EQ(apply_gain(out, true, false, {}, 10, 16, 16, 1.0, false, false, state), std::nullopt);
  // Nine channels of 5 samples need only 90 bytes, so it is the channel count that is refused, not
  // the size.
  EXPECT_EQ(apply_gain(out, true, false, pointers, 5, 16, 16, 1.0, false, false, state), std::nullopt);  // 9
  // Checked after all the refusals together: each must return before it writes a single byte.
  EXPECT_EQ(out, std::vector<std::uint8_t>(100, 0xAA));
  // 25 * 2 * 2 = 100 fills the buffer exactly, so the size limit is inclusive. It also shows that
  // the state still works after the refused calls.
  EXPECT_EQ(apply_gain(out, true, false, two, 25, 16, 16, 1.0, false, false, state), 100u);
}

// Twenty samples in one call must give the same bytes as two calls of ten with one shared state.
// Restarting the generator or the filter histories at a call boundary would make the second half
// differ.
TEST(ApplyGain, HistoriesAndGeneratorCarryAcrossCalls) {
  const std::vector<std::int32_t> left = sine(20, 9000.0, 1000.0);
  const std::vector<std::int32_t> right = sine(20, 5000.0, 3000.0);
  for (const unsigned shaping : {0u, 1u, 3u}) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "shaping " << shaping << (dither ? ", dither" : ""));
      DitherState whole;
      ASSERT_TRUE(whole.init(16, shaping));
      const std::vector<std::uint8_t> one = gained({left, right}, {}, 0.6, false, dither, whole);
      DitherState halves;
      ASSERT_TRUE(halves.init(16, shaping));
      std::vector<std::uint8_t> two = gained({{left.begin(), left.begin() + 10}, {right.begin(), right.begin() + 10}},
                                             {}, 0.6, false, dither, halves);
      const std::vector<std::uint8_t> second =
          gained({{left.begin() + 10, left.end()}, {right.begin() + 10, right.end()}}, {}, 0.6, false, dither, halves);
      // Output is interleaved by sample, so appending the second call's bytes to the first gives
      // the layout of the single call.
      two.insert(two.end(), second.begin(), second.end());
      EXPECT_EQ(two, one);
    }
  }
}

TEST(ApplyGain, OutputIsTheSameOnEveryRunAndPerState) {
  const std::vector<std::int32_t> music = sine(5000, 12000.0, 440.0);
  // Without dither the state needs no generator at all.
  EXPECT_EQ(gained({music}, {}, 0.3, false, 0), gained({music}, {}, 0.3, false, 0));
  // With dither each state has its own generator, started over by init().
  const std::vector<std::uint8_t> first = gained({music}, {}, 0.3, false, 2);
  // Each of these calls builds its own state, so equal output means the generator starts from a
  // fixed point and not from a clock or a shared counter.
  EXPECT_EQ(gained({music}, {}, 0.3, false, 2), first);
  DitherState a;
  DitherState b;
  ASSERT_TRUE(a.init(16, 2));
  ASSERT_TRUE(b.init(16, 2));
  (void)gained({music}, {}, 0.3, false, true, a);  // a runs ahead
  // State a has already used up 5000 samples of dither. If the generator were shared between
  // states, b would no longer start at the beginning and this would fail.
  EXPECT_EQ(gained({music}, {}, 0.3, false, true, b), first);
  // A second init() has to reset the histories as well as the generator, or the first samples
  // would still carry the old error.
  ASSERT_TRUE(a.init(16, 2));
  EXPECT_EQ(gained({music}, {}, 0.3, false, true, a), first);
  EXPECT_NE(gained({music}, {}, 0.3, false, 0), first);  // the dither is there
}

// Energy of the error spectrum in [low, high) Hz at 44.1 kHz, from a radix-2 FFT.
double band_energy(std::vector<std::complex<double>> x, double low, double high) {
  // The length must be a power of two, as both callers' 16384 and 8192 are. The vector is taken by
  // value because the transform overwrites it.
  const std::size_t n = x.size();
  // Puts the input in bit-reversed order, with j as the mirrored counter. For n = 8, 1 swaps with
  // 4 and 3 with 6; the test i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    // Adds one to the mirrored counter: the carry runs from the top bit downwards, clearing set
    // bits until it finds a clear one to set.
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Each pass joins neighbouring transforms of len / 2 into one of len, turning w by one step per
  // element. u and v are copies because both results overwrite their inputs.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = x[i + k];
        const std::complex<double> v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
  double energy = 0.0;
  // The input is real, so the upper half of the spectrum mirrors the lower and bins 0 to n / 2 are
  // enough. The energies are not normalised and only mean something as ratios at the same length.
  for (std::size_t k = 0; k <= n / 2; ++k) {
    const double frequency = 44100.0 * static_cast<double>(k) / static_cast<double>(n);
    if (frequency >= low && frequency < high) energy += std::norm(x[k]);
  }
  return energy;
}

TEST(ApplyGain, NoiseShapingMovesTheErrorToHighFrequencies) {
  constexpr std::size_t kSamples = 16384;
  const std::vector<std::int32_t> tone = sine(kSamples, 16000.0, 1000.0);
  // -20 dB is a factor of 0.1, which brings the tone's peak from 16000 to about 1600, far from
  // clipping, so the error holds only rounding, dither and shaping.
  const double scale = std::pow(10.0, -20.0 / 20.0);
  const std::vector<std::int32_t> shaped = values16(gained({tone}, {}, scale, false, 3));
  const std::vector<std::int32_t> plain = values16(gained({tone}, {}, scale, false, 0));
  std::size_t differing = 0;
  std::vector<std::complex<double>> error(kSamples);
  double largest = 0.0;
  for (std::size_t i = 0; i < kSamples; ++i) {
    differing += shaped[i] != plain[i];
    // The error is taken against the exact scaled value, not against the undithered output, so
    // that rounding noise is part of what has to be shaped.
    error[i] = static_cast<double>(shaped[i]) - static_cast<double>(tone[i]) * scale;
    largest = std::max(largest, std::abs(error[i].real()));
  }
  EXPECT_GT(differing, kSamples / 4);  // dither is present
  EXPECT_LT(largest, 200.0);           // and the filter stays stable
  const double low = band_energy(error, 0.0, 4000.0);
  // The band's upper end is exclusive, so 22050.1 is used to take in the last bin, which lies at
  // exactly 22050 Hz.
  const double high = band_energy(error, 15000.0, 22050.1);
  EXPECT_GT(high, 10.0 * low) << "below 4 kHz " << low << ", above 15 kHz " << high;
}

TEST(ApplyGain, EveryChannelOfASixChannelStreamIsShaped) {
  // Each channel has its own histories: a 6-channel (or 8-channel) decode stays within the
  // state, and every channel's error is shaped on its own.
  constexpr std::size_t kSamples = 8192;
  // White noise has 7/4 of its energy above 15 kHz that it has below 4 kHz; each level shapes
  // more (about 12, 60 and 8000 times).
  constexpr double kLeastRatio[] = {0.0, 5.0, 25.0, 1000.0};
  for (const std::size_t count : {6u, 8u}) {
    std::vector<std::vector<std::int32_t>> channels;
    for (std::size_t c = 0; c < count; ++c) {
      const double k = static_cast<double>(c + 1);
      // Level, frequency and phase differ by channel, so mixed-up channels would leave a large
      // tone in the error. The loudest, 16000 * 0.8 = 12800, cannot clip, and the highest tone is
      // 2400 Hz.
      channels.push_back(sine(kSamples, 2000.0 * k, 300.0 * k, 0.1 * k));
    }
    for (const unsigned shaping : {1u, 2u, 3u}) {
      DitherState state;
      ASSERT_TRUE(state.init(16, shaping));
      std::vector<std::uint8_t> bytes;
      // Feeds eight blocks of 1024 through one state, as a decoder would, so the shaping has to
      // hold across block boundaries too.
      for (std::size_t first = 0; first < kSamples; first += 1024) {
        std::vector<std::vector<std::int32_t>> block;
        for (const auto& channel : channels)
          block.emplace_back(channel.begin() + first, channel.begin() + first + 1024);
        const std::vector<std::uint8_t> part = gained(block, {}, 0.8, false, true, state);
        bytes.insert(bytes.end(), part.begin(), part.end());
      }
      const std::vector<std::int32_t> out = values16(bytes);
      for (std::size_t c = 0; c < count; ++c) {
        std::vector<std::complex<double>> error(kSamples);
        for (std::size_t i = 0; i < kSamples; ++i) {
          // Channel c of sample i lies at i * count + c in the interleaved output.
          error[i] = static_cast<double>(out[i * count + c]) - 0.8 * static_cast<double>(channels[c][i]);
        }
        const double low = band_energy(error, 0.0, 4000.0);
        const double high = band_energy(error, 15000.0, 22050.1);
        // Unshaped noise would give a ratio of about 7050 / 4000 = 1.76, so even the lowest bound,
        // 5, cannot be met by dither alone.
        EXPECT_GT(high, kLeastRatio[shaping] * low) << "channel " << c << " of " << count << ", shaping " << shaping;
      }
    }
  }
}

}  // namespace
}  // namespace velk
