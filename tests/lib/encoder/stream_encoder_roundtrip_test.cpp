// Round trips through the stream encoder and the StreamDecoder: every preset, width, channel
// count and kind of signal decodes to exactly its input, the MD5 signature is that of the
// input, and verify mode finds nothing to complain about.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "encoder/stream_encoder_support.h"

namespace velk::stream_encoder_test {
namespace {

using test::SignalKind;

// Builds the trace text that identifies a failing combination. The kind is used as an index, so
// kSignalKindNames must stay in the order of the enumerators.
std::string describe(const EncoderConfig& config, SignalKind kind, std::size_t samples, Feed how) {
  return config.name + ", " + std::string(test::kSignalKindNames[static_cast<unsigned>(kind)]) + ", " +
         std::to_string(config.bits_per_sample) + " bits, " + std::to_string(config.channels) + " channels, " +
         std::to_string(samples) + " samples, chunks of " + std::to_string(how.chunk) +
         (how.interleaved ? " interleaved" : "");
}

// Encodes with verify on and checks everything the stream and the encoder report. Returns the
// stream as written.
Bytes expect_round_trip(SignalKind kind, EncoderConfig config, std::size_t samples, Feed how, std::uint64_t seed = 1) {
  // Adds the description to each failure reported in this scope. Without it, failures from the
  // many calls to this helper would look alike.
  SCOPED_TRACE(describe(config, kind, samples, how));
  const Channels signal = make_signal(kind, config.channels, config.bits_per_sample, samples, seed);
  // config is a by-value copy, so the caller's own configuration keeps its verify setting.
  // SignalRoundTrip depends on that when it encodes again with the same config.
  config.verify = true;
  const Encoding encoded = encode(signal, config, how);
  EXPECT_EQ(encoded.init_state, StreamEncoderState::OK);
  EXPECT_TRUE(encoded.encoded);
  EXPECT_TRUE(encoded.finished) << name_of(StreamEncoderStateString, encoded.finish_state);
  EXPECT_EQ(encoded.mismatch, VerifyMismatch{});
  // The ASSERT macros need a function returning void, so this check reports and returns by hand.
  // It has to come before final_blocks[0] is read; the caller then gets an empty stream.
  if (encoded.recorder.final_blocks.size() != 1) {
    ADD_FAILURE() << "no final STREAMINFO";
    return {};
  }
  const StreamInfo& info = std::get<StreamInfo>(encoded.recorder.final_blocks[0].data);
  EXPECT_EQ(info.total_samples, samples);
  EXPECT_EQ(info.md5sum, md5_of(signal, config.bits_per_sample));

  // Starts at the largest 24-bit value so that the first real frame replaces it.
  std::uint32_t smallest = 0xFFFFFF, largest = 0;
  for (const Piece& piece : encoded.recorder.pieces) {
    // Pieces that carry no samples are not audio frames, and counting their sizes would distort
    // both limits.
    if (piece.samples == 0) continue;
    smallest = std::min(smallest, static_cast<std::uint32_t>(piece.bytes.size()));
    largest = std::max(largest, static_cast<std::uint32_t>(piece.bytes.size()));
  }
  EXPECT_EQ(info.min_framesize, smallest);
  EXPECT_EQ(info.max_framesize, largest);
  // Division rounded up, since a partial block still takes a frame: two blocks plus 7 samples make
  // 3 frames.
  EXPECT_EQ(encoded.recorder.frame_count(), (samples + config.blocksize - 1) / config.blocksize);

  const Decoding decoded = decode(encoded.recorder.completed_stream(), config.channels);
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.state, StreamDecoderState::END_OF_STREAM);
  EXPECT_TRUE(decoded.errors.empty());
  EXPECT_TRUE(decoded.info.has_value() && *decoded.info == info);
  // Compared inside EXPECT_TRUE so that a failure prints the short message instead of sample data.
  EXPECT_TRUE(decoded.samples == signal) << "decoded samples differ from the input";
  // Closes the circle: the signature was matched to the input above and is matched here to what
  // the decoder returned.
  EXPECT_EQ(md5_of(decoded.samples, config.bits_per_sample), info.md5sum);
  return encoded.recorder.stream();
}

// ---- every preset over a few signals ----

class PresetRoundTrip : public testing::TestWithParam<int> {};

TEST_P(PresetRoundTrip, DecodesToTheInput) {
  const EncoderConfig base = preset(GetParam());
  const std::uint32_t b = base.blocksize;
  // The super-secret level searches so much that short signals must do. The others get
  // enough frames for the adaptive stereo choice to come round more than once.
  const bool heavy = GetParam() < 0;
  // The heavy level gets 3 frames, the last one short; the others get 21.
  expect_round_trip(SignalKind::music, for_format(base, 2, 16), heavy ? 2 * b + 100 : 20 * b + 333, {1000, false});
  expect_round_trip(SignalKind::noise, for_format(base, 1, 24), 1500, {0, true});
  expect_round_trip(SignalKind::square, for_format(base, 2, 8), heavy ? 600 : b, {333, true});
  expect_round_trip(SignalKind::music, for_format(base, 3, 24), heavy ? 300 : 2000, {512, false}, 7);
}

// The value -1 selects the super-secret level, which the test recognises by its sign.
INSTANTIATE_TEST_SUITE_P(Levels, PresetRoundTrip, testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, -1),
                         [](const testing::TestParamInfo<int>& param) {
                           // Test names may hold only letters, digits and underscores, so the
                           // negative level needs a name of its own.
                           return param.param < 0 ? std::string("SuperSecret") : "Preset" + std::to_string(param.param);
                         });

// ---- every width and channel count at the default preset ----

class FormatRoundTrip : public testing::TestWithParam<unsigned> {};

TEST_P(FormatRoundTrip, DecodesToTheInput) {
  const unsigned bits = GetParam();
  for (unsigned channels = 1; channels <= kMaxChannels; ++channels) {
    // Varies the feeding along with the channel count: odd counts use chunks of 4608 and even ones
    // 1000, and multiples of three are interleaved. Three channels thus get 4608 interleaved, four
    // get 1000 not interleaved. With 5000 samples, both chunk sizes need more than one chunk.
    const Feed how{channels % 2 ? 4608u : 1000u, channels % 3 == 0};
    // The channel count doubles as the seed, so each count gets its own signal.
    expect_round_trip(SignalKind::music, for_format(preset(5), channels, bits), 5000, how, channels);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FormatRoundTrip, testing::Values(8u, 16u, 24u),
                         [](const testing::TestParamInfo<unsigned>& param) {
                           return std::to_string(param.param) + "Bits";
                         });

// ---- every kind of signal, short and long, and verify changes nothing ----

struct SignalCase {
  SignalKind kind;
  unsigned bits;
  unsigned channels;
};

class SignalRoundTrip : public testing::TestWithParam<SignalCase> {};

// The lengths cover a single sample, a very short block, exactly one block, and two blocks
// followed by a last one of 7 samples.
TEST_P(SignalRoundTrip, DecodesToTheInputAtEveryLength) {
  const SignalCase c = GetParam();
  for (const int level : {1, 3}) {
    const EncoderConfig config = for_format(preset(level), c.channels, c.bits);
    const std::uint32_t b = config.blocksize;
    for (const std::size_t samples : {std::size_t{1}, std::size_t{15}, std::size_t{b}, std::size_t{2 * b + 7}}) {
      // The two shortest lengths are fed one sample at a time. Level 3 is fed interleaved and
      // level 1 is not, so both layouts are used for each kind.
      const Feed how{samples > 15 ? 700u : 1u, level == 3};
      // No seed is passed here or to make_signal below, so the byte comparison needs both defaults
      // to give the same signal.
      const Bytes verified = expect_round_trip(c.kind, config, samples, how);
      // Verify mode only reads what is written.
      const Encoding plain = encode(make_signal(c.kind, c.channels, c.bits, samples), config, how);
      EXPECT_TRUE(plain.finished);
      EXPECT_TRUE(plain.recorder.stream() == verified) << config.name << ", " << samples << " samples";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SignalRoundTrip,
                         testing::Values(SignalCase{SignalKind::silence, 16, 2}, SignalCase{SignalKind::dc, 8, 2},
                                         SignalCase{SignalKind::square, 24, 2}, SignalCase{SignalKind::noise, 16, 2},
                                         SignalCase{SignalKind::noise, 24, 8}, SignalCase{SignalKind::sine, 24, 1},
                                         SignalCase{SignalKind::music, 8, 4}),
                         [](const testing::TestParamInfo<SignalCase>& param) {
                           // Width and channel count keep the names unique where a kind appears
                           // twice, as noise does. The entries of kSignalKindNames become part of
                           // a test name, so they must not contain spaces or punctuation.
                           return std::string(test::kSignalKindNames[static_cast<unsigned>(param.param.kind)]) +
                                  std::to_string(param.param.bits) + "Bits" + std::to_string(param.param.channels) +
                                  "Channels";
                         });

// ---- determinism ----

TEST(StreamEncoderDeterminism, SameInputSameBytes) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, 3 * 4608 + 99, 5);
  for (const int level : {0, 8}) {
    const EncoderConfig config = preset(level);
    const Encoding first = encode(signal, config, {4096, false});
    // The same samples as in the first run, but in another chunk size and layout. Block boundaries
    // must therefore depend on the samples alone and not on how they were handed over.
    const Encoding second = encode(signal, config, {777, true});
    // Must hold before final_blocks[0] is read from both recorders below.
    ASSERT_TRUE(first.finished && second.finished);
    EXPECT_GT(first.recorder.frame_count(), 3u);
    EXPECT_TRUE(first.recorder.stream() == second.recorder.stream()) << config.name;
    // The final metadata block is compared as well as the stream, so the reported totals and
    // signature have to agree too.
    EXPECT_TRUE(first.recorder.final_blocks[0].data == second.recorder.final_blocks[0].data);
  }
}

}  // namespace
}  // namespace velk::stream_encoder_test
