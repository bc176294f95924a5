// ReplayGain throughput: loudness analysis of encoder blocks, and the gain stage of decoding
// with and without dither and noise shaping.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "velk/replaygain.h"
#include "velk/replaygain_synthesis.h"

namespace {

// Generates a noisy stereo tone and runs it through the two sides of ReplayGain: measuring
// loudness, and applying a gain while writing packed PCM. Both benchmarks build the signal once
// and process the same block on every pass. The analyser and the dither state live outside the
// loops, so they carry their state from pass to pass as they would over a long track.
std::vector<std::vector<std::int32_t>> stereo_music(std::size_t samples) {
  std::vector<std::vector<std::int32_t>> channels(2, std::vector<std::int32_t>(samples));
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < samples; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double tone = 12000.0 * std::sin(0.0712 * static_cast<double>(i));
    // The signed shift leaves noise between -2048 and 2047, so the peak stays near 14000, inside
    // 16 bits. The second channel has the opposite phase, 0.7 of the level and half the noise.
    channels[0][i] = static_cast<std::int32_t>(tone) + (static_cast<std::int32_t>(noise) >> 20);
    channels[1][i] = static_cast<std::int32_t>(-tone * 0.7) + (static_cast<std::int32_t>(noise) >> 21);
  }
  return channels;
}

// The encode driver's blocks of 2048 samples of 16-bit stereo.
void BM_ReplayGainAnalyze(benchmark::State& state) {
  const std::size_t samples = 2048;
  const auto signal = stereo_music(samples);
  const std::int32_t* channels[] = {signal[0].data(), signal[1].data()};
  velk::ReplayGain replaygain;
  // A title must be opened at the sample rate before any block is analysed. Its result is taken
  // once, after the loop, and covers all passes.
  if (replaygain.begin_title(44100) != velk::ReplayGainTitleStatus::OK) state.SkipWithError("no analyser");
  for (auto _ : state) {
    if (!replaygain.analyze(channels, true, 16, samples)) state.SkipWithError("analysis failed");
  }
  benchmark::DoNotOptimize(replaygain.title_result());
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayGainAnalyze);

// One decoded frame of 4096 samples of 16-bit stereo, by noise-shaping level (dither on above 0).
void BM_ApplyGain(benchmark::State& state) {
  const auto shaping = static_cast<unsigned>(state.range(0));
  const std::size_t samples = 4096;
  const auto signal = stereo_music(samples);
  const std::int32_t* channels[] = {signal[0].data(), signal[1].data()};
  // Two channels of two bytes for each sample, so a change of channel count or output width has to
  // change this factor too.
  std::vector<std::uint8_t> out(samples * 4);
  velk::DitherState dither;
  // Takes the same output width and shaping level as the loop below, and must succeed before the
  // state is used.
  if (!dither.init(16, shaping)) state.SkipWithError("no dither state");
  for (auto _ : state) {
    // The shaping level does double duty: above 0 it also turns dither on, so level 0 measures the
    // plain gain stage. The second argument adds the limiter.
    if (!velk::apply_gain(out, true, false, channels, samples, 16, 16, 0.7, state.range(1) != 0, shaping != 0,
                          dither)) {
      state.SkipWithError("refused");
    }
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyGain)->ArgNames({"shaping", "limit"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({3, 0});

}  // namespace

BENCHMARK_MAIN();
