// MD5 throughput: plain bytes, and the audio signature's packing of one block of samples.
#include "format/md5.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Feeds generated data into one running MD5 context for the whole timed loop and finishes the
// digest once afterwards, so padding and finalisation stay out of the measured time. The first
// benchmark hashes a flat byte buffer of varying size. The second passes separate channel arrays
// to md5_accumulate, whose time also includes turning samples into bytes. The digest is handed to
// DoNotOptimize so that the hashing counts as used.
void BM_Md5Update(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 31 + 7);
  velk::Md5Context context;
  velk::md5_init(context);
  for (auto _ : state) {
    velk::md5_update(context, bytes);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(velk::md5_final(context));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// MD5 works in blocks of 64 bytes, so the smallest size is a single block per call and shows the
// call overhead most clearly.
BENCHMARK(BM_Md5Update)->Arg(64)->Arg(4096)->Arg(1 << 20);

// One frame's block of 4096 samples per channel, as the encoder hands it over.
void BM_Md5Accumulate(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  const auto bytes_per_sample = static_cast<unsigned>(state.range(1));
  const std::size_t samples = 4096;
  std::vector<std::vector<std::int32_t>> signal(channels, std::vector<std::int32_t>(samples));
  std::uint32_t noise = 1;
  // Scales full 32-bit noise to the sample width: 3 bytes give a shift of 8 and signed 24-bit
  // values, 4 bytes give no shift. The width must be 1 to 4.
  const unsigned drop = 32 - 8 * bytes_per_sample;
  for (auto& channel : signal) {
    for (auto& sample : channel) {
      noise = noise * 1664525u + 1013904223u;
      sample = static_cast<std::int32_t>(noise) >> drop;
    }
  }
  std::vector<const std::int32_t*> pointers;
  // The pointers stay valid because signal is not resized after this.
  for (const auto& channel : signal) pointers.push_back(channel.data());

  velk::Md5Context context;
  velk::md5_init(context);
  for (auto _ : state) {
    if (!velk::md5_accumulate(context, pointers, samples, bytes_per_sample)) state.SkipWithError("out of memory");
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(velk::md5_final(context));
  // Counts packed bytes, not the 32-bit storage: 4096 samples of 2 channels at 2 bytes make 16384
  // per pass.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples * channels * bytes_per_sample));
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Md5Accumulate)
    ->ArgNames({"channels", "bytes"})
    ->Args({1, 2})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({2, 3})
    ->Args({6, 3})
    ->Args({8, 2})
    ->Args({2, 4});

}  // namespace

BENCHMARK_MAIN();
