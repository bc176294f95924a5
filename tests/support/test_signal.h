// Synthetic test audio, made in memory as one signed 32-bit array per channel: simple signals
// (silence, DC, full-scale square, white noise, sine) and a music-like signal: a bass and three
// melodic voices of harmonic tones with attack/decay/release envelopes on a tempo grid,
// percussive noise bursts, a low noise floor, and recurring passages that are quiet, digitally
// silent or driven into clipping at both extremes.
//
// Everything is integer arithmetic, so a seed and a format give the same samples on every
// build and machine. Header-only: the tests and tools/make_test_wav share this one source.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velk::test {

enum class SignalKind : unsigned { silence, dc, square, noise, sine, music };
inline constexpr std::array<std::string_view, 6> kSignalKindNames = {"silence", "dc",   "square",
                                                                     "noise",   "sine", "music"};

inline std::optional<SignalKind> signal_kind_from_name(std::string_view name) {
  for (std::size_t k = 0; k < kSignalKindNames.size(); ++k) {
    if (kSignalKindNames[k] == name) return static_cast<SignalKind>(k);
  }
  return std::nullopt;
}

// The passages of the music signal.
enum class Passage : unsigned { music, quiet, full_scale, silence };

struct SignalFormat {
  unsigned sample_rate = 44100;   // at least 1
  unsigned bits_per_sample = 16;  // 4 to 32
  unsigned channels = 2;          // at least 1
};

namespace signal_detail {

// Fixed point with 30 fraction bits: kOne is 1.0.
inline constexpr std::int64_t kOne = std::int64_t{1} << 30;

// sin(x) for x in [0, pi/2] in fixed point: its Taylor series to x^13 (error below 1e-9).
constexpr std::int64_t quarter_sine(std::int64_t x) {
  const std::int64_t x2 = (x * x) >> 30;
  std::int64_t term = kOne;
  for (const std::int64_t divisor : {156, 110, 72, 42, 20, 6}) term = kOne - ((x2 * term) >> 30) / divisor;
  return (x * term) >> 30;
}

inline constexpr unsigned kSineTableBits = 10;
inline constexpr std::size_t kSineTableSize = std::size_t{1} << kSineTableBits;

// One period in kSineTableSize steps, plus the first entry again so interpolation needs no wrap.
constexpr std::array<std::int32_t, kSineTableSize + 1> make_sine_table() {
  constexpr std::int64_t kHalfPi = 1686629713;  // pi / 2 in fixed point
  constexpr std::size_t quarter = kSineTableSize / 4;
  std::array<std::int32_t, kSineTableSize + 1> table{};
  for (std::size_t k = 0; k <= kSineTableSize; ++k) {
    const std::size_t within = k % quarter;
    const std::size_t quadrant = (k / quarter) % 4;
    const std::size_t step = quadrant % 2 == 0 ? within : quarter - within;
    const std::int64_t value =
        quarter_sine(kHalfPi * static_cast<std::int64_t>(step) / static_cast<std::int64_t>(quarter));
    table[k] = static_cast<std::int32_t>(quadrant < 2 ? value : -value);
  }
  return table;
}
inline constexpr std::array<std::int32_t, kSineTableSize + 1> kSineTable = make_sine_table();

// sin(2 pi phase / 2^32) in fixed point, interpolated linearly between table entries.
inline std::int64_t sine(std::uint32_t phase) {
  const std::uint32_t index = phase >> (32 - kSineTableBits);
  const std::int64_t fraction = (phase >> (16 - kSineTableBits)) & 0xFFFF;
  const std::int64_t low = kSineTable[index];
  return low + (((kSineTable[index + 1] - low) * fraction) >> 16);
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // 0 to bound - 1 (bound > 0).
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  // first to last inclusive.
  std::int64_t between(std::int64_t first, std::int64_t last) {
    return first + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(last - first) + 1));
  }
  // Uniform in [-1, 1) in fixed point.
  std::int64_t unit() { return static_cast<std::int64_t>(next() >> 33) - kOne; }

 private:
  std::uint64_t state_;
};

// Equal-tempered semitone ratios 2^(k/12) in fixed point.
inline constexpr std::array<std::int64_t, 12> kSemitoneRatio = {1073741824, 1137589835, 1205234447, 1276901417,
                                                                1352829926, 1433273380, 1518500250, 1608794974,
                                                                1704458901, 1805811301, 1913190429, 2026954652};

// Phase step per sample of a note (69 is 440 Hz, 12 steps an octave); at least 1.
inline std::uint64_t phase_increment(int note, unsigned sample_rate) {
  const int from_a = note - 69;
  const int octave = from_a >= 0 ? from_a / 12 : -((11 - from_a) / 12);
  const int semitone = from_a - 12 * octave;
  std::uint64_t frequency = static_cast<std::uint64_t>(440 * kSemitoneRatio[static_cast<std::size_t>(semitone)]);
  frequency = octave >= 0 ? frequency << octave : frequency >> -octave;  // Hz in fixed point
  return std::max<std::uint64_t>(1, (frequency << 2) / sample_rate);     // Hz * 2^32 / rate
}

inline constexpr std::array<int, 7> kMajorScale = {0, 2, 4, 5, 7, 9, 11};

inline int scale_note(int root, int degree) {
  const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
  return root + 12 * octave + kMajorScale[static_cast<std::size_t>(degree - 7 * octave)];
}

}  // namespace signal_detail

class SignalGenerator {
 public:
  SignalGenerator(SignalKind kind, SignalFormat format, std::uint64_t seed)
      : kind_(kind), format_(format), sequence_(seed), noise_(seed ^ 0x5eed0f0015eu) {
    // The simple signals draw from a source of their own, so the music does not depend on the
    // channel count.
    signal_detail::Random simple(seed ^ 0xc0ffee5eedu);
    max_sample_ = static_cast<std::int32_t>((std::int64_t{1} << (format.bits_per_sample - 1)) - 1);
    min_sample_ = static_cast<std::int32_t>(-max_sample_ - 1);
    channel_phase_.resize(format.channels);
    channel_increment_.resize(format.channels);
    channel_level_.resize(format.channels);
    for (unsigned c = 0; c < format.channels; ++c) {
      const int note = 57 + static_cast<int>(c * 7 % 12);  // 220 to 415 Hz, a fifth apart
      channel_increment_[c] = static_cast<std::uint32_t>(signal_detail::phase_increment(note, format.sample_rate));
      channel_phase_[c] = static_cast<std::uint32_t>(simple.next());
      const std::int64_t magnitude = simple.between(max_sample_ / 8 + 1, max_sample_);
      channel_level_[c] = static_cast<std::int32_t>(simple.below(2) == 0 ? magnitude : -magnitude);
    }
    if (kind == SignalKind::music) set_up_music();
  }

  std::int32_t min_sample() const { return min_sample_; }
  std::int32_t max_sample() const { return max_sample_; }

  // Fills channels[c][0 .. count) for every channel, going on from where the last call stopped.
  void generate(std::span<std::int32_t* const> channels, std::size_t count) {
    const std::size_t channel_count = std::min<std::size_t>(channels.size(), format_.channels);
    for (std::size_t s = 0; s < count; ++s, ++position_) {
      if (kind_ == SignalKind::music) music_step();
      for (std::size_t c = 0; c < channel_count; ++c) channels[c][s] = next_sample(c);
    }
  }

  // The music signal's passage at a sample position (music for the other kinds).
  Passage passage_at(std::uint64_t position) const {
    if (kind_ != SignalKind::music) return Passage::music;
    position %= cycle_length_;
    for (const auto& [passage, length] : passages_) {
      if (position < length) return passage;
      position -= length;
    }
    return Passage::music;
  }

 private:
  static constexpr std::size_t kMaxHarmonics = 6;

  struct Voice {
    bool bass = false;
    int low_degree = 0, high_degree = 0, degree = 0;
    std::int64_t peak = 0;  // level at the end of the attack
    std::uint32_t phase = 0, increment = 0;
    std::array<std::int64_t, kMaxHarmonics> harmonic_gain{};  // fractions of 2^15, summing to 2^15
    std::size_t harmonics = 1;
    std::vector<std::int64_t> channel_gain;  // fractions of 2^15
    // The current note.
    bool resting = true;
    std::uint64_t length = 0, elapsed = 0, attack = 1, release = 1;
    std::int64_t sustain = 0, excess = 0, decay = 0;
  };

  std::uint64_t milliseconds(std::int64_t ms) const {
    return std::max<std::uint64_t>(1, std::uint64_t{format_.sample_rate} * static_cast<std::uint64_t>(ms) / 1000);
  }

  // Gains per channel for a source at pan position 0 to 2^15 across the channels.
  std::vector<std::int64_t> pan_gains(std::int64_t pan) const {
    std::vector<std::int64_t> gains(format_.channels);
    for (unsigned c = 0; c < format_.channels; ++c) {
      const std::int64_t place = format_.channels == 1 ? 16384 : std::int64_t{c} * 32768 / (format_.channels - 1);
      gains[c] = 32768 - (pan > place ? pan - place : place - pan) * 5 / 8;
    }
    return gains;
  }

  void set_up_music() {
    using signal_detail::kOne;
    const std::int64_t tempo = sequence_.between(90, 140);  // beats per minute
    eighth_ = std::max<std::uint64_t>(1, std::uint64_t{format_.sample_rate} * 30 / static_cast<std::uint64_t>(tempo));
    root_ = static_cast<int>(sequence_.between(45, 56));

    const struct {
      bool bass;
      int low_degree, high_degree;
      std::int64_t peak;
    } kinds[] = {{true, 0, 0, kOne * 28 / 100},
                 {false, 7, 18, kOne * 17 / 100},
                 {false, 4, 14, kOne * 17 / 100},
                 {false, 11, 22, kOne * 17 / 100}};
    for (const auto& kind : kinds) {
      Voice voice;
      voice.bass = kind.bass;
      voice.low_degree = kind.low_degree;
      voice.high_degree = kind.high_degree;
      voice.degree = static_cast<int>(sequence_.between(kind.low_degree, kind.high_degree));
      voice.peak = kind.peak;
      voice.harmonics = kind.bass ? 3 : static_cast<std::size_t>(sequence_.between(3, kMaxHarmonics));
      std::int64_t total = 0;
      for (std::size_t h = 0; h < voice.harmonics; ++h) {
        voice.harmonic_gain[h] = sequence_.between(4096, 32768) / static_cast<std::int64_t>(h + 1);
        total += voice.harmonic_gain[h];
      }
      for (std::size_t h = 0; h < voice.harmonics; ++h) voice.harmonic_gain[h] = voice.harmonic_gain[h] * 32768 / total;
      voice.channel_gain =
          kind.bass ? std::vector<std::int64_t>(format_.channels, 32768) : pan_gains(sequence_.between(0, 32768));
      voices_.push_back(voice);
    }
    for (int step = 0; step < 16; ++step) {
      if (step % 4 == 2 || sequence_.below(3) == 0) drum_pattern_ |= 1u << step;
    }
    drum_gain_ = pan_gains(sequence_.between(8192, 24576));

    const struct {
      Passage passage;
      std::int64_t shortest_ms, longest_ms;
    } schedule[] = {{Passage::music, 2000, 4000},    {Passage::full_scale, 150, 500}, {Passage::music, 1500, 3000},
                    {Passage::silence, 200, 600},    {Passage::quiet, 800, 1600},     {Passage::music, 1500, 3000},
                    {Passage::full_scale, 100, 250}, {Passage::music, 500, 1500},     {Passage::silence, 50, 200}};
    for (const auto& entry : schedule) {
      const std::uint64_t length = milliseconds(sequence_.between(entry.shortest_ms, entry.longest_ms));
      passages_.push_back({entry.passage, length});
      cycle_length_ += length;
    }
  }

  void start_note(Voice& voice) {
    using signal_detail::kOne;
    const std::uint64_t eighths = voice.bass ? 4 * (1 + sequence_.below(2)) : 1 + sequence_.below(4);
    voice.length = eighth_ * eighths;
    voice.elapsed = 0;
    voice.resting = !voice.bass && sequence_.below(6) == 0;
    if (voice.resting) return;
    if (voice.bass) {
      static constexpr int kChordRoots[] = {0, 3, 4, 5};
      voice.degree = kChordRoots[sequence_.below(4)] - 7;
    } else {
      voice.degree += static_cast<int>(sequence_.between(-2, 2));
      if (voice.degree < voice.low_degree) voice.degree = voice.low_degree + 1;
      if (voice.degree > voice.high_degree) voice.degree = voice.high_degree - 1;
    }
    const std::uint64_t increment =
        signal_detail::phase_increment(signal_detail::scale_note(root_, voice.degree), format_.sample_rate);
    voice.increment = static_cast<std::uint32_t>(std::min<std::uint64_t>(increment, 0x7FFFFFFF));
    voice.attack = std::min(milliseconds(sequence_.between(3, 40)), std::max<std::uint64_t>(1, voice.length / 3));
    voice.release = std::min(milliseconds(sequence_.between(5, 30)), std::max<std::uint64_t>(1, voice.length / 3));
    voice.sustain = voice.peak * sequence_.between(voice.bass ? 70 : 30, 80) / 100;
    voice.excess = voice.peak - voice.sustain;
    const std::int64_t time_constant = static_cast<std::int64_t>(milliseconds(sequence_.between(80, 600)));
    voice.decay = kOne - kOne / time_constant;
  }

  // One sample of a voice, before the channel gains.
  static std::int64_t voice_output(Voice& voice) {
    if (voice.resting) return 0;
    std::int64_t level;
    if (voice.elapsed < voice.attack) {
      level = voice.peak * static_cast<std::int64_t>(voice.elapsed + 1) / static_cast<std::int64_t>(voice.attack);
    } else {
      voice.excess = (voice.excess * voice.decay) >> 30;
      level = voice.sustain + voice.excess;
    }
    const std::uint64_t left = voice.length - voice.elapsed;
    if (left <= voice.release)
      level = level * static_cast<std::int64_t>(left) / static_cast<std::int64_t>(voice.release + 1);
    std::int64_t tone = 0;
    for (std::size_t h = 0; h < voice.harmonics; ++h) {
      // Harmonics above the Nyquist frequency are left out rather than folded back.
      if (std::uint64_t{voice.increment} * (h + 1) >= 0x80000000u) break;
      const auto phase = static_cast<std::uint32_t>(std::uint64_t{voice.phase} * (h + 1));
      tone += signal_detail::sine(phase) * voice.harmonic_gain[h];
    }
    voice.phase += voice.increment;
    return ((tone >> 15) * level) >> 30;
  }

  // Advances the music by one sample and computes the per-channel values before scaling.
  void music_step() {
    using signal_detail::kOne;
    if (position_ % eighth_ == 0) {
      const auto step = static_cast<unsigned>(position_ / eighth_ % 16);
      if ((drum_pattern_ >> step) & 1) {
        drum_level_ = kOne * sequence_.between(6, 14) / 100;
        drum_decay_ = kOne - kOne / static_cast<std::int64_t>(milliseconds(sequence_.between(10, 40)));
      }
    }
    // The melody swells and fades from bar to bar; the bass stays steady.
    const std::uint64_t bar = 8 * eighth_, within_bar = position_ % bar;
    if (within_bar == 0) {
      phrase_from_ = phrase_to_;
      phrase_to_ = sequence_.between(kOne * 4 / 10, kOne);
    }
    const std::int64_t phrase_gain = phrase_from_ + (phrase_to_ - phrase_from_) *
                                                        static_cast<std::int64_t>(within_bar) /
                                                        static_cast<std::int64_t>(bar);
    for (Voice& voice : voices_) {
      if (voice.elapsed >= voice.length) start_note(voice);
    }
    mix_.assign(format_.channels, 0);
    for (Voice& voice : voices_) {
      std::int64_t value = voice_output(voice);
      if (!voice.bass) value = (value * phrase_gain) >> 30;
      ++voice.elapsed;
      for (unsigned c = 0; c < format_.channels; ++c) mix_[c] += (value * voice.channel_gain[c]) >> 15;
    }
    const std::int64_t drum = (noise_.unit() * drum_level_) >> 30;
    drum_level_ = (drum_level_ * drum_decay_) >> 30;
    for (unsigned c = 0; c < format_.channels; ++c) {
      mix_[c] += (drum * drum_gain_[c]) >> 15;
      mix_[c] += noise_.unit() >> 12;  // the noise floor, about 72 dB down
    }
    passage_ = passage_at(position_);
  }

  // Scales a fixed-point value (1.0 is full scale) to the sample width, clipping at the extremes.
  std::int32_t to_width(std::int64_t value) const {
    const unsigned bits = format_.bits_per_sample;
    value = bits <= 31 ? value >> (31 - bits) : value * 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, min_sample_, max_sample_));
  }

  std::int32_t next_sample(std::size_t c) {
    switch (kind_) {
      case SignalKind::silence:
        return 0;
      case SignalKind::dc:
        return channel_level_[c];
      case SignalKind::square: {
        const bool low = (channel_phase_[c] & 0x80000000u) != 0;
        channel_phase_[c] += channel_increment_[c];
        return low ? min_sample_ : max_sample_;
      }
      case SignalKind::noise: {
        const std::uint64_t bits = noise_.next() >> (64 - format_.bits_per_sample);
        return static_cast<std::int32_t>(static_cast<std::int64_t>(bits) + min_sample_);
      }
      case SignalKind::sine: {
        const std::int64_t value = signal_detail::sine(channel_phase_[c]) * (std::int64_t{max_sample_} * 9 / 10);
        channel_phase_[c] += channel_increment_[c];
        return static_cast<std::int32_t>(value >> 30);
      }
      case SignalKind::music:
        break;
    }
    switch (passage_) {
      case Passage::music:
        return to_width(mix_[c]);
      case Passage::quiet:
        return to_width(mix_[c] >> 5);
      case Passage::full_scale:
        return to_width(mix_[c] * 6);
      case Passage::silence:
        return 0;
    }
    return 0;
  }

  SignalKind kind_;
  SignalFormat format_;
  signal_detail::Random sequence_;  // notes and structure: the same for every width and channel count
  signal_detail::Random noise_;
  std::int32_t min_sample_ = 0, max_sample_ = 0;
  std::uint64_t position_ = 0;

  // Simple signals, per channel.
  std::vector<std::uint32_t> channel_phase_, channel_increment_;
  std::vector<std::int32_t> channel_level_;

  // Music.
  std::uint64_t eighth_ = 1;  // samples per eighth note
  int root_ = 48;
  std::vector<Voice> voices_;
  std::uint32_t drum_pattern_ = 0;
  std::vector<std::int64_t> drum_gain_;
  std::int64_t drum_level_ = 0, drum_decay_ = 0;
  std::int64_t phrase_from_ = signal_detail::kOne, phrase_to_ = signal_detail::kOne;
  std::vector<std::pair<Passage, std::uint64_t>> passages_;
  std::uint64_t cycle_length_ = 0;
  Passage passage_ = Passage::music;
  std::vector<std::int64_t> mix_;
};

// The first `samples` samples of a signal, one array per channel.
inline std::vector<std::vector<std::int32_t>> make_signal(SignalKind kind, SignalFormat format, std::size_t samples,
                                                          std::uint64_t seed) {
  std::vector<std::vector<std::int32_t>> signal(format.channels, std::vector<std::int32_t>(samples));
  std::vector<std::int32_t*> pointers;
  for (auto& channel : signal) pointers.push_back(channel.data());
  SignalGenerator(kind, format, seed).generate(pointers, samples);
  return signal;
}

}  // namespace velk::test
