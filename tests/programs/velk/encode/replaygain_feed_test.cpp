// ReplayGain in the encode driver: every file is a title of the album it is given, measured on
// exactly the samples the stream holds (sector-aligned carries and zeros included), and the
// files it cannot measure fail before anything is encoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/encode_driver_support.h"
#include "support/test_signal.h"
#include "support/test_wave.h"
#include "velk/replaygain.h"

namespace velk::encode::test {
namespace {

// The seed lets a test give its files different audio; the same arguments are relied on to name
// one signal.
Channels music(unsigned channels, unsigned bits, std::size_t samples, std::uint64_t seed, unsigned rate = 44100) {
  return velk::test::make_signal(velk::test::SignalKind::music, {rate, bits, channels}, samples, seed);
}

// The result of wave_file is dereferenced at once, so the format must be one it can write.
ByteVector wave_bytes(const Channels& signal, unsigned bits, unsigned rate = 44100) {
  return *velk::test::wave_file({rate, bits, static_cast<unsigned>(signal.size())}, signal);
}

// The title a separate measurement gives the samples, in one call.
ReplayGainResult measured_apart(const Channels& samples, unsigned bits, unsigned rate) {
  // A fresh ReplayGain keeps this measurement apart from the album under test, so nothing measured
  // earlier can influence the expected values.
  ReplayGain album;
  EXPECT_EQ(album.begin_title(rate), ReplayGainTitleStatus::OK);
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : samples) pointers.push_back(channel.data());
  // The second argument tells stereo from mono by the channel count. Samples without channels give
  // a length of 0, which avoids reading samples[0] of an empty vector.
  EXPECT_TRUE(album.analyze(pointers, samples.size() == 2, bits, samples.empty() ? 0 : samples[0].size()));
  return album.title_result();
}

struct Measured {
  DriverRun run;
  Decoded stream;
};

// Encodes a WAVE file to standard output, given as "-", and decodes what was captured there. It
// changes the caller's setup and leaves the other options alone, so sector alignment and the first
// and last file flags set by a test stay in force. Callers check run.result before they rely on
// the decoded stream.
Measured encode_measured(const ScratchFolder& folder, DriverSetup& setup, ReplayGain* album, const std::string& name,
                         const ByteVector& wave) {
  setup.options.replay_gain = true;
  setup.options.replaygain = album;
  setup.options.seekpoint_spec_count = 0;  // no warning about seek points on standard output
  Measured measured{run_driver(Entry::wave, folder.write(name, wave), "-", setup.options), {}};
  measured.stream = decode_stream(measured.run.stdout_bytes);
  return measured;
}

TEST(DriverReplayGain, EachTitleIsMeasuredOnTheSamplesEncoded) {
  struct Case {
    unsigned channels;
    unsigned bits;
    unsigned rate;
    std::size_t samples;
  };
  // Longer than one chunk of the driver and one piece of the analysis, in odd lengths.
  const Case cases[] = {{1, 8, 48000, 30001}, {2, 16, 44100, 20000}, {2, 24, 32000, 17777}, {1, 16, 8000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
    ScratchFolder folder;
    DriverSetup setup;
    // Each case needs an album of its own, because the rates differ and an album with a counted
    // title takes just one rate.
    ReplayGain album;
    const Channels signal = music(c.channels, c.bits, c.samples, c.channels + c.bits, c.rate);
    const Measured measured = encode_measured(folder, setup, &album, "a.wav", wave_bytes(signal, c.bits, c.rate));
    ASSERT_EQ(measured.run.result, 0) << measured.run.messages;
    ASSERT_TRUE(measured.stream.ok);
    // Once the stream is known to hold exactly the signal, measuring the signal is the same as
    // measuring what was encoded.
    ASSERT_EQ(measured.stream.samples, signal);
    const ReplayGainResult expected = measured_apart(signal, c.bits, c.rate);
    const ReplayGainResult title = album.title_result();
    EXPECT_EQ(title.gain, expected.gain);
    EXPECT_EQ(title.peak, expected.peak);
    // Two equal results could both mean that nothing was measured; this rules that out.
    EXPECT_NE(title.gain, kGainAnalysisNoWindows);
  }
}

TEST(DriverReplayGain, SectorAlignedTitlesHoldTheirCarriesAndZeros) {
  ScratchFolder folder;
  DriverSetup setup;
  setup.options.sector_align = true;
  ReplayGain album;
  // Neither length fills whole sectors of 588 samples: 5000 is 8 * 588 + 296 and 3000 is 5 * 588 +
  // 60. Setup and album outlive the loop, so the two runs form one sequence, marked by the first
  // and last file flags.
  const std::size_t lengths[] = {5000, 3000};
  for (std::size_t i = 0; i < 2; ++i) {
    setup.options.first_file = i == 0;
    setup.options.last_file = i == 1;
    const Channels signal = music(2, 16, lengths[i], 20 + i);
    std::string name = "f0.wav";
    name[1] = static_cast<char>('0' + i);
    const Measured measured = encode_measured(folder, setup, &album, name, wave_bytes(signal, 16));
    ASSERT_EQ(measured.run.result, 0) << measured.run.messages;
    ASSERT_TRUE(measured.stream.ok);
    ASSERT_EQ(measured.stream.samples[0].size() % 588, 0u);
    // The expected values come from the decoded stream and not from signal, since alignment
    // changes which samples a file holds.
    const ReplayGainResult expected = measured_apart(measured.stream.samples, 16, 44100);
    const ReplayGainResult title = album.title_result();
    EXPECT_EQ(title.gain, expected.gain) << i;
    EXPECT_EQ(title.peak, expected.peak) << i;
  }
}

TEST(DriverReplayGain, FilesThatCannotBeMeasuredFailBeforeEncoding) {
  ScratchFolder folder;
  ReplayGain album;
  struct Case {
    const char* name;
    unsigned channels;
    unsigned rate;
    ReplayGain* album;
    const char* message;
  };
  // The first two rows fail on the format although an album is given; the third has a format that
  // fits but no album.
  const Case cases[] = {
      {"three.wav", 3, 44100, &album, "three.wav: ERROR, number of channels (3) must be 1 or 2 for --replay-gain\n"},
      {"fast.wav", 2, 96000, &album, "fast.wav: ERROR, invalid sample rate (96000) for --replay-gain\n"},
      {"none.wav", 2, 44100, nullptr, "none.wav: ERROR initializing ReplayGain stage\n"},
  };
  for (const Case& c : cases) {
    DriverSetup setup;
    const Measured measured =
        encode_measured(folder, setup, c.album, c.name, wave_bytes(music(c.channels, 16, 3000, 1, c.rate), 16, c.rate));
    EXPECT_EQ(measured.run.result, 1) << c.name;
    EXPECT_EQ(measured.run.messages, c.message);
    // Empty output shows that the refusal came before any stream bytes were written.
    EXPECT_TRUE(measured.run.stdout_bytes.empty()) << c.name;
  }
  // The refused files shared this album, and none of them may have started it.
  EXPECT_FALSE(album.is_initialized());

  // Once a title counts in the album, the album's rate is the only one it takes.
  DriverSetup setup;
  // This file has the default rate of 44100 Hz and must succeed, or the 48000 Hz file below would
  // have no earlier rate to differ from.
  ASSERT_EQ(encode_measured(folder, setup, &album, "a.wav", wave_bytes(music(2, 16, 3000, 2), 16)).run.result, 0);
  (void)album.title_result();  // the title counts in the album now
  const Measured other =
      encode_measured(folder, setup, &album, "b.wav", wave_bytes(music(2, 16, 3000, 3, 48000), 16, 48000));
  EXPECT_EQ(other.run.result, 1);
  EXPECT_EQ(other.run.messages,
            "b.wav: ERROR, sample rate (48000) differs from the 44100 Hz of the files before it; --replay-gain needs "
            "one rate for the album gain\n");
  EXPECT_TRUE(other.run.stdout_bytes.empty());
}

}  // namespace
}  // namespace velk::encode::test
