// A seek into a damaged frame reports what a plain decode from the start reports for the
// samples it delivers, and goes on as that decode goes on: one byte damaged at every kind of
// place in a frame (sync, header, subframe, audio, CRC-16), each sought from both sides and from
// inside. The plain decode of the same stream is the reference: after the seek, the errors and
// frames must be exactly those it saw from the target on.
#include <gtest/gtest.h>

#include "decoder/seekable_stream_support.h"

namespace velk::seekable_test {
namespace {

const StreamSpec kDamageSpecs[] = {
    {"table", test::SignalKind::music, 2, 16, 1152, 30 * 1152 + 500, 3, true, false},
    {"no table", test::SignalKind::noise, 1, 16, 576, 40 * 576, 0, true, false},
    {"no totals", test::SignalKind::music, 2, 16, 1152, 25 * 1152 + 9, 0, false, false},
};

// Where in a frame one bit is flipped; every frame here has a one-byte frame number and no
// header tail, so that its header is the 6 bytes before the first subframe.
struct Damage {
  const char* name;
  std::size_t (*offset)(std::size_t frame_size);
  unsigned bit;
};
const Damage kDamages[] = {
    {"first sync byte", [](std::size_t) -> std::size_t { return 0; }, 0},
    {"second sync byte", [](std::size_t) -> std::size_t { return 1; }, 2},
    {"block size code", [](std::size_t) -> std::size_t { return 2; }, 7},
    {"header CRC-8", [](std::size_t) -> std::size_t { return 5; }, 3},
    {"subframe type", [](std::size_t) -> std::size_t { return 6; }, 7},
    {"audio", [](std::size_t size) { return size / 2; }, 4},
    {"CRC-16", [](std::size_t size) { return size - 1; }, 0},
};

struct Reference {
  std::vector<Event> events;
  std::vector<DeliveredFrame> frames;
};

Reference plain_decode(const Bytes& bytes) {
  Harness harness(bytes);
  EXPECT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  EXPECT_TRUE(harness.decoder.decode_metadata());
  EXPECT_TRUE(harness.decoder.decode_all());
  return {harness.events, harness.frames};
}

// What a seek to `target` and a decode to the end must give, from the plain decode: the
// frame holding the target cut to start there, or the frame after a target lost to damage,
// then everything that followed it. The errors just before that frame come first when they
// are its own (no samples lost before it) or when they cost the target.
struct Expected {
  bool sought = false;
  bool at_end = false;
  std::vector<Event> events;
  Channels samples;
};

Expected expected_after_seek(const Reference& plain, std::uint64_t target, bool total_known) {
  Expected expected;
  std::size_t frame = 0;
  std::vector<Event> errors_before;
  std::uint64_t previous_end = 0;
  std::size_t event = 0;
  for (; event < plain.events.size(); ++event) {
    const Event& e = plain.events[event];
    if (e.error) {
      errors_before.push_back(e);
      continue;
    }
    if (e.first_sample + e.blocksize > target) break;
    previous_end = e.first_sample + e.blocksize;
    errors_before.clear();
    ++frame;
  }
  if (event == plain.events.size()) {  // the target's frame was the last, and it is lost
    expected.sought = expected.at_end = !errors_before.empty() && total_known;
    if (expected.sought) expected.events = errors_before;
    return expected;
  }
  const DeliveredFrame& landing = plain.frames[frame];
  const bool holds = landing.first_sample <= target;
  if (!holds && errors_before.empty()) return expected;  // a gap nothing explains: SEEK_ERROR
  expected.sought = true;
  if (!holds || landing.first_sample == previous_end) expected.events = errors_before;
  const std::uint64_t cut = holds ? target - landing.first_sample : 0;
  expected.events.push_back(
      {false, {}, landing.first_sample + cut, static_cast<std::uint32_t>(landing.blocksize - cut)});
  expected.events.insert(expected.events.end(), plain.events.begin() + static_cast<std::ptrdiff_t>(event) + 1,
                         plain.events.end());
  expected.samples = slice(landing.samples, cut);
  for (std::size_t f = frame + 1; f < plain.frames.size(); ++f)
    for (std::size_t c = 0; c < expected.samples.size(); ++c)
      expected.samples[c].insert(expected.samples[c].end(), plain.frames[f].samples[c].begin(),
                                 plain.frames[f].samples[c].end());
  return expected;
}

void flip(Bytes& bytes, std::size_t offset, unsigned bit) { bytes.at(offset) ^= static_cast<std::uint8_t>(1u << bit); }

TEST(SeekIntoDamage, ReportsWhatAPlainDecodeReportsAndGoesOnAsItDoes) {
  for (const StreamSpec& spec : kDamageSpecs) {
    const TestStream stream = make_stream(spec);
    const std::size_t frames = stream.frame_offsets.size();
    for (const std::size_t damaged : {std::size_t{10}, frames - 1}) {
      const std::uint64_t first = damaged * stream.blocksize;
      const std::uint64_t end = std::min<std::uint64_t>(first + stream.blocksize, stream.samples());
      for (const Damage& damage : kDamages) {
        SCOPED_TRACE(spec.name + (", frame " + std::to_string(damaged)) + ", " + damage.name);
        TestStream broken = stream;
        flip(broken.bytes, stream.frame_offsets[damaged] + damage.offset(stream.frame_size(damaged)), damage.bit);
        const Reference plain = plain_decode(broken.bytes);
        bool errors_met = false;
        for (const Event& e : plain.events) errors_met = errors_met || e.error;
        ASSERT_TRUE(errors_met);  // the damage shows in a plain decode

        Harness harness(broken.bytes);
        ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
        ASSERT_TRUE(harness.decoder.decode_metadata());
        for (const std::uint64_t target : {first - 1, first, (first + end) / 2, end - 1, end}) {
          if (target >= stream.samples()) continue;
          SCOPED_TRACE("target " + std::to_string(target));
          const Expected expected = expected_after_seek(plain, target, spec.complete);
          harness.events.clear();
          harness.frames.clear();
          const bool sought = harness.decoder.seek_to_sample(target);
          ASSERT_EQ(sought, expected.sought) << harness.decoder.get_state_string();
          if (!sought) {
            EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::SEEK_ERROR);
            EXPECT_TRUE(harness.events.empty());
            continue;
          }
          EXPECT_EQ(harness.decoder.get_state(),
                    expected.at_end ? SeekableStreamDecoderState::END_OF_STREAM : SeekableStreamDecoderState::OK);
          ASSERT_TRUE(harness.decoder.decode_all());
          EXPECT_EQ(harness.events, expected.events);
          EXPECT_EQ(harness.joined(), expected.samples);
        }
      }
    }
  }
}

// Damage elsewhere stays out of a seek: nothing is reported for a target before the damaged
// frame or after it, and the samples are the true ones.
TEST(SeekIntoDamage, DamageInAnotherFrameIsNotReported) {
  const TestStream stream = make_stream(kDamageSpecs[0]);
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    TestStream broken = stream;
    flip(broken.bytes, stream.frame_offsets[10] + damage.offset(stream.frame_size(10)), damage.bit);
    Harness harness(broken.bytes);
    ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
    for (const std::uint64_t target : {std::uint64_t{9 * 1152 + 5}, std::uint64_t{12 * 1152 + 1}, std::uint64_t{100}}) {
      harness.frames.clear();
      ASSERT_TRUE(harness.decoder.seek_to_sample(target)) << target;
      ASSERT_EQ(harness.frames.size(), 1u);
      EXPECT_EQ(harness.frames[0].first_sample, target);
      EXPECT_EQ(harness.frames[0].samples, slice(stream.signal, target, harness.frames[0].blocksize));
    }
    EXPECT_TRUE(harness.errors.empty());
  }
}

// A client that stops on the error it is told of refuses the frame that follows, as it would
// in a plain decode: the seek fails with the stream decoder's state, not as a seek error.
TEST(SeekIntoDamage, AClientThatStopsOnTheErrorFailsTheSeekAsADecode) {
  TestStream stream = make_stream(kDamageSpecs[1]);
  flip(stream.bytes, stream.frame_offsets[10] + stream.frame_size(10) - 1, 0);
  Harness harness(stream.bytes);
  EXPECT_TRUE(harness.decoder.set_error_callback([&harness](StreamDecoderErrorStatus status) {
    harness.errors.push_back(status);
    harness.abort_writes = true;
  }));
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  EXPECT_FALSE(harness.decoder.seek_to_sample(10 * 576 + 7));
  EXPECT_EQ(harness.errors, std::vector{StreamDecoderErrorStatus::FRAME_CRC_MISMATCH});
  EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::STREAM_DECODER_ERROR);
  EXPECT_STREQ(harness.decoder.get_state_string(), "VELK__STREAM_DECODER_READ_FRAME");
}

}  // namespace
}  // namespace velk::seekable_test
