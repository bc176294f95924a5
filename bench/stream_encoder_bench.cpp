// Stream encoder throughput on generated music, 44.1 kHz stereo 16-bit, at presets 0, 5 and 8:
// samples per second (one sample = one value of every channel), the multiple of real time,
// and the compressed size. Verify mode at preset 5 shows what self-checking costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support/test_signal.h"
#include "velk/stream_encoder.h"

namespace {

// Encodes ten seconds of stereo again and again, with a new encoder object for each pass. The
// signal is generated once, and the encoder gets it in small chunks of separate channel pointers.
// Output is not stored: the write callback adds up the piece sizes, from which the ratio is
// computed. Construction, initialisation and finishing all fall inside the timed loop, so a pass
// costs what a complete encode costs.
constexpr unsigned kRate = 44100;
constexpr std::size_t kSamples = 10 * kRate;

// The local static is filled on the first call, which each benchmark makes before its loop, so
// generation is not timed and all presets encode the same samples.
const std::vector<std::vector<std::int32_t>>& music() {
  static const auto signal =
      velk::test::make_signal(velk::test::SignalKind::music, velk::test::SignalFormat{kRate, 16, 2}, kSamples, 1);
  return signal;
}

// preset() fills this by position, so the order of the fields is part of its meaning: three flags,
// then the partition bounds and the largest LPC order.
struct Preset {
  bool exhaustive, mid_side, adaptive;
  unsigned min_partition, max_partition, max_lpc;
};

// Any level other than 0 and 5 gets the settings of 8. A maximum LPC order of 0 also makes the
// benchmark choose blocks of 1152 samples where the others use 4608.
Preset preset(int level) {
  switch (level) {
    case 0:
      return {false, false, false, 2, 2, 0};
    case 5:
      return {false, true, false, 3, 3, 8};
    default:
      return {true, true, false, 0, 6, 12};  // 8
  }
}

void BM_EncodeMusic(benchmark::State& state) {
  const Preset p = preset(static_cast<int>(state.range(0)));
  const bool verify = state.range(1) != 0;
  const auto& signal = music();
  const std::int32_t* channels[] = {signal[0].data(), signal[1].data()};
  constexpr std::uint32_t kChunk = 2048;  // what the encode driver hands over per call
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    velk::StreamEncoder encoder;
    // A new object takes every setting; what init() makes of them is checked.
    (void)encoder.set_verify(verify);
    (void)encoder.set_blocksize(p.max_lpc == 0 ? 1152 : 4608);
    (void)encoder.set_exhaustive_model_search(p.exhaustive);
    (void)encoder.set_mid_side(p.mid_side);
    (void)encoder.set_adaptive_mid_side(p.adaptive);
    (void)encoder.set_min_partition_order(p.min_partition);
    (void)encoder.set_max_partition_order(p.max_partition);
    (void)encoder.set_max_lpc_order(p.max_lpc);
    // Reset for each pass, so after the loop it holds the size of one encode, which the ratio
    // below relies on.
    bytes = 0;
    (void)encoder.set_write_callback([&](std::span<const std::uint8_t> piece, std::uint32_t, std::uint32_t) {
      bytes += piece.size();
      return velk::StreamEncoderWriteStatus::OK;
    });
    (void)encoder.set_metadata_callback([](const velk::StreamMetadata&) {});
    if (encoder.init() != velk::StreamEncoderState::OK) {
      state.SkipWithError("init failed");
      return;
    }
    // The 441000 samples take 216 calls. The last one gets the remaining 680, so the chunk length
    // has to be computed each time.
    for (std::size_t at = 0; at < kSamples; at += kChunk) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, kSamples - at));
      const std::int32_t* chunk[] = {channels[0] + at, channels[1] + at};
      if (!encoder.encode_channels(chunk, n)) {
        state.SkipWithError("encoding failed");
        return;
      }
    }
    // Samples may still be waiting for a full block, so finishing belongs to the timed work, and
    // its output is needed for a complete byte count.
    if (!encoder.finish()) {
      state.SkipWithError("finish failed");
      return;
    }
    benchmark::DoNotOptimize(bytes);
  }
  const auto samples = static_cast<double>(state.iterations()) * static_cast<double>(kSamples);
  state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  // Samples divided by the rate are seconds of audio, and kIsRate divides those by the measured
  // time: 10 seconds encoded in 0.1 gives 100.
  state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
  // The raw size is 441000 samples * 2 channels * 2 bytes, or 1764000, so smaller values mean
  // better compression.
  state.counters["ratio"] = static_cast<double>(bytes) / (static_cast<double>(kSamples) * 2 * 2);
}
BENCHMARK(BM_EncodeMusic)
    ->ArgNames({"preset", "verify"})
    ->Args({0, 0})
    ->Args({5, 0})
    ->Args({8, 0})
    ->Args({5, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
