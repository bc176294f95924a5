// Rice coding throughput of the bit buffer, in millions of residuals per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "format/bitbuffer.h"
#include "format/crc.h"

namespace {

// Times writing and reading of Rice codes and fixed-width fields, one value or one block per call,
// plus the CRC-16 alone. Each benchmark prepares seeded pseudo-random data before its timed loop,
// so runs on one build see the same input. The write benchmarks clear one buffer at the start of
// every pass and refill it. The read benchmark first encodes a stream, then feeds copies of it to
// a second buffer without end. Except for the CRC-16, which reports megabytes, the rates come from
// set_rate, which assumes that a pass handles exactly kValues values.
constexpr std::size_t kValues = 1 << 16;
// Must divide kValues, because the block loops take subspans of exactly this length: 65536 / 4096
// gives 16 whole partitions and no short tail.
constexpr std::size_t kPartition = 4096;

// Residuals of roughly Laplacian shape whose best Rice parameter is about `parameter`.
std::vector<std::int32_t> residuals(unsigned parameter) {
  // The seed depends on the parameter alone, so the per-value and per-block benchmarks code
  // identical residuals.
  std::mt19937 rng(parameter + 1);
  // The mean is (1 - p) / p, or 2^parameter - 1: parameter 2 gives p = 0.25 and a mean of 3. The
  // parameter has to be at least 1, as the distribution needs p below 1.
  std::geometric_distribution<std::int32_t> magnitude(1.0 / (1 << parameter));
  std::vector<std::int32_t> values(kValues);
  // The extra -1 keeps zero from being drawn by both signs: magnitude 0 becomes 0 or -1, and
  // magnitude 3 becomes 3 or -4.
  for (auto& v : values) v = (rng() & 1) ? magnitude(rng) : -magnitude(rng) - 1;
  return values;
}

void set_rate(benchmark::State& state) {
  // kIsRate divides the total by the measured time, so the value passed is millions of values over
  // all iterations, not per pass.
  state.counters["Mvalues"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kValues) / 1e6, benchmark::Counter::kIsRate);
}

void BM_WriteRice(benchmark::State& state) {
  const auto parameter = static_cast<unsigned>(state.range(0));
  const auto values = residuals(parameter);
  velk::BitBuffer writer;
  // An error raised before the range loop makes it run no passes, so nothing is written to a
  // buffer that failed to initialise.
  if (!writer.init()) state.SkipWithError("init failed");
  for (auto _ : state) {
    (void)writer.clear();
    for (const std::int32_t v : values) {
      if (!writer.write_rice(v, parameter)) state.SkipWithError("write failed");
    }
    // Using the bit count as a result keeps the pass's writes from looking like dead work.
    benchmark::DoNotOptimize(writer.total_bits());
  }
  set_rate(state);
}

// The encoder writes each partition with one call.
void BM_WriteRiceBlock(benchmark::State& state) {
  const auto parameter = static_cast<unsigned>(state.range(0));
  const auto values = residuals(parameter);
  velk::BitBuffer writer;
  if (!writer.init()) state.SkipWithError("init failed");
  for (auto _ : state) {
    (void)writer.clear();
    for (std::size_t done = 0; done < kValues; done += kPartition) {
      if (!writer.write_rice_block(std::span(values).subspan(done, kPartition), parameter))
        state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(writer.total_bits());
  }
  set_rate(state);
}

// Verbatim subframes and escaped partitions: fixed-width fields, one call each or one per block.
std::vector<std::int32_t> fields(unsigned bits) {
  std::mt19937 rng(bits);
  std::vector<std::int32_t> values(kValues);
  // The arithmetic shift keeps the top bits with their sign, so each value fits its field: 16 bits
  // give -32768 to 32767. A width of 32 shifts by nothing, and a width of 0 would be an invalid
  // shift by 32.
  for (auto& v : values) v = static_cast<std::int32_t>(rng()) >> (32 - bits);
  return values;
}

void BM_WriteSignedBits(benchmark::State& state) {
  const auto bits = static_cast<unsigned>(state.range(0));
  const auto values = fields(bits);
  velk::BitBuffer writer;
  if (!writer.init()) state.SkipWithError("init failed");
  for (auto _ : state) {
    (void)writer.clear();
    for (const std::int32_t v : values) {
      if (!writer.write_signed_bits(v, bits)) state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(writer.total_bits());
  }
  set_rate(state);
}

void BM_WriteSignedBlock(benchmark::State& state) {
  const auto bits = static_cast<unsigned>(state.range(0));
  const auto values = fields(bits);
  velk::BitBuffer writer;
  if (!writer.init()) state.SkipWithError("init failed");
  for (auto _ : state) {
    (void)writer.clear();
    for (std::size_t done = 0; done < kValues; done += kPartition) {
      if (!writer.write_signed_block(std::span(values).subspan(done, kPartition), bits))
        state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(writer.total_bits());
  }
  set_rate(state);
}

void BM_ReadRiceBlock(benchmark::State& state) {
  const auto parameter = static_cast<unsigned>(state.range(0));
  const auto values = residuals(parameter);
  velk::BitBuffer writer;
  if (!writer.init()) state.SkipWithError("init failed");
  for (const std::int32_t v : values) (void)writer.write_rice(v, parameter);
  (void)writer.pad_to_byte_boundary();
  const auto written = writer.written_bytes();
  // The stream gets storage of its own, which the read source can replay whatever happens to the
  // writer.
  const std::vector<std::uint8_t> bytes(written.begin(), written.end());

  // The source hands out the whole stream again and again, as a decoder's input would.
  std::size_t position = 0;
  velk::BitBuffer reader;
  if (!reader.init()) state.SkipWithError("init failed");
  reader.set_read_source([&](std::span<std::uint8_t> room, std::size_t& stored) {
    // Wrapping happens on the call after the last byte, so a request near the end gets a short
    // count and the next one starts again at the first byte.
    if (position == bytes.size()) position = 0;
    stored = std::min(room.size(), bytes.size() - position);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), stored, room.begin());
    position += stored;
    return true;
  });
  std::vector<std::int32_t> decoded(kPartition);
  for (auto _ : state) {
    // Sixteen blocks use up all the values of one copy. Only the padding is left, and it must be
    // skipped before the next pass or every later code would be read from the wrong bit.
    for (std::size_t done = 0; done < kValues; done += kPartition) {
      if (!reader.read_rice_block(decoded, parameter)) state.SkipWithError("read failed");
    }
    (void)reader.skip_bits(reader.bits_to_byte_boundary() % 8);  // the padding before the next pass
    benchmark::DoNotOptimize(reader.current_read_crc16());
  }
  set_rate(state);
}

// The read CRC-16 is folded over every consumed byte, so its speed bounds reading.
void BM_Crc16(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(kValues);
  std::mt19937 rng(1);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  for (auto _ : state) benchmark::DoNotOptimize(velk::crc16(bytes));
  // Here kValues counts bytes, so one pass adds 65536 bytes, or about 0.066 MB.
  state.counters["MB"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kValues) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WriteRice)->Arg(2)->Arg(6)->Arg(10);
BENCHMARK(BM_WriteRiceBlock)->Arg(2)->Arg(6)->Arg(10);
BENCHMARK(BM_WriteSignedBits)->Arg(16)->Arg(24)->Arg(32);
BENCHMARK(BM_WriteSignedBlock)->Arg(16)->Arg(24)->Arg(32);
BENCHMARK(BM_ReadRiceBlock)->Arg(2)->Arg(6)->Arg(10)->Arg(14);
BENCHMARK(BM_Crc16);

}  // namespace

BENCHMARK_MAIN();
