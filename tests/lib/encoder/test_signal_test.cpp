/*
 * Checks the signal generator that feeds other tests: a seed must give the same samples however
 * they are requested, samples must fit their width, and each kind must have its shape. The WAV
 * writer is then held to exact header and sample bytes. The last tests run the make_test_wav
 * program through the shell and compare its file with one built in process by the same generator
 * and writer, so they test the program's option handling and output and leave the signal itself to
 * the earlier tests.
 */
#include "support/test_signal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_wave.h"
#include "format/md5.h"

namespace velk::test {
namespace {

using Signal = std::vector<std::vector<std::int32_t>>;

// A new kind has to be added here by hand, or the loops over all kinds pass without trying it.
constexpr SignalKind kAllKinds[] = {SignalKind::silence, SignalKind::dc,   SignalKind::square,
                                    SignalKind::noise,   SignalKind::sine, SignalKind::music};

// The signal needs at least one channel, and all channels the length of the first, because that
// length is used for every pointer.
Md5Digest digest_of(const Signal& signal, unsigned bits_per_sample) {
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : signal) pointers.push_back(channel.data());
  Md5Context context;
  md5_init(context);
  EXPECT_TRUE(md5_accumulate(context, pointers, signal.front().size(), md5_bytes_per_sample(bits_per_sample)));
  return md5_final(context);
}

TEST(TestSignal, SameSeedSameSamplesInAnyPieces) {
  const SignalFormat format{44100, 16, 3};
  for (const SignalKind kind : kAllKinds) {
    SCOPED_TRACE(kSignalKindNames[static_cast<unsigned>(kind)]);
    const Signal whole = make_signal(kind, format, 20000, 7);
    EXPECT_EQ(make_signal(kind, format, 20000, 7), whole);

    Signal pieces(format.channels, std::vector<std::int32_t>(20000));
    SignalGenerator generator(kind, format, 7);
    // The pieces grow as 1, 4, 13, 40 and so on up to 9841, which makes 14757 samples, and the
    // tenth is cut to the 5243 left. The cut comes before the size is added to done, so the loop
    // ends at exactly 20000. One generator serves all pieces and must carry its position from call
    // to call.
    for (std::size_t done = 0, size = 1; done < 20000; done += size, size = size * 3 + 1) {
      size = std::min<std::size_t>(size, 20000 - done);
      std::vector<std::int32_t*> pointers;
      for (auto& channel : pieces) pointers.push_back(channel.data() + done);
      generator.generate(pointers, size);
    }
    EXPECT_EQ(pieces, whole);
    // Silence is the one kind a seed cannot change; for the others, dc included, seeds 7 and 8
    // must differ.
    if (kind != SignalKind::silence) {
      EXPECT_NE(make_signal(kind, format, 20000, 8), whole);
    }
  }
}

// Pinned so that a change to the generator, or a build that computes it differently, shows up
// here rather than as a silent change of every test's input.
TEST(TestSignal, MusicIsPinned) {
  const Signal music = make_signal(SignalKind::music, {44100, 16, 2}, 3 * 44100, 1);
  const Md5Digest digest = digest_of(music, 16);
  std::string text;
  // Each byte becomes two lowercase hex digits, high half first, so 0x3b gives "3b". The comma
  // keeps both appends inside the loop without braces.
  for (const std::uint8_t byte : digest) text += "0123456789abcdef"[byte >> 4], text += "0123456789abcdef"[byte & 15];
  EXPECT_EQ(text, "3babf5c7149931db714b3fcd5fed25f9");
}

TEST(TestSignal, SamplesStayWithinTheWidth) {
  for (const unsigned bits : {4u, 8u, 16u, 24u, 32u}) {
    for (const SignalKind kind : kAllKinds) {
      SCOPED_TRACE(testing::Message() << kSignalKindNames[static_cast<unsigned>(kind)] << " at " << bits << " bits");
      const SignalFormat format{8000, bits, 3};
      // Long enough for a whole cycle of the music's passages.
      const Signal signal = make_signal(kind, format, kind == SignalKind::music ? 20 * 8000 : 4000, 3);
      // 64-bit arithmetic is needed for the 32-bit width, where 1 << 31 does not fit in int32_t.
      // At 4 bits the range is -8 to 7.
      const std::int64_t max = (std::int64_t{1} << (bits - 1)) - 1, min = -max - 1;
      for (const auto& channel : signal) {
        const auto [low, high] = std::minmax_element(channel.begin(), channel.end());
        EXPECT_GE(*low, min);
        EXPECT_LE(*high, max);
      }
    }
  }
}

TEST(TestSignal, SimpleSignalsHaveTheirShape) {
  const SignalFormat format{44100, 16, 4};
  const std::int32_t max = 32767, min = -32768;
  for (const auto& channel : make_signal(SignalKind::silence, format, 1000, 1)) {
    EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](std::int32_t v) { return v == 0; }));
  }
  for (const auto& channel : make_signal(SignalKind::dc, format, 1000, 1)) {
    // A level of zero would make dc the same as silence.
    EXPECT_NE(channel.front(), 0);
    EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [&](std::int32_t v) { return v == channel.front(); }));
  }
  for (const auto& channel : make_signal(SignalKind::square, format, 1000, 1)) {
    EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [&](std::int32_t v) { return v == min || v == max; }));
    // Of 1000 samples, over 300 must lie at each extreme. That leaves room for a cycle cut off at
    // the end but rules out a signal stuck on one side.
    EXPECT_GT(std::count(channel.begin(), channel.end(), min), 300);
    EXPECT_GT(std::count(channel.begin(), channel.end(), max), 300);
  }
  for (const auto& channel : make_signal(SignalKind::sine, format, 1000, 1)) {
    const auto [low, high] = std::minmax_element(channel.begin(), channel.end());
    // The peaks must lie near 90 percent of full scale: the highest sample between 29162 and
    // 29817, the lowest between -29818 and -29163.
    EXPECT_LT(*high, max * 91 / 100);
    EXPECT_GT(*high, max * 89 / 100);
    EXPECT_GT(*low, min * 91 / 100);
    EXPECT_LT(*low, min * 89 / 100);
  }
  // White noise over the whole width: every 8-bit value turns up.
  for (const auto& channel : make_signal(SignalKind::noise, {44100, 8, 2}, 20000, 1)) {
    std::vector<bool> seen(256);
    // Adding 128 maps -128..127 to the indexes 0..255. With 20000 samples each value is due about
    // 78 times, so a gap would mean the noise does not cover the width.
    for (const std::int32_t v : channel) seen[static_cast<std::size_t>(v + 128)] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  }
}

// Full-scale passages clip at both extremes in every channel, silent ones are digital silence,
// and nothing else reaches the extremes.
TEST(TestSignal, MusicPassages) {
  for (const unsigned bits : {8u, 16u, 24u}) {
    for (const unsigned channels : {1u, 2u, 8u}) {
      for (const std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, seed " << seed);
        const SignalFormat format{8000, bits, channels};
        // 20 seconds must hold at least one passage of each kind, which the counts check at the
        // end.
        const std::size_t length = 20 * 8000;
        SignalGenerator generator(SignalKind::music, format, seed);
        Signal signal(channels, std::vector<std::int32_t>(length));
        std::vector<std::int32_t*> pointers;
        for (auto& channel : signal) pointers.push_back(channel.data());
        generator.generate(pointers, length);

        // Indexed by the enum's value, so the four kinds must be numbered 0 to 3, and a fifth
        // would need a larger array.
        std::size_t counts[4] = {};
        // Walks the signal one run of equal passages at a time, over the range from start up to
        // but not including end. Neighbouring passages of the same kind merge into one run. A run
        // holds at least the sample at start, so the walk always advances and minmax_element never
        // gets an empty range.
        for (std::size_t start = 0; start < length;) {
          const Passage passage = generator.passage_at(start);
          std::size_t end = start;
          while (end < length && generator.passage_at(end) == passage) ++end;
          ++counts[static_cast<unsigned>(passage)];
          for (const auto& channel : signal) {
            const auto [low, high] = std::minmax_element(channel.begin() + static_cast<std::ptrdiff_t>(start),
                                                         channel.begin() + static_cast<std::ptrdiff_t>(end));
            switch (passage) {
              case Passage::full_scale:
                EXPECT_EQ(*low, generator.min_sample()) << "at " << start;
                EXPECT_EQ(*high, generator.max_sample()) << "at " << start;
                break;
              case Passage::silence:
                EXPECT_EQ(*low, 0) << "at " << start;
                EXPECT_EQ(*high, 0) << "at " << start;
                break;
              case Passage::quiet:
                // At 16 bits the limits are 2047 and -2048. At 8 bits they are 7 and -8, so quiet
                // samples stay within -7 to 6.
                EXPECT_LT(*high, generator.max_sample() / 16) << "at " << start;
                EXPECT_GT(*low, generator.min_sample() / 16) << "at " << start;
                break;
              case Passage::music:
                EXPECT_LT(*high, generator.max_sample()) << "at " << start;
                EXPECT_GT(*low, generator.min_sample()) << "at " << start;
                // The span must pass a quarter of the maximum, 31 at 8 bits, so that music cannot
                // be nearly silent. With widths up to 24 bits the subtraction fits in int32_t.
                EXPECT_GT(*high - *low, generator.max_sample() / 4) << "at " << start;
                break;
            }
          }
          start = end;
        }
        for (const std::size_t count : counts) EXPECT_GT(count, 0u);
        // With one channel, the first and the last are the same vector and the check could not
        // hold.
        if (channels > 1) {
          EXPECT_NE(signal[0], signal[channels - 1]);
        }
      }
    }
  }
}

TEST(TestWave, HeaderAndSampleBytes) {
  // 8-bit mono: offset binary, and a pad byte after the odd data.
  const auto mono = wave_file({8000, 8, 1}, {{0, -128, 127}});
  ASSERT_TRUE(mono);
  // The RIFF size of 40 is 36 header bytes, 3 data bytes and the pad, while the data size stays 3.
  // 8000 is 0x1F40, stored low byte first, and appears twice because one byte per frame makes the
  // byte rate equal to the sample rate. Adding 128 turns 0, -128 and 127 into 0x80, 0x00 and 0xFF.
  const std::vector<std::uint8_t> expected_mono = {
      'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1,    0,    1,    0,
      0x40, 0x1F, 0,   0,   0x40, 0x1F, 0, 0, 1,   0,   8,   0,   'd', 'a', 't', 'a', 3,  0, 0, 0, 0x80, 0x00, 0xFF, 0};
  EXPECT_EQ(*mono, expected_mono);

  // 24-bit stereo: little-endian two's complement, interleaved.
  const auto stereo = wave_file({44100, 24, 2}, {{0x123456}, {-2}});
  ASSERT_TRUE(stereo);
  ASSERT_EQ(stereo->size(), kWaveHeaderSize + 6);
  EXPECT_EQ((*stereo)[4], 36 + 6);
  EXPECT_EQ((*stereo)[32], 6);   // block alignment
  EXPECT_EQ((*stereo)[34], 24);  // bits
  const std::vector<std::uint8_t> samples(stereo->begin() + kWaveHeaderSize, stereo->end());
  // -2 is 0xFFFFFE in 24 bits, which gives FE FF FF.
  EXPECT_EQ(samples, (std::vector<std::uint8_t>{0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF}));

  // At 4 bytes per frame, 0x40000000 frames make 2^32 bytes, one more than a 32-bit size can hold.
  // 0x3FFFFFF0 frames make 0xFFFFFFC0, which still fits with the 36 header bytes added.
  EXPECT_FALSE(wave_data_size({44100, 16, 2}, 0x40000000));
  EXPECT_TRUE(wave_data_size({44100, 16, 2}, 0x3FFFFFF0));
}

// ---- the make_test_wav tool ----

std::string tool_path() { return std::string(VELK_BINARY_DIR) + "/make_test_wav"; }

// Returns the exit code, or -1 if the program did not exit normally. The shell splits the
// arguments into words, so a path passed here must need no quoting.
int run_tool(const std::string& arguments) {
  const std::string command = tool_path() + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty, so the comparison fails instead of the read.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MakeTestWav, WritesTheGeneratedSignal) {
  const std::filesystem::path out =
      std::filesystem::path(testing::TempDir()) / ("make_test_wav_" + std::to_string(getpid()));
  // The cases also pin the defaults: music in the first, seed 1 in the second, and 44100 Hz at 16
  // bits in the third. Seconds become whole samples: 0.25 * 48000 is 12000, and .001 * 44100 is
  // 44.1, cut to 44.
  const struct {
    const char* arguments;
    SignalKind kind;
    WaveFormat format;
    std::size_t samples;
    std::uint64_t seed;
  } cases[] = {
      {"--rate 8000 --bits 8 --channels 3 --samples 9001 --seed 7", SignalKind::music, {8000, 8, 3}, 9001, 7},
      {"--rate=48000 --bits=24 --channels=2 --seconds=0.25 --signal=square",
       SignalKind::square,
       {48000, 24, 2},
       12000,
       1},
      {"--channels 1 --seconds .001 --signal noise --seed 5", SignalKind::noise, {44100, 16, 1}, 44, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // All cases write the same path, so a failed run must stop the test before it reads the file
    // of the case before.
    ASSERT_EQ(run_tool(std::string(c.arguments) + " " + out.string()), 0);
    const SignalFormat format{c.format.sample_rate, c.format.bits_per_sample, c.format.channels};
    const auto expected = wave_file(c.format, make_signal(c.kind, format, c.samples, c.seed));
    ASSERT_TRUE(expected);
    EXPECT_EQ(read_bytes(out), *expected);
  }
  std::filesystem::remove(out);
}

TEST(MakeTestWav, RefusesBadCommandLines) {
  const std::filesystem::path out =
      std::filesystem::path(testing::TempDir()) / ("make_test_wav_bad_" + std::to_string(getpid()));
  for (const char* arguments :
       {"", "--bits 12", "--channels 9", "--channels 0", "--rate 0", "--signal hum", "--seconds 1 --samples 5",
        "--seconds 1.5.2", "--seed", "--speed 3", "--samples -4", "--rate 4000000000 --channels 8 --bits 24"}) {
    // Only the empty case leaves out the output path. The last case asks for 4000000000 * 8 * 3 =
    // 96 billion bytes per second, far beyond the header's 32-bit field. A refused command line
    // must exit with 2 and leave no file.
    EXPECT_EQ(run_tool(std::string(arguments) + " " + (arguments[0] ? out.string() : "")), 2) << arguments;
    EXPECT_FALSE(std::filesystem::exists(out)) << arguments;
  }
  EXPECT_EQ(run_tool("a.wav b.wav"), 2);
  // The command line is valid here and only the file cannot be created, which has its own exit
  // code, 1.
  EXPECT_EQ(run_tool("--samples 10 /nonexistent-folder/x.wav"), 1);
}

}  // namespace
}  // namespace velk::test
