// The encoder's inner loops on one 4608-sample block of 16-bit (and, for the 64-bit residual,
// 24-bit) music-like audio: autocorrelation, LPC residuals, the Rice partition search and the
// whole subframe search of one channel, at LPC orders 8 and 12.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "encoder/bit_estimates.h"
#include "encoder/fixed.h"
#include "encoder/lpc.h"
#include "encoder/prediction_slots.h"
#include "encoder/rice_partition.h"
#include "encoder/subframe_search.h"

namespace velk {
namespace {

// Times the encoder's analysis stages one at a time and then together. music_block generates the
// audio, and predictor_for turns it into quantized coefficients by autocorrelation,
// Levinson-Durbin recursion and quantization. The residual and partition benchmarks do this work
// before their loops, so a loop covers just the named stage. Scratch memory is also reserved
// beforehand and reused from pass to pass. Rates count the whole block per pass, warm-up samples
// included, which lets the stages be compared directly.
constexpr std::uint32_t kBlock = 4608;

std::vector<std::int32_t> music_block(unsigned bits) {
  // Full scale is 32767 at 16 bits and 8388607 at 24, so the noise, tones and clipping below all
  // grow with the width.
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, full / 2000);
  std::vector<std::int32_t> out(kBlock);
  double y1 = 0, y2 = 0;
  for (std::uint32_t i = 0; i < kBlock; ++i) {
    const double t = static_cast<double>(i);
    // A two-pole resonator driven by noise. Its pole radius is the square root of 0.9025, or 0.95.
    // It has to stay below 1, or the signal would grow without limit. This gives the LPC stages a
    // spectrum that they can model.
    const double resonance = 1.815 * y1 - 0.9025 * y2 + noise(rng);
    // The older value must be saved before y1 is overwritten, or both taps would hold the same
    // sample.
    y2 = y1;
    y1 = resonance;
    const double tone = 0.3 * std::sin(0.021 * t) + 0.15 * std::sin(0.0523 * t + 1) + 0.05 * std::sin(0.17 * t + 2);
    // Clamping comes before the conversion, because the noise has no upper bound and a value
    // outside the sample range must not reach the cast.
    out[i] = static_cast<std::int32_t>(std::round(std::fmax(-full, std::fmin(full, full * tone + resonance))));
  }
  return out;
}

// The coefficients the encoder would use for this block at `order` and `precision`.
struct Predictor {
  std::vector<std::int32_t> qlp;
  int shift = 0;
  double error = 0;
};

Predictor predictor_for(const std::vector<std::int32_t>& block, unsigned order, unsigned precision) {
  const std::vector<Real> reals(block.begin(), block.end());
  std::array<Real, kMaxLpcOrder + 1> autoc{};
  // Order n needs n + 1 lags, since lag 0 carries the signal's energy.
  autocorrelate(reals, order + 1, autoc);
  LpCoefficients lp{};
  std::array<double, kMaxLpcOrder> error{};
  levinson_durbin(autoc, order, lp, error);
  Predictor p;
  p.qlp.resize(order);
  // The recursion leaves one row per order, counted from zero, so order 8 is row 7 with 8
  // coefficients. The error below is taken from the same index and has to stay matched to it.
  quantize_lpc(std::span<const Real>(lp[order - 1].data(), order), precision, p.qlp, p.shift);
  p.error = error[order - 1];
  return p;
}

void BM_Autocorrelate(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  const auto block = music_block(16);
  const std::vector<Real> reals(block.begin(), block.end());
  std::array<Real, kMaxLpcOrder + 1> autoc{};
  for (auto _ : state) {
    autocorrelate(reals, order + 1, autoc);
    benchmark::DoNotOptimize(autoc);
  }
  // Items are input samples, so items per second can be read as samples per second of one channel.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_Autocorrelate)->Arg(8)->Arg(12);

void BM_FixedBestOrder(benchmark::State& state) {
  const auto block = music_block(16);
  std::array<Real, 5> bits{};
  for (auto _ : state) benchmark::DoNotOptimize(fixed_best_order(block, bits));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_FixedBestOrder);

void BM_LpcResidual(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  const auto block = music_block(16);
  const Predictor p = predictor_for(block, order, 12);
  // The first order samples have no full history, so the residual is shorter by that many. The
  // routine gets no other length for its output.
  std::vector<std::int32_t> residual(kBlock - order);
  for (auto _ : state) {
    lpc_residual(block, p.qlp, p.shift, residual);
    // Passing out the pointer makes the buffer visible to the optimiser, which must then keep the
    // stores into it.
    benchmark::DoNotOptimize(residual.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_LpcResidual)->Arg(8)->Arg(12);

// With 24-bit samples and 15-bit coefficients a single product can reach 2^37, so the sum needs 64
// bits. The 16-bit case with 12-bit coefficients stays below 12 * 2^26, which fits in 32.
void BM_LpcResidualWide(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  const auto block = music_block(24);
  const Predictor p = predictor_for(block, order, 15);
  std::vector<std::int32_t> residual(kBlock - order);
  for (auto _ : state) {
    lpc_residual_wide(block, p.qlp, p.shift, residual);
    benchmark::DoNotOptimize(residual.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_LpcResidualWide)->Arg(8)->Arg(12);

// Partition orders 0 to range(1): 6 as the highest presets search, 8 for finer partitions.
void BM_PartitionSearch(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  const auto max_partition_order = static_cast<std::uint32_t>(state.range(1));
  const auto block = music_block(16);
  const Predictor p = predictor_for(block, order, 12);
  std::vector<std::int32_t> residual(kBlock - order);
  lpc_residual(block, p.qlp, p.shift, residual);
  // The search starts from a Rice parameter derived from the predictor's error spread over the
  // residual samples, not from the residual itself.
  const unsigned parameter = rice_parameter_from_estimate(expected_residual_bits(p.error, kBlock - order));
  const PartitionSettings partitions{0, max_partition_order, true};
  // Reserved once, for the same largest order and the same flag as the settings above. A larger
  // search needs a larger reservation.
  PartitionScratch scratch;
  (void)scratch.reserve(kBlock, max_partition_order, true);
  RiceContents out;
  std::uint32_t partition_order = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        best_partition_order(residual, order, parameter, partitions, scratch, out, partition_order));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
// The block of 4608 samples splits evenly at all these orders: 64 partitions of 72, 128 of 36, or
// 256 of 18. Even the smallest is longer than the warm-up of 8 samples, which comes out of the
// first partition.
BENCHMARK(BM_PartitionSearch)->ArgNames({"lpc", "partitions"})->Args({8, 6})->Args({12, 6})->Args({8, 7})->Args({8, 8});

// One partition order, the levels that fix it (-0 takes 2, -5 takes 3): no precomputed sums.
void BM_PartitionSingleOrder(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  const auto partition_order = static_cast<std::uint32_t>(state.range(1));
  const auto block = music_block(16);
  const Predictor p = predictor_for(block, order, 12);
  std::vector<std::int32_t> residual(kBlock - order);
  lpc_residual(block, p.qlp, p.shift, residual);
  const unsigned parameter = rice_parameter_from_estimate(expected_residual_bits(p.error, kBlock - order));
  // Equal lower and upper bounds leave one candidate, so the loop shows the cost of coding
  // parameters without a search over orders.
  const PartitionSettings partitions{partition_order, partition_order, false};
  PartitionScratch scratch;
  (void)scratch.reserve(kBlock, partition_order, false);
  RiceContents out;
  std::uint32_t chosen = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(best_partition_order(residual, order, parameter, partitions, scratch, out, chosen));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
// Order 2 makes 4 partitions of 1152 samples, and order 3 makes 8 of 576.
BENCHMARK(BM_PartitionSingleOrder)->ArgNames({"lpc", "partitions"})->Args({2, 2})->Args({8, 3});

// One channel's whole search (FIXED estimate, LPC of the estimated order, partitions 0 to 8).
void BM_ChooseSubframe(benchmark::State& state) {
  const auto block = music_block(16);
  // The search takes the same samples as integers and as reals. Converting them here leaves that
  // cost out of the loop.
  const std::vector<Real> reals(block.begin(), block.end());
  SearchSettings settings;
  settings.max_lpc_order = static_cast<unsigned>(state.range(0));
  settings.qlp_coeff_precision = 12;
  CpuInfo cpu;
  detect_cpu(cpu);
  // The routines are picked for the processor found at run time, so results from different
  // machines may come from different code.
  const EncoderPredictionSlots slots = make_encoder_prediction_slots(cpu, use_wide_by_block(16, kBlock));
  const PartitionSettings partitions{0, 8, true};
  // Both the workspace and the scratch are reserved for partition order 8, the upper bound in the
  // settings above. The three must change together.
  ChannelWorkspace ws;
  (void)ws.reserve(kBlock, 8);
  // Has to match the width music_block was given and the one used to choose the routines.
  ws.sbps = 16;
  SearchScratch scratch;
  (void)scratch.partition.reserve(kBlock, 8, true);
  for (auto _ : state)
    benchmark::DoNotOptimize(choose_subframe(settings, slots, partitions, block, reals, ws, scratch));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_ChooseSubframe)->Arg(8)->Arg(12);

}  // namespace
}  // namespace velk

BENCHMARK_MAIN();
