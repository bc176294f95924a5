// The file encoder on more than one thread: the same bytes, progress and failures as on one,
// for every kind of setting, including the adaptive stereo choice on a signal that makes it
// switch often and the variable block sizes whose frames depend on the blocks before them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "encoder/encoder_layer_support.h"
#include "velk/file_encoder.h"
#include "velk/seekable_stream_encoder.h"
#include "velk/stream_encoder.h"
#include "velk/threads.h"

namespace velk::encoder_layer_test {
namespace {

namespace fs = std::filesystem;
using test::SignalKind;
using F = FileEncoderState;
using stream_encoder_test::decode;
using stream_encoder_test::EncoderConfig;
using stream_encoder_test::make_signal;
using stream_encoder_test::md5_of;
using stream_encoder_test::preset;

constexpr unsigned kThreadCounts[] = {1, 2, 7};

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Progress {
  std::uint64_t bytes, samples;
  std::uint32_t frames;
  bool operator==(const Progress&) const = default;
};

// Stereo whose best channel assignment changes every few thousand samples: stretches of the
// same music in both channels (mid-side wins), of unrelated music (independent wins), of one
// channel silent, and of one channel the other's negative, with lengths that fall across the
// adaptive mode's comparisons anywhere.
Channels switching_stereo(std::size_t samples) {
  const Channels a = make_signal(SignalKind::music, 2, 16, samples, 3);
  Channels out(2, std::vector<std::int32_t>(samples));
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> length(700, 9000);
  std::size_t at = 0;
  for (unsigned kind = 0; at < samples; kind = (kind + 1) % 4) {
    const std::size_t end = std::min(samples, at + length(rng));
    for (std::size_t i = at; i < end; ++i) {
      const std::int32_t left = a[0][i];
      std::int32_t right = a[1][i];
      if (kind == 0) right = left + static_cast<std::int32_t>(rng() % 5) - 2;
      if (kind == 2) right = 0;
      if (kind == 3) right = -left;
      out[0][i] = left;
      out[1][i] = std::clamp(right, -32768, 32767);
    }
    at = end;
  }
  return out;
}

class ThreadedEncode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velk-threaded-encode-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  struct Run {
    bool fed = false, finished = false;
    Bytes bytes;
    std::vector<Progress> progress;
  };

  // Encodes `signal` into a file with `threads` threads, `chunk` samples per call.
  Run encode(const Channels& signal, const EncoderConfig& config, unsigned threads, std::uint32_t chunk,
             bool interleaved = false) {
    Run run;
    const fs::path path = folder_ / ("out-" + std::to_string(threads) + ".velk");
    FileEncoder encoder;
    configure(encoder, config);
    EXPECT_TRUE(encoder.set_threads(threads));
    EXPECT_TRUE(encoder.set_filename(path.string()));
    EXPECT_TRUE(encoder.set_progress_callback(
        [&](std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames, std::uint32_t) {
          run.progress.push_back({bytes, samples, frames});
        }));
    if (encoder.init() != F::OK) {
      ADD_FAILURE() << "init: " << encoder.get_state_string();
      return run;
    }
    run.fed = feed(encoder, signal, chunk, interleaved);
    run.finished = encoder.finish();
    run.bytes = read_file(path);
    return run;
  }

  fs::path folder_;
};

EncoderConfig with(EncoderConfig config, const std::string& name, void (*change)(EncoderConfig&)) {
  config.name = name;
  change(config);
  return config;
}

TEST_F(ThreadedEncode, TheStreamAndItsProgressAreTheSameAtEveryThreadCount) {
  // 5.5 seconds and a partial last block.
  const Channels stereo = switching_stereo(44100 * 5 + 22050 + 77);
  std::vector<EncoderConfig> configs;
  for (int level = 0; level <= 8; ++level) configs.push_back(preset(level));
  configs.push_back(
      with(preset(8), "8 precision search", [](EncoderConfig& c) { c.qlp_coeff_precision_search = true; }));
  configs.push_back(with(preset(5), "5 verify", [](EncoderConfig& c) { c.verify = true; }));
  configs.push_back(with(preset(1), "1 verify", [](EncoderConfig& c) { c.verify = true; }));
  configs.push_back(with(preset(8), "8 extra 1", [](EncoderConfig& c) { c.extra_effort = 1; }));
  // Variable block sizes: under the adaptive stereo choice the blocks depend on each other.
  configs.push_back(with(preset(1), "1 extra 2", [](EncoderConfig& c) { c.extra_effort = 2; }));
  configs.push_back(with(preset(4), "4 extra 3 verify", [](EncoderConfig& c) {
    c.extra_effort = 3;
    c.verify = true;
  }));
  configs.push_back(with(preset(5), "5 extra 4", [](EncoderConfig& c) { c.extra_effort = 4; }));
  configs.push_back(with(preset(3), "3 extra 6", [](EncoderConfig& c) { c.extra_effort = 6; }));
  // Short blocks: many blocks to a job; the adaptive period is many frames.
  configs.push_back(with(preset(1), "1 blocks of 192", [](EncoderConfig& c) { c.blocksize = 192; }));
  configs.push_back(with(preset(6), "6 blocks of 576", [](EncoderConfig& c) { c.blocksize = 576; }));
  for (const EncoderConfig& config : configs) {
    SCOPED_TRACE(config.name);
    const Run one = encode(stereo, config, 1, 4000);
    ASSERT_TRUE(one.fed && one.finished);
    const auto decoded = decode(one.bytes, 2);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.samples, stereo);
    if (config.mid_side) {
      // The signal does what it is for: the assignment changes many times.
      std::size_t changes = 0;
      for (std::size_t i = 1; i < decoded.frames.size(); ++i)
        changes += decoded.frames[i].assignment != decoded.frames[i - 1].assignment;
      EXPECT_GE(changes, 10u);
    }
    for (const unsigned threads : {2u, 7u}) {
      SCOPED_TRACE(threads);
      const Run many = encode(stereo, config, threads, threads == 7 ? 333 : 4000, threads == 7);
      EXPECT_TRUE(many.fed && many.finished);
      EXPECT_EQ(many.bytes, one.bytes);
      EXPECT_EQ(many.progress, one.progress);
    }
  }
}

TEST_F(ThreadedEncode, OtherFormatsAndLengthsGiveTheSameStream) {
  struct Row {
    unsigned channels, bits;
    std::size_t samples;
    int level;
  };
  const Row rows[] = {
      {1, 16, 100000, 5},    // mono
      {6, 24, 50001, 8},     // many channels, 24-bit
      {2, 8, 30000, 1},      // 8-bit, adaptive
      {2, 16, 1000, 5},      // less than one block
      {2, 16, 4608 * 9, 5},  // whole blocks only: no partial last block
      {2, 16, 0, 5},         // nothing at all
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.channels) + " channels, " + std::to_string(row.samples) + " samples");
    const EncoderConfig config = stream_encoder_test::for_format(preset(row.level), row.channels, row.bits);
    const Channels signal = make_signal(SignalKind::music, row.channels, row.bits, row.samples);
    const Run one = encode(signal, config, 1, 0);
    ASSERT_TRUE(one.fed && one.finished);
    for (const unsigned threads : kThreadCounts) {
      const Run many = encode(signal, config, threads, 0);
      EXPECT_EQ(many.bytes, one.bytes);
      EXPECT_EQ(many.progress, one.progress);
    }
  }
}

// Tones that split every whole block, and a partial last block longer than any part: the
// largest block size in STREAMINFO is the last frame's, at every thread count, and the frame
// sizes are those of the frames written.
TEST_F(ThreadedEncode, TheLastFrameCountsForTheLargestBlockSize) {
  const std::size_t samples = 4 * 4608 + 4000;
  Channels bursts(1, std::vector<std::int32_t>(samples));
  for (std::size_t i = 0; i < samples; ++i) {
    const double cycles = i / 1152 % 2 ? 0.21 : 0.007;  // a tone no one predictor fits with the other
    bursts[0][i] = static_cast<std::int32_t>(9000 * std::sin(cycles * static_cast<double>(i)));
  }
  EncoderConfig config = stream_encoder_test::for_format(preset(8), 1, 16);
  config.extra_effort = 6;
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const Run run = encode(bursts, config, threads, 1000);
    ASSERT_TRUE(run.fed && run.finished);
    const auto decoded = decode(run.bytes, 1);
    ASSERT_TRUE(decoded.ok && decoded.info && decoded.samples == bursts);
    const auto& frames = decoded.frames;
    std::uint32_t smallest = UINT32_MAX, largest_part = 0;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
      smallest = std::min(smallest, frames[i].blocksize);
      largest_part = std::max(largest_part, frames[i].blocksize);
    }
    ASSERT_EQ(frames.back().blocksize, 4000u);
    ASSERT_LT(largest_part, 4000u) << "the signal no longer splits every block";
    EXPECT_EQ(decoded.info->min_blocksize, smallest);
    EXPECT_EQ(decoded.info->max_blocksize, 4000u);
  }
}

// The driver asks for the frames so far before it reports anything of its input.
TEST_F(ThreadedEncode, WritePendingFramesWritesTheWholeBlocksAndChangesNothing) {
  const Channels stereo = switching_stereo(44100 * 3 + 5);
  for (const EncoderConfig& config :
       {preset(1), preset(5), with(preset(1), "1 extra 2", [](EncoderConfig& c) { c.extra_effort = 2; })}) {
    SCOPED_TRACE(config.name);
    const Run one = encode(stereo, config, 1, 0);
    ASSERT_TRUE(one.finished);
    const fs::path path = folder_ / "pending.velk";
    std::vector<Progress> progress;
    FileEncoder encoder;
    configure(encoder, config);
    ASSERT_TRUE(encoder.set_threads(3));
    ASSERT_TRUE(encoder.set_filename(path.string()));
    ASSERT_TRUE(encoder.set_progress_callback(
        [&](std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames, std::uint32_t) {
          progress.push_back({bytes, samples, frames});
        }));
    ASSERT_EQ(encoder.init(), F::OK);
    std::size_t fed = 0;
    std::mt19937 rng(5);
    while (fed < stereo[0].size()) {
      const std::size_t n = std::min<std::size_t>(stereo[0].size() - fed, 1 + rng() % 20000);
      const std::array<const std::int32_t*, 2> channels = {stereo[0].data() + fed, stereo[1].data() + fed};
      ASSERT_TRUE(encoder.encode_channels(channels, static_cast<std::uint32_t>(n)));
      fed += n;
      ASSERT_TRUE(encoder.write_pending_frames());
      // Every whole block is written, as one thread has it when the call returns.
      const std::uint64_t whole = fed / config.blocksize * config.blocksize;
      EXPECT_EQ(progress.empty() ? 0 : progress.back().samples, whole);
    }
    ASSERT_TRUE(encoder.finish());
    EXPECT_EQ(read_file(path), one.bytes);
    EXPECT_EQ(progress, one.progress);
  }
}

bool have_full_device() { return ::access("/dev/full", W_OK) == 0; }

TEST(ThreadedEncodeFailures, AFailedWriteEndsAsOnOneThread) {
  if (!have_full_device()) GTEST_SKIP() << "no /dev/full";
  const Channels noise = make_signal(SignalKind::noise, 2, 16, 44100 * 2);
  std::vector<std::uint64_t> samples_told;
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    std::uint64_t told = 0;
    FileEncoder encoder;
    ASSERT_TRUE(encoder.set_threads(threads));
    ASSERT_TRUE(encoder.set_filename("/dev/full"));
    ASSERT_TRUE(encoder.set_progress_callback(
        [&](std::uint64_t, std::uint64_t samples, std::uint32_t, std::uint32_t) { told = samples; }));
    ASSERT_EQ(encoder.init(), F::OK);
    // With threads the failure may show only when the frames so far are asked for.
    const bool fed = feed(encoder, noise, 4096);
    EXPECT_FALSE(fed && encoder.write_pending_frames());
    EXPECT_EQ(encoder.get_state(), F::FATAL_ERROR_WHILE_WRITING);
    EXPECT_EQ(encoder.get_seekable_stream_encoder_state(), SeekableStreamEncoderState::WRITE_ERROR);
    EXPECT_EQ(encoder.get_stream_encoder_state(), StreamEncoderState::FATAL_ERROR_WHILE_WRITING);
    EXPECT_FALSE(encoder.encode_channels(std::array<const std::int32_t*, 2>{noise[0].data(), noise[1].data()}, 10));
    EXPECT_FALSE(encoder.finish());
    EXPECT_EQ(encoder.get_finish_state(), F::FATAL_ERROR_WHILE_WRITING);
    samples_told.push_back(told);
  }
  // The same frames were accepted before the refusal.
  EXPECT_EQ(samples_told[1], samples_told[0]);
  EXPECT_EQ(samples_told[2], samples_told[0]);
}

// An encoder dropped with frames in flight stops its threads and writes nothing more.
TEST_F(ThreadedEncode, AnEncoderDroppedWhileCodingStopsItsThreads) {
  const Channels stereo = switching_stereo(44100 * 4);
  const fs::path path = folder_ / "dropped.velk";
  {
    FileEncoder encoder;
    configure(encoder, with(preset(8), "8 verify", [](EncoderConfig& c) { c.verify = true; }));
    ASSERT_TRUE(encoder.set_threads(4));
    ASSERT_TRUE(encoder.set_filename(path.string()));
    ASSERT_EQ(encoder.init(), F::OK);
    ASSERT_TRUE(feed(encoder, stereo, 10000));
  }
  // The header only was written at init, and whatever frames were handed back before the end.
  const auto decoded = decode(read_file(path), 2);
  EXPECT_LE(decoded.frames.size(), stereo[0].size() / 4608);
}

TEST(ThreadedEncodeSettings, ThreadsAreSetBeforeInitAndReturnToOneAtFinish) {
  FileEncoder encoder;
  EXPECT_EQ(encoder.get_threads(), 1u);
  EXPECT_TRUE(encoder.set_threads(6));
  EXPECT_EQ(encoder.get_threads(), 6u);
  EXPECT_TRUE(encoder.set_threads(0));  // automatic, kept as asked until init
  EXPECT_EQ(encoder.get_threads(), 0u);
  EXPECT_TRUE(encoder.set_threads(3));
  ASSERT_TRUE(encoder.set_filename("/dev/null"));
  ASSERT_EQ(encoder.init(), F::OK);
  EXPECT_FALSE(encoder.set_threads(2));
  EXPECT_EQ(encoder.get_threads(), 3u);
  EXPECT_TRUE(encoder.finish());
  EXPECT_EQ(encoder.get_threads(), 1u);
  EXPECT_FALSE(encoder.write_pending_frames());  // not initialised
}

// Every encoder class that takes threads reads the count by the one rule: 0 automatic, up to
// kMaxThreads as given, more refused (and the count before kept).
template <typename Encoder>
void expect_thread_rule(Encoder& encoder) {
  EXPECT_TRUE(encoder.set_threads(kMaxThreads));
  EXPECT_EQ(encoder.get_threads(), kMaxThreads);
  EXPECT_FALSE(encoder.set_threads(kMaxThreads + 1));
  EXPECT_EQ(encoder.get_threads(), kMaxThreads);
  EXPECT_TRUE(encoder.set_threads(0));
  EXPECT_EQ(encoder.get_threads(), 0u);
}

TEST(ThreadedEncodeSettings, EveryEncoderLayerTakesThreadsByOneRule) {
  StreamEncoder stream;
  expect_thread_rule(stream);
  SeekableStreamEncoder seekable;
  expect_thread_rule(seekable);
  FileEncoder file;
  expect_thread_rule(file);
}

// 0 picks the threads from the CPUs at init; the file is the one a single thread writes.
TEST_F(ThreadedEncode, AutomaticThreadsWriteTheSameStream) {
  const Channels stereo = switching_stereo(44100 * 2 + 313);
  const EncoderConfig config = with(preset(5), "5 verify", [](EncoderConfig& c) { c.verify = true; });
  const Run one = encode(stereo, config, 1, 4096);
  const Run automatic = encode(stereo, config, 0, 4096);
  ASSERT_TRUE(one.fed && one.finished && automatic.fed && automatic.finished);
  EXPECT_EQ(automatic.bytes, one.bytes);
  EXPECT_EQ(automatic.progress, one.progress);
  const auto decoded = decode(automatic.bytes, 2);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, stereo);
}

}  // namespace
}  // namespace velk::encoder_layer_test
