// Decoder throughput over streams built by hand: compressed MB/s and samples per second (one
// sample = one value of every channel) for the subframe kinds and widths met in practice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/stream_builder.h"
#include "format/restore.h"
#include "velk/stream_decoder.h"

namespace {

using velk::test::FrameSpec;
using velk::test::Signal;
using velk::test::StreamBuilder;
using velk::test::SubframeSpec;

// Measures decoding at two levels: complete streams passed through the decoder's callbacks, and
// the prediction restore routines called directly on made-up residuals. Streams are assembled in
// memory on first request and cached by kind, so building them stays outside the timed loop. Each
// decoding pass starts a fresh decoder at the first byte, which puts set-up and metadata parsing
// in the measured time. The restore benchmarks keep their buffers between passes and count only
// the samples after the warm-up.
constexpr std::uint32_t kBlock = 4096;
constexpr unsigned kFrames = 24;  // about 2.2 s at 44.1 kHz

// Music-like: a few partials and a little noise, so that predictors leave residuals of a
// realistic size (8 to 10 bits per sample at 16 bits).
Signal music(std::size_t n, unsigned bits, std::uint32_t seed, std::size_t offset) {
  Signal signal(n);
  const double full = static_cast<double>((std::int64_t{1} << (bits - 1)) - 1);
  std::uint32_t noise = seed * 2654435761u + 7;
  for (std::size_t i = 0; i < n; ++i) {
    // The offset carries the tones smoothly over frame boundaries. The noise restarts from the
    // seed on each call, so its sequence is the same in every frame of a channel.
    const double t = static_cast<double>(i + offset);
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits are scaled to [0, 1) and centred, so the hiss stays within 0.002 of full
    // scale, about 65 steps at 16 bits. The low bits are dropped because they repeat with short
    // periods in this kind of generator.
    const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * full * 0.004;
    // The amplitudes add up to 0.6, so even with the hiss the value cannot leave the range of the
    // sample width.
    const double v = 0.3 * std::sin(t * 0.031 + seed) + 0.2 * std::sin(t * 0.0071) + 0.1 * std::sin(t * 0.173);
    signal[i] = static_cast<std::int32_t>(v * full + hiss);
  }
  return signal;
}

// Order-n coefficients that act as the second-order polynomial predictor.
SubframeSpec polynomial_lpc(unsigned order, unsigned precision) {
  // Leaves room for the largest coefficient: 2 << shift equals 2^(precision - 2), which fits a
  // signed field of that precision. At precision 12 the shift is 9 and the first two coefficients
  // are 1024 and -512, which gives 2a - b after the shift.
  const unsigned shift = precision - 3;
  std::vector<std::int32_t> coefficients(order, 0);
  coefficients[0] = 2 << shift;
  coefficients[1] = -(1 << shift);
  // The tail keeps all higher taps nonzero while hardly moving the prediction. At even orders its
  // -1 and +1 entries cancel in pairs. The order must be at least 2 for the two assignments above.
  for (unsigned j = 2; j < order; ++j) coefficients[j] = (j % 2 ? 1 : -1);
  return velk::test::lpc_subframe(coefficients, precision, static_cast<int>(shift), 4);
}

struct Stream {
  velk::test::Bytes bytes;
  // Counts a stereo pair once, so it is 24 * 4096 = 98304 and not twice that.
  std::uint64_t samples = 0;
};

Stream build(unsigned bits, velk::ChannelAssignment assignment, const SubframeSpec& subframe) {
  StreamBuilder stream;
  stream.marker().stream_info(velk::test::stream_info_for(kBlock, 2, bits, 44100, kFrames * kBlock), true);
  for (unsigned f = 0; f < kFrames; ++f) {
    FrameSpec frame;
    frame.bits_per_sample = bits;
    frame.assignment = assignment;
    frame.number = f;
    // Seeds 1 and 2 change the noise and the phase of the strongest tone, so the channels are
    // related but not equal. The offset is the frame's first sample position.
    frame.samples = {music(kBlock, bits, 1, f * kBlock), music(kBlock, bits, 2, f * kBlock)};
    frame.subframes = {subframe, subframe};
    stream.frame(frame);
  }
  return {stream.bytes(), std::uint64_t{kFrames} * kBlock};
}

// The library may call a benchmark several times while it settles on an iteration count, and the
// cache lets those calls share one build. The returned reference stays valid because inserting
// into a std::map does not move its elements. An unknown kind yields an empty stream, which is
// cached like the others.
const Stream& stream_for(int kind) {
  static std::map<int, Stream> streams;
  auto found = streams.find(kind);
  if (found != streams.end()) return found->second;
  using CA = velk::ChannelAssignment;
  Stream built;
  switch (kind) {
    case 0:
      built = build(16, CA::MID_SIDE, velk::test::fixed_subframe(2, 4));
      break;
    case 1:
      built = build(16, CA::INDEPENDENT, polynomial_lpc(8, 12));
      break;
    case 2:
      built = build(16, CA::INDEPENDENT, polynomial_lpc(12, 13));
      break;
    case 3:
      built = build(16, CA::INDEPENDENT, polynomial_lpc(32, 15));
      break;
    case 4:
      built = build(24, CA::INDEPENDENT, polynomial_lpc(8, 12));
      break;
    case 5:
      built = build(16, CA::INDEPENDENT, velk::test::verbatim_subframe());
      break;
    default:
      break;
  }
  return streams.emplace(kind, std::move(built)).first->second;
}

// Indexed by the kind number, so the order must match the cases in stream_for, and the registered
// range must not pass the last name.
const char* const kKindNames[] = {"fixed2_mid_side_16", "lpc8_16",      "lpc12_16",
                                  "lpc32_16_wide",      "lpc8_24_wide", "verbatim_16"};

void BM_DecodeStream(benchmark::State& state) {
  const Stream& stream = stream_for(static_cast<int>(state.range(0)));
  state.SetLabel(kKindNames[state.range(0)]);
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    velk::StreamDecoder decoder;
    std::size_t position = 0;
    // A new object takes every setting; what init() makes of them is checked.
    (void)decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& bytes) {
      if (position == stream.bytes.size()) return velk::StreamDecoderReadStatus::END_OF_STREAM;
      // The count comes in as the room available and goes out as the number of bytes copied, so
      // the last read may be short and the next one reports the end.
      bytes = std::min(bytes, stream.bytes.size() - position);
      std::copy_n(stream.bytes.begin() + static_cast<std::ptrdiff_t>(position), bytes, buffer.begin());
      position += bytes;
      return velk::StreamDecoderReadStatus::CONTINUE;
    });
    (void)decoder.set_write_callback([&](const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
      // Reading one decoded sample per frame makes the output count as used, at almost no cost to
      // the measurement.
      checksum += static_cast<std::uint32_t>(channels[0][frame.header.blocksize - 1]);
      return velk::StreamDecoderWriteStatus::CONTINUE;
    });
    (void)decoder.set_metadata_callback([](const velk::StreamMetadata&) {});
    (void)decoder.set_error_callback([&](velk::StreamDecoderErrorStatus) { state.SkipWithError("decoder error"); });
    // The order matters: init() has to leave the decoder searching for metadata, then the metadata
    // is read, then the frames. The first failure stops the chain.
    if (decoder.init() != velk::StreamDecoderState::SEARCH_FOR_METADATA || !decoder.decode_metadata() ||
        !decoder.decode_all())
      state.SkipWithError("decoding failed");
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * stream.samples), benchmark::Counter::kIsRate);
  // Divides by the values of both channels, so plain 16-bit data without any overhead would show
  // 16.
  state.counters["bits/sample"] =
      static_cast<double>(8 * stream.bytes.size()) / static_cast<double>(2 * stream.samples);
}
BENCHMARK(BM_DecodeStream)->DenseRange(0, 5);

// The restore routines alone, over one block.
void BM_LpcRestore(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  const bool wide = state.range(1) != 0;
  // The first order samples of a block are history for the predictor and have no residual. Here
  // that history is the zeros in signal.
  std::vector<std::int32_t> residual(kBlock - order);
  std::uint32_t noise = 1;
  for (auto& r : residual) {
    noise = noise * 1664525u + 1013904223u;
    // Ten bits of noise, centred: -512 to 511.
    r = static_cast<std::int32_t>(noise >> 22) - 512;
  }
  std::vector<std::int32_t> coefficients(order);
  // Coefficients lie between -30 and 30, starting -19, 18, -6. Even 32 of them sum to at most 960
  // in magnitude, well below the 4096 that a shift of 12 divides by, so restored values stay small
  // and both the narrow and the wide routine can take the same input.
  for (unsigned j = 0; j < order; ++j) coefficients[j] = static_cast<std::int32_t>((j * 37 + 11) % 61) - 30;
  std::vector<std::int32_t> signal(kBlock, 0);
  for (auto _ : state) {
    if (wide)
      velk::lpc_restore_wide(residual, coefficients, 12, signal);
    else
      velk::lpc_restore(residual, coefficients, 12, signal);
    // Tells the compiler that memory may have been read, so the stores into signal count as used.
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * (kBlock - order)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LpcRestore)->ArgNames({"order", "wide"})->ArgsProduct({{1, 2, 4, 8, 12, 16, 32}, {0, 1}});

// Two channels of one block at once, against BM_LpcRestore doing them one after the other;
// samples/s counts the samples of both.
void BM_LpcRestoreTwo(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  const bool wide = state.range(1) != 0;
  std::vector<std::int32_t> residual0(kBlock - order), residual1(kBlock - order);
  // One generator runs on through both residuals, so the second channel does not repeat the first.
  std::uint32_t noise = 1;
  for (auto* residual : {&residual0, &residual1}) {
    for (auto& r : *residual) {
      noise = noise * 1664525u + 1013904223u;
      r = static_cast<std::int32_t>(noise >> 22) - 512;
    }
  }
  // The channels differ in coefficients and also in shift, 12 against 11, so the pair cannot be
  // treated as one predictor applied twice.
  std::vector<std::int32_t> coefficients0(order), coefficients1(order);
  for (unsigned j = 0; j < order; ++j) {
    coefficients0[j] = static_cast<std::int32_t>((j * 37 + 11) % 61) - 30;
    coefficients1[j] = static_cast<std::int32_t>((j * 29 + 5) % 53) - 26;
  }
  std::vector<std::int32_t> signal0(kBlock, 0), signal1(kBlock, 0);
  const velk::LpcChannel first{residual0, coefficients0, 12, signal0};
  const velk::LpcChannel second{residual1, coefficients1, 11, signal1};
  for (auto _ : state) {
    // A false result is reported as an error for that order and width, so the missing case does
    // not show up as a very fast one.
    if (!velk::lpc_restore_two(first, second, wide)) state.SkipWithError("no two-channel routine here");
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * 2 * (kBlock - order)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LpcRestoreTwo)->ArgNames({"order", "wide"})->ArgsProduct({{1, 2, 4, 8, 10, 12, 16}, {0, 1}});

void BM_FixedRestore(benchmark::State& state) {
  const auto order = static_cast<unsigned>(state.range(0));
  // The residual's length sets how many samples are restored, block size minus order, and the
  // counter below uses the same number.
  std::vector<std::int32_t> residual(kBlock - order, 3);
  std::vector<std::int32_t> signal(kBlock, 0);
  for (auto _ : state) {
    velk::fixed_restore(residual, order, signal);
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * (kBlock - order)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FixedRestore)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
