// seek_to_sample: every kind of target in streams with and without a seek table, with and
// without the STREAMINFO totals, with full and short last blocks; and seeks that must fail,
// and end, on streams that are damaged or misdescribed.
#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "decoder/seekable_stream_support.h"

namespace velk::seekable_test {
namespace {

const StreamSpec kSpecs[] = {
    {"table, full last block", test::SignalKind::music, 2, 16, 1152, 40 * 1152, 3, true, false},
    {"table, short last block", test::SignalKind::noise, 1, 8, 576, 50 * 576 + 77, 1, true, false},
    {"no table, full last block", test::SignalKind::sine, 3, 24, 1152, 30 * 1152, 0, true, false},
    {"no table, short last block", test::SignalKind::music, 2, 16, 1152, 40 * 1152 + 1, 0, true, false},
    {"no totals, short last block", test::SignalKind::music, 2, 16, 576, 60 * 576 + 300, 0, false, false},
    {"table, no totals", test::SignalKind::noise, 2, 12, 576, 45 * 576 + 5, 4, false, false},
    {"uneven, no table", test::SignalKind::noise, 2, 16, 1152, 60 * 1152 + 9, 0, true, false, true},
    {"uneven, sparse table", test::SignalKind::noise, 1, 20, 576, 80 * 576, 25, true, false, true},
    {"uneven, no totals", test::SignalKind::noise, 2, 16, 1152, 40 * 1152 + 9, 0, false, false, true},
    {"uneven, no frame sizes", test::SignalKind::noise, 2, 16, 1152, 40 * 1152, 0, true, false, true, true},
    {"false syncs, no table", test::SignalKind::noise, 2, 16, 1152, 40 * 1152 + 100, 0, true, true, false, false, true},
    {"false syncs, table", test::SignalKind::noise, 1, 16, 576, 70 * 576, 10, true, true, false, false, true},
    {"false syncs, no totals", test::SignalKind::noise, 2, 16, 2304, 20 * 2304 + 7, 0, false, true, false, false, true},
};

// The targets: the first and last sample, both sides of every frame boundary and a few hundred
// random ones (fixed seed).
std::vector<std::uint64_t> targets_for(const TestStream& stream) {
  const std::uint64_t total = stream.samples();
  std::vector<std::uint64_t> targets = {0, total - 1};
  for (std::uint64_t boundary = stream.blocksize; boundary < total; boundary += stream.blocksize) {
    targets.push_back(boundary - 1);
    targets.push_back(boundary);
  }
  std::mt19937_64 random(20050205);
  for (int i = 0; i < 300; ++i) targets.push_back(random() % total);
  return targets;
}

class SeekEverywhere : public ::testing::TestWithParam<StreamSpec> {};

TEST_P(SeekEverywhere, DeliversTheTargetFrameCutToTheTargetAndDecodesOnFromThere) {
  const TestStream stream = make_stream(GetParam());
  ASSERT_FALSE(stream.frame_offsets.empty());
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);

  // The full decode is the reference, and itself the input.
  ASSERT_TRUE(harness.decoder.decode_metadata());
  ASSERT_TRUE(harness.decoder.decode_all());
  const Channels reference = harness.joined();
  ASSERT_EQ(reference, stream.signal);
  ASSERT_TRUE(harness.errors.empty());

  const std::uint64_t total = stream.samples();
  const std::vector<std::uint64_t> targets = targets_for(stream);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::uint64_t target = targets[i];
    SCOPED_TRACE("target " + std::to_string(target));
    harness.frames.clear();
    ASSERT_TRUE(harness.decoder.seek_to_sample(target)) << harness.decoder.get_state_string();
    EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::OK);
    ASSERT_EQ(harness.frames.size(), 1u);
    const DeliveredFrame& frame = harness.frames[0];
    const std::uint64_t frame_end = std::min<std::uint64_t>((target / stream.blocksize + 1) * stream.blocksize, total);
    EXPECT_EQ(frame.first_sample, target);
    EXPECT_EQ(frame.blocksize, frame_end - target);
    EXPECT_EQ(frame.samples, slice(reference, target, frame_end - target));

    // Now and then, decoding on must give the rest of the stream.
    if (i % 16 == 0) {
      ASSERT_TRUE(harness.decoder.decode_all());
      EXPECT_EQ(harness.joined(), slice(reference, target));
    }
  }
  EXPECT_TRUE(harness.errors.empty());  // nothing met while seeking reaches the client
  EXPECT_TRUE(harness.decoder.finish());
}

INSTANTIATE_TEST_SUITE_P(Streams, SeekEverywhere, ::testing::ValuesIn(kSpecs),
                         [](const ::testing::TestParamInfo<StreamSpec>& param) {
                           std::string name;
                           for (char c : param.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// As the decode driver seeks for a start position: nothing decoded yet, so no frame format to
// estimate frame lengths from.
TEST(Seek, RightAfterTheMetadataBeforeAnyFrame) {
  for (const StreamSpec& spec : kSpecs) {
    SCOPED_TRACE(spec.name);
    const TestStream stream = make_stream(spec);
    const std::uint64_t total = stream.samples();
    for (const std::uint64_t target :
         {std::uint64_t{0}, total / 3, total * 2 / 3, total - stream.blocksize - 1, total - 1}) {
      SCOPED_TRACE("target " + std::to_string(target));
      Harness harness(stream.bytes);
      ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
      ASSERT_TRUE(harness.decoder.decode_metadata());
      ASSERT_TRUE(harness.decoder.seek_to_sample(target));
      ASSERT_TRUE(harness.decoder.decode_all());
      EXPECT_EQ(harness.joined(), slice(stream.signal, target));
    }
  }
}

TEST(Seek, ToSampleZeroWithAPointThereProbesOnceAtTheFirstFrame) {
  const TestStream stream = make_stream(kSpecs[0]);
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  ASSERT_TRUE(harness.decoder.seek_to_sample(0));
  EXPECT_EQ(harness.input.seeks, 2u);  // to the start for the metadata, then to the first frame
  ASSERT_EQ(harness.frames.size(), 1u);
  EXPECT_EQ(harness.frames[0].blocksize, stream.blocksize);
}

TEST(Seek, AtOrPastAKnownEndFailsWithoutMovingAndTheDecoderStaysUsable) {
  const TestStream stream = make_stream(kSpecs[1]);
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  for (const std::uint64_t target : {stream.samples(), stream.samples() + 1000, ~std::uint64_t{0}}) {
    const unsigned seeks = harness.input.seeks;
    EXPECT_FALSE(harness.decoder.seek_to_sample(target));
    EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::SEEK_ERROR);
    EXPECT_EQ(harness.input.seeks, seeks + 1);  // only the rewind for the metadata
  }
  EXPECT_TRUE(harness.frames.empty());
  ASSERT_TRUE(harness.decoder.seek_to_sample(100));
  EXPECT_EQ(harness.frames.at(0).first_sample, 100u);
}

TEST(Seek, PastTheEndOfAStreamWithoutTotalsFailsAtTheEnd) {
  const TestStream stream = make_stream(kSpecs[4]);
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  for (const std::uint64_t target : {stream.samples(), stream.samples() + 5000}) {
    EXPECT_FALSE(harness.decoder.seek_to_sample(target));
    EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::SEEK_ERROR);
  }
  EXPECT_TRUE(harness.frames.empty());
}

TEST(Seek, FailingInputCallbacksGiveSeekError) {
  const TestStream stream = make_stream(kSpecs[0]);
  for (int failing = 0; failing < 2; ++failing) {
    Harness harness(stream.bytes);
    ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
    (failing == 0 ? harness.input.fail_length : harness.input.fail_seeks) = true;
    EXPECT_FALSE(harness.decoder.seek_to_sample(5000));
    EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::SEEK_ERROR);
    harness.input.fail_length = harness.input.fail_seeks = false;
    EXPECT_TRUE(harness.decoder.seek_to_sample(5000));
  }
}

TEST(Seek, AReadErrorWhileSeekingIsReportedAsSuch) {
  const TestStream stream = make_stream(kSpecs[0]);
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  harness.input.fail_reads = true;
  EXPECT_FALSE(harness.decoder.seek_to_sample(5000));
  EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::READ_ERROR);
}

TEST(Seek, AClientThatRefusesTheTargetFrameFailsTheSeek) {
  const TestStream stream = make_stream(kSpecs[0]);
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  harness.abort_writes = true;
  EXPECT_FALSE(harness.decoder.seek_to_sample(5000));
  EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::STREAM_DECODER_ERROR);
  EXPECT_EQ(harness.frames.size(), 1u);
}

// ---- streams that do not hold what they claim: the seek ends, delivering right samples,
// reporting the damage that cost the target, or failing with SEEK_ERROR ----

// A frame whose header no longer passes its CRC-8 is skipped, and its samples are nowhere: a
// seek to one of them reports the damage, as a plain decode does, and lands on the next frame.
TEST(SeekInDamage, ASampleOfAnUnreadableFrameLandsOnTheNextFrameAfterTheError) {
  for (const StreamSpec& spec : {kSpecs[0], kSpecs[3], kSpecs[4]}) {
    SCOPED_TRACE(spec.name);
    TestStream stream = make_stream(spec);
    const std::size_t damaged = 10;
    stream.bytes[stream.frame_offsets[damaged] + 2] ^= 0x01;  // a rate code bit: the CRC-8 fails
    Harness harness(stream.bytes);
    ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
    const std::uint64_t next = (damaged + 1) * stream.blocksize;
    for (std::uint64_t target = damaged * stream.blocksize; target < next; target += 97) {
      SCOPED_TRACE("target " + std::to_string(target));
      harness.frames.clear();
      harness.errors.clear();
      ASSERT_TRUE(harness.decoder.seek_to_sample(target));
      EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::OK);
      ASSERT_FALSE(harness.errors.empty());
      EXPECT_EQ(harness.errors[0], StreamDecoderErrorStatus::BAD_HEADER);
      ASSERT_EQ(harness.frames.size(), 1u);
      EXPECT_EQ(harness.frames[0].first_sample, next);
      EXPECT_EQ(harness.frames[0].samples, slice(stream.signal, next, stream.blocksize));
    }
    harness.frames.clear();
    harness.errors.clear();
    const std::uint64_t after = next + 3;
    ASSERT_TRUE(harness.decoder.seek_to_sample(after));
    EXPECT_EQ(harness.frames.at(0).samples, slice(stream.signal, after, stream.blocksize - 3));
    EXPECT_TRUE(harness.errors.empty());
  }
}

// The stream with its SEEKTABLE block replaced by one holding `points`; seek point offsets
// count from the first frame, so they hold whatever the block's size.
TestStream with_seek_points(const TestStream& stream, const std::vector<SeekPoint>& points) {
  auto table = block_new(MetadataType::SEEKTABLE);
  EXPECT_TRUE(seek_table_resize(*table, static_cast<std::uint32_t>(points.size())));
  for (std::uint32_t i = 0; i < points.size(); ++i) EXPECT_TRUE(seek_table_set_point(*table, i, points[i]));
  TestStream changed = stream;
  const Bytes block = serialised(*table);
  const auto table_at = static_cast<std::ptrdiff_t>(stream.seek_table_offset);
  changed.bytes.erase(changed.bytes.begin() + table_at,
                      changed.bytes.begin() + table_at + static_cast<std::ptrdiff_t>(stream.seek_table_size));
  changed.bytes.insert(changed.bytes.begin() + table_at, block.begin(), block.end());
  return changed;
}

// Seek points that do not name the frames they stand for, in a stream whose audio is intact:
// a point whose offset is not where a frame with its sample number begins is passed over, and
// the seek lands, quietly, as without a table. Hand-made tables, and the stream's own points
// moved into the middle of frames (where false syncs lie, in the second stream), onto other
// frames, or given other sample numbers.
TEST(SeekInDamage, ASeekTableThatLiesIsPassedOver) {
  for (const StreamSpec& spec : {kSpecs[0], kSpecs[11]}) {
    SCOPED_TRACE(spec.name);
    const TestStream stream = make_stream(spec);
    const std::size_t frames = stream.frame_offsets.size();
    const auto offset_of = [&](std::size_t frame) { return stream.frame_offsets[frame] - stream.first_frame; };
    std::vector<SeekPoint> own;  // the true points, every third frame
    for (std::size_t frame = 0; frame < frames; frame += 3)
      own.push_back({frame * stream.blocksize, offset_of(frame), stream.blocksize});
    const auto changed = [&](auto change) {
      std::vector<SeekPoint> points = own;
      for (std::size_t i = 0; i < points.size(); ++i) change(points[i], i);
      return points;
    };
    struct Case {
      std::string name;
      std::vector<SeekPoint> points;
    };
    const std::vector<Case> cases = {
        {"the point for sample 0 names the last frame", {{0, offset_of(frames - 1), stream.blocksize}}},
        {"points past the end", {{0, 0, stream.blocksize}, {11520, 1u << 30, 1152}, {23040, ~0ull >> 1, 1152}}},
        {"a later point at an earlier offset", {{0, offset_of(frames - 1), stream.blocksize}, {23040, 0, 1152}}},
        {"a point a frame too late",
         {{0, 0, stream.blocksize}, {11 * stream.blocksize, offset_of(12), stream.blocksize}}},
        {"offsets a few bytes into their frames", changed([](SeekPoint& p, std::size_t) { p.stream_offset += 7; })},
        {"offsets in the middle of their frames",
         changed([&](SeekPoint& p, std::size_t i) { p.stream_offset += stream.frame_size(3 * i) / 2; })},
        {"offsets of the next frame",
         changed([&](SeekPoint& p, std::size_t i) { p.stream_offset = offset_of(3 * i + 1); })},
        {"offsets in the middle of the frame before", changed([&](SeekPoint& p, std::size_t i) {
           if (i > 0) p.stream_offset = offset_of(3 * i - 1) + stream.frame_size(3 * i - 1) / 2;
         })},
        {"sample numbers a frame late",
         changed([&](SeekPoint& p, std::size_t) { p.sample_number += stream.blocksize; })},
        {"sample numbers a few samples early",
         changed([&](SeekPoint& p, std::size_t) { p.sample_number -= std::min<std::uint64_t>(p.sample_number, 5); })},
        {"every point at the offset of the one after",
         changed([&](SeekPoint& p, std::size_t i) { p.stream_offset = own[(i + 1) % own.size()].stream_offset; })},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const TestStream lying = with_seek_points(stream, c.points);
      Harness harness(lying.bytes);
      ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
      const std::vector<std::uint64_t> targets = targets_for(stream);
      for (std::size_t i = 0; i < targets.size(); i += 5) {
        const std::uint64_t target = targets[i];
        SCOPED_TRACE("target " + std::to_string(target));
        harness.frames.clear();
        const bool sought = harness.decoder.seek_to_sample(target);
        EXPECT_TRUE(sought);
        if (!sought || harness.frames.size() != 1) break;  // one failure tells it; the next case
        EXPECT_EQ(harness.frames[0].first_sample, target);
        const std::uint64_t frame_end = (target / stream.blocksize + 1) * stream.blocksize;
        const std::uint64_t count = std::min(frame_end, stream.samples()) - target;
        EXPECT_EQ(harness.frames[0].samples, slice(stream.signal, target, count));
      }
      // The last seek decodes on to the end.
      EXPECT_TRUE(harness.decoder.decode_all());
      EXPECT_TRUE(harness.errors.empty());
    }
  }
}

}  // namespace
}  // namespace velk::seekable_test
