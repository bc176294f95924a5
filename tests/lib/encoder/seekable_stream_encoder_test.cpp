// The seekable stream encoder: where the pieces land, the filling of the seek table template,
// the header rewrite at finish and how each failure is reported.
#include "velk/seekable_stream_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "encoder/encoder_layer_support.h"

namespace velk::encoder_layer_test {
namespace {

using test::SignalKind;
using S = SeekableStreamEncoderState;
using stream_encoder_test::make_signal;
using stream_encoder_test::md5_of;

constexpr std::uint64_t kPlaceholder = kSeekPointPlaceholder;

// Encodes through a seekable encoder into `out`; the template, if any, is filled in place.
struct Encoded {
  // When init fails, nothing is fed and encoded stays false; finished is still the result of a
  // real call to finish.
  bool initialised = false, encoded = false, finished = false;
  S finish_state = S::UNINITIALIZED;
  std::string finish_state_string;
  // Positions in the file, so they include the base of the output. The seek table offset stays 0
  // when the stream has no seek table.
  std::uint64_t streaminfo_offset = 0, seektable_offset = 0, audio_offset = 0;
};

// Runs one encoder from configuration to finish. The metadata blocks are passed by pointer and
// finish fills the seek table through that pointer, so the caller's table holds the result
// afterwards; a caller that also needs the unfilled template must copy it first.
Encoded run_encoder(MemoryOutput& out, const Channels& signal, const EncoderConfig& config,
                    std::vector<StreamMetadata*> metadata = {}, std::uint32_t chunk = 0, bool interleaved = false) {
  Encoded run;
  SeekableStreamEncoder encoder;
  configure(encoder, config);
  EXPECT_TRUE(encoder.set_metadata(metadata));
  out.attach(encoder);
  run.initialised = encoder.init() == S::OK;
  if (run.initialised) run.encoded = feed(encoder, signal, chunk, interleaved);
  // The offsets are read before finish, which puts the encoder back to its defaults.
  run.streaminfo_offset = encoder.get_streaminfo_offset();
  run.seektable_offset = encoder.get_seektable_offset();
  run.audio_offset = encoder.get_audio_offset();
  // Finish is called even after a failed init, because the tests of failing runs read the finish
  // state and its name.
  run.finished = encoder.finish();
  run.finish_state = encoder.get_finish_state();
  run.finish_state_string = encoder.get_finish_state_string();
  return run;
}

// Builds the 18 bytes a point takes in the file: sample number and stream offset in 8 bytes each,
// frame length in 2, high byte first. A frame length of 1152, which is 0x480, becomes 04 80. The
// tests compare this with the file directly, so the check does not lean on the library's own
// writer.
Bytes serialised_points(const SeekTable& table) {
  Bytes bytes;
  for (const SeekPoint& point : table.points) {
    // The shift has to be signed: the loop ends when it goes from 0 to -8, and an unsigned counter
    // would wrap round instead.
    for (int shift = 56; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<std::uint8_t>(point.sample_number >> shift));
    for (int shift = 56; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<std::uint8_t>(point.stream_offset >> shift));
    bytes.push_back(static_cast<std::uint8_t>(point.frame_samples >> 8));
    bytes.push_back(static_cast<std::uint8_t>(point.frame_samples));
  }
  return bytes;
}

// Returns the first block of the type, or null if there is none. The pointer leads into the
// caller's vector, so it holds only as long as that vector is alive and unchanged.
const StreamMetadata* find_block(const std::vector<StreamMetadata>& blocks, MetadataType type) {
  const auto found =
      std::find_if(blocks.begin(), blocks.end(), [&](const StreamMetadata& b) { return b.type == type; });
  return found == blocks.end() ? nullptr : &*found;
}

std::vector<std::uint64_t> sample_numbers(const SeekTable& table) {
  std::vector<std::uint64_t> numbers;
  for (const SeekPoint& point : table.points) numbers.push_back(point.sample_number);
  return numbers;
}

// The name tables are indexed by the enumerator's value, so they must keep the order of the enum.
// An enumerator inserted without its string would shift each later name by one, which the samples
// taken here would show.
TEST(SeekableStreamEncoderNames, TablesMatchTheEnumerators) {
  EXPECT_STREQ(SeekableStreamEncoderStateString[unsigned(S::OK)], "VELK__SEEKABLE_STREAM_ENCODER_OK");
  EXPECT_STREQ(SeekableStreamEncoderStateString[unsigned(S::WRITE_ERROR)], "VELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR");
  EXPECT_STREQ(SeekableStreamEncoderStateString[unsigned(S::TELL_ERROR)], "VELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR");
  EXPECT_STREQ(SeekableStreamEncoderStateString[unsigned(S::INVALID_SEEKTABLE)],
               "VELK__SEEKABLE_STREAM_ENCODER_INVALID_SEEKTABLE");
  EXPECT_STREQ(SeekableStreamEncoderStateString[unsigned(S::UNINITIALIZED)],
               "VELK__SEEKABLE_STREAM_ENCODER_UNINITIALIZED");
  EXPECT_STREQ(SeekableStreamEncoderSeekStatusString[1], "VELK__SEEKABLE_STREAM_ENCODER_SEEK_STATUS_ERROR");
  EXPECT_STREQ(SeekableStreamEncoderTellStatusString[1], "VELK__SEEKABLE_STREAM_ENCODER_TELL_STATUS_ERROR");
  SeekableStreamEncoder encoder;
  EXPECT_STREQ(encoder.get_state_string(), "VELK__SEEKABLE_STREAM_ENCODER_UNINITIALIZED");
}

// ---- life cycle ----

TEST(SeekableStreamEncoderLifeCycle, InitNeedsSeekTellAndWriteUnlessForwardOnly) {
  const auto write = [](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) {
    return StreamEncoderWriteStatus::OK;
  };
  SeekableStreamEncoder encoder;
  EXPECT_TRUE(encoder.set_write_callback(write));
  EXPECT_TRUE(encoder.set_tell_callback([](std::uint64_t& at) {
    at = 0;
    return SeekableStreamEncoderTellStatus::OK;
  }));
  EXPECT_EQ(encoder.init(), S::INVALID_CALLBACK);  // no seek callback
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), S::INVALID_CALLBACK);

  // The write callback has to be set again because the failed round's finish cleared the settings.
  // Seek and tell stay unset this time, and forward-only makes init accept that.
  EXPECT_TRUE(encoder.set_write_callback(write));
  EXPECT_TRUE(encoder.set_forward_only(true));
  EXPECT_EQ(encoder.init(), S::OK);
  // A second init is an error in itself, and the finish after it fails too, although the first
  // init succeeded.
  EXPECT_EQ(encoder.init(), S::ALREADY_INITIALIZED);
  EXPECT_FALSE(encoder.finish());
}

TEST(SeekableStreamEncoderLifeCycle, AnIllegalTemplateFailsInitBeforeAnythingIsWritten) {
  StreamMetadata table = seek_table_template({4096, 0});  // not ascending
  MemoryOutput out;
  // The signal can be empty because init is expected to fail, and then nothing is fed.
  const Encoded run = run_encoder(out, {}, EncoderConfig{}, {&table});
  EXPECT_FALSE(run.initialised);
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(run.finish_state, S::INVALID_SEEKTABLE);
  // Even the stream marker counts as a write, so zero means the template was checked before the
  // output was touched.
  EXPECT_EQ(out.writes, 0);
}

TEST(SeekableStreamEncoderLifeCycle, SettersOnlyBeforeInitAndFinishRestoresEveryDefault) {
  SeekableStreamEncoder encoder;
  MemoryOutput out;
  out.attach(encoder);
  EXPECT_TRUE(encoder.set_blocksize(4096));
  EXPECT_TRUE(encoder.set_channels(1));
  ASSERT_EQ(encoder.init(), S::OK);
  EXPECT_FALSE(encoder.set_blocksize(1152));
  EXPECT_FALSE(encoder.set_forward_only(true));
  EXPECT_FALSE(encoder.set_write_callback(nullptr));
  EXPECT_EQ(encoder.get_blocksize(), 4096u);
  // No samples were fed, yet finish succeeds: an empty stream is a valid one. That also shows the
  // refused setters above did not disturb the encoder's state.
  EXPECT_TRUE(encoder.finish());
  EXPECT_EQ(encoder.get_state(), S::UNINITIALIZED);
  EXPECT_EQ(encoder.get_blocksize(), 1152u);
  EXPECT_EQ(encoder.get_channels(), 2u);
  EXPECT_EQ(encoder.init(), S::INVALID_CALLBACK);  // the callbacks went too
  (void)encoder.finish();                          // what it returns is not the point here

  // Also when init failed before the stream encoder was started.
  EXPECT_TRUE(encoder.set_blocksize(4608));
  // Setters work again although the last init failed, because the finish in between returned the
  // encoder to its uninitialised state.
  EXPECT_TRUE(encoder.set_verify(true));
  EXPECT_EQ(encoder.init(), S::INVALID_CALLBACK);
  (void)encoder.finish();  // what it returns is not the point here
  EXPECT_EQ(encoder.get_blocksize(), 1152u);
  EXPECT_FALSE(encoder.get_verify());
}

TEST(SeekableStreamEncoderLifeCycle, AStreamEncoderFailureIsNamedByTheStreamEncodersState) {
  EncoderConfig config;
  config.blocksize = 8;  // below the smallest block size
  MemoryOutput out;
  SeekableStreamEncoder encoder;
  configure(encoder, config);
  out.attach(encoder);
  // The seekable layer has one state for whatever goes wrong inside the stream encoder. The reason
  // has to be read from the inner state, or from the state string, which switches to the inner
  // encoder's name in this case.
  EXPECT_EQ(encoder.init(), S::STREAM_ENCODER_ERROR);
  EXPECT_EQ(encoder.get_inner_encoder_state(), StreamEncoderState::INVALID_BLOCK_SIZE);
  EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_INVALID_BLOCK_SIZE");
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), S::STREAM_ENCODER_ERROR);
  EXPECT_STREQ(encoder.get_finish_state_string(), "VELK__STREAM_ENCODER_INVALID_BLOCK_SIZE");
  // Finish resets the live state, so the cause is kept apart in the finish getters for both
  // layers.
  EXPECT_EQ(encoder.get_inner_finish_state(), StreamEncoderState::INVALID_BLOCK_SIZE);
}

// ---- the finished stream ----

struct FormatCase {
  // Becomes the suffix of the test's name, so it must be unique and hold nothing but letters,
  // digits and underscores.
  const char* name;
  unsigned channels, bits, blocksize;
  std::size_t samples;
  bool verify;
  std::uint64_t base;  // where the output starts in the file
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages instead of
// the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class SeekableStreamEncoderFinished : public ::testing::TestWithParam<FormatCase> {};

// The file equals what the plain stream encoder wrote, with STREAMINFO completed and the seek
// table filled and sorted, and nothing else touched.
TEST_P(SeekableStreamEncoderFinished, HoldsTheTrueTotalsSizesSignatureAndSeekPoints) {
  const FormatCase& c = GetParam();
  EncoderConfig config = stream_encoder_test::for_format(EncoderConfig{}, c.channels, c.bits);
  config.blocksize = c.blocksize;
  config.verify = c.verify;
  config.streamable_subset = false;
  config.max_partition_order = 4;
  config.total_samples_estimate = 1000;  // wrong on purpose: the rewrite corrects it
  const Channels signal = make_signal(SignalKind::music, c.channels, c.bits, c.samples, 7);

  // Targets spread over the signal, a few inside one frame, one past the end, then room.
  std::vector<std::uint64_t> targets = {0, 1, 2};
  // For 20000 samples the step is 2222 + 3 = 2225, giving 5, 2230, 4455 and so on up to 17805. The
  // first of these shares the first frame with 0, 1 and 2.
  for (std::uint64_t t = 5; t < c.samples; t += c.samples / 9 + 3) targets.push_back(t);
  // The last sample is added unless the loop already landed on it, which keeps the targets
  // strictly ascending.
  if (targets.back() < c.samples - 1) targets.push_back(c.samples - 1);
  targets.push_back(c.samples + 100000);
  targets.insert(targets.end(), 3, kPlaceholder);
  // The template is kept unfilled because the run overwrites table in place, and the plain
  // encoding used for comparison needs the same input the encoder was given.
  const StreamMetadata original = seek_table_template(targets);
  StreamMetadata table = original, padding = *block_new(MetadataType::PADDING);
  padding.length = 100;

  MemoryOutput out(c.base);
  const Encoded run = run_encoder(out, signal, config, {&table, &padding});
  ASSERT_TRUE(run.initialised && run.encoded);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.finish_state, S::OK);

  // The reference is the plain encoder's stream with its STREAMINFO completed. Its seek table
  // still holds the unfilled targets, which is why the points are left out of the byte comparison
  // below.
  const PlainEncoding plain = plain_encoding(signal, config, {original, padding});
  EXPECT_EQ(run.streaminfo_offset, c.base + 4);
  // After STREAMINFO comes the encoder's own comment block, then the caller's blocks.
  EXPECT_EQ(run.seektable_offset, c.base + 4 + (4 + kStreamInfoLength) + (4 + 40));
  // The plain offset counts from the start of the stream, so the base has to be added.
  EXPECT_EQ(run.audio_offset, c.base + plain.audio_offset);

  // Outside the seek points, the completed plain stream byte for byte.
  const std::size_t points_at = static_cast<std::size_t>(run.seektable_offset - c.base) + 4;
  // With 18 bytes a point, the 17 targets of the stereo16 case take 306 bytes. Its table starts at
  // 86 in the stream, so the points run from 90 to 396.
  const std::size_t points_end = points_at + kSeekPointLength * targets.size();
  // The sizes must agree before going on: the comparisons below walk the plain stream by the
  // length of the output and would otherwise read past its end.
  ASSERT_EQ(out.bytes.size(), plain.completed_stream.size());
  EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(points_at),
                         plain.completed_stream.begin()));
  EXPECT_TRUE(std::equal(out.bytes.begin() + static_cast<std::ptrdiff_t>(points_end), out.bytes.end(),
                         plain.completed_stream.begin() + static_cast<std::ptrdiff_t>(points_end)));
  // The file must carry the very points that were filled into the caller's table.
  EXPECT_EQ(Bytes(out.bytes.begin() + static_cast<std::ptrdiff_t>(points_at),
                  out.bytes.begin() + static_cast<std::ptrdiff_t>(points_end)),
            serialised_points(points_of(table)));

  // Decoded: the input, and a STREAMINFO with the true values.
  const auto decoded = stream_encoder_test::decode(out.bytes, c.channels);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, signal);
  ASSERT_TRUE(decoded.info);
  EXPECT_EQ(decoded.info->total_samples, c.samples);
  // The signature is computed here from the input samples, independently of the encoder.
  EXPECT_EQ(decoded.info->md5sum, md5_of(signal, c.bits));
  // The frame sizes come from the plain encoding, whose audio bytes were just shown to be the
  // same.
  EXPECT_EQ(decoded.info->min_framesize, *std::min_element(plain.frame_sizes.begin(), plain.frame_sizes.end()));
  EXPECT_EQ(decoded.info->max_framesize, *std::max_element(plain.frame_sizes.begin(), plain.frame_sizes.end()));
  EXPECT_EQ(decoded.info->bits_per_sample, c.bits);
  EXPECT_EQ(decoded.info->channels, c.channels);
  const StreamMetadata* written_table = find_block(decoded.blocks, MetadataType::SEEKTABLE);
  ASSERT_NE(written_table, nullptr);
  EXPECT_EQ(points_of(*written_table), points_of(table));

  // The table: sorted, one point per frame reached, placeholders at the end, same size.
  const SeekTable& filled = points_of(table);
  // The number of slots cannot change, since the table's room in the file was settled before the
  // audio was written.
  ASSERT_EQ(filled.points.size(), targets.size());
  EXPECT_TRUE(legal_seek_points(filled));
  std::vector<std::uint64_t> expected;
  // Each target is rounded down to the start of its frame: with blocks of 1152, 2230 becomes 1152
  // and 4455 becomes 3456. The test against the sample count suffices because the one target past
  // the end here lies far beyond the last block; a target just past the end is covered by the edge
  // cases.
  for (const std::uint64_t t : targets)
    if (t < c.samples) expected.push_back(t / c.blocksize * c.blocksize);
  // Removing neighbouring duplicates is enough, as the targets ascend. The targets 0, 1, 2 and 5
  // shrink to a single 0.
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  // Slots freed by merged or dropped targets come back as placeholders at the end.
  expected.resize(targets.size(), kPlaceholder);
  EXPECT_EQ(sample_numbers(filled), expected);
  expect_points_name_their_frames(filled, out.bytes, plain, signal, c.blocksize);
}

// Each case ends in a short frame, of 416, 2353, 360, 777 and 8 samples in turn. The last one
// starts at 5 GiB + 17, so its positions do not fit 32 bits, while the offsets in the seek points
// still count from the first frame.
INSTANTIATE_TEST_SUITE_P(Formats, SeekableStreamEncoderFinished,
                         ::testing::Values(FormatCase{"stereo16", 2, 16, 1152, 20000, false, 0},
                                           FormatCase{"mono24", 1, 24, 4608, 30001, true, 0},
                                           FormatCase{"three8", 3, 8, 576, 9000, false, 0},
                                           FormatCase{"five20", 5, 20, 1000, 7777, false, 0},
                                           FormatCase{"stereo12beyond4GiB", 2, 12, 192, 5000, false,
                                                      (std::uint64_t{5} << 30) + 17}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SeekableStreamEncoderSeekPoints, EdgeCasesOfTheTemplate) {
  struct Case {
    const char* name;
    unsigned blocksize;
    std::size_t samples;
    std::vector<std::uint64_t> targets;
    std::vector<SeekPoint> expected;  // offsets checked separately: frame_offsets[sample / blocksize]
  };
  // In the first case 10000 samples make frames of 4096, 4096 and 1808, and the third target lies
  // far past them. In the second, 1200 and 2000 both fall in frame 1. In the third, 3000 - 2304 =
  // 696 samples remain for frame 2, and 3300 / 1152 is also 2, so that target counts although the
  // stream ends before it.
  const std::vector<Case> cases = {
      // The last target lies past the end: it is no point of this stream.
      {"past the end", 4096, 10000, {0, 4096, 1000000}, {{0, 0, 4096}, {4096, 0, 4096}, kPlaceholderSeekPoint}},
      // Two targets in one frame give one point; the freed slot becomes a placeholder at the end.
      {"two in a frame",
       1152,
       5000,
       {0, 1200, 2000, 3000},
       {{0, 0, 1152}, {1152, 0, 1152}, {2304, 0, 1152}, kPlaceholderSeekPoint}},
      // A target in the short last frame, and one past it within a block, both name it with
      // its own length.
      {"short last frame",
       1152,
       3000,
       {2400, 3300, kPlaceholder},
       {{2304, 0, 696}, kPlaceholderSeekPoint, kPlaceholderSeekPoint}},
      {"placeholders only", 1152, 3000, {kPlaceholder, kPlaceholder}, {kPlaceholderSeekPoint, kPlaceholderSeekPoint}},
      {"empty stream", 1152, 0, {0, 10}, {kPlaceholderSeekPoint, kPlaceholderSeekPoint}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    config.blocksize = c.blocksize;
    config.streamable_subset = false;
    const Channels signal = make_signal(SignalKind::sine, 2, 16, c.samples);
    const StreamMetadata original = seek_table_template(c.targets);
    StreamMetadata table = original;
    MemoryOutput out;
    const Encoded run = run_encoder(out, signal, config, {&table});
    ASSERT_TRUE(run.finished);
    // This takes the original, because the run has already replaced the targets in table.
    const PlainEncoding plain = plain_encoding(signal, config, {original});
    std::vector<SeekPoint> expected = c.expected;
    // The sample number divided by the block size is the frame's index: 2304 / 1152 is frame 2.
    // Placeholders must be skipped, as their number would index far outside the offsets.
    for (SeekPoint& point : expected)
      if (point.sample_number != kPlaceholder)
        point.stream_offset = plain.frame_offsets[point.sample_number / c.blocksize];
    EXPECT_EQ(points_of(table).points, expected);
    const auto decoded = stream_encoder_test::decode(out.bytes, 2);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.info->total_samples, c.samples);
    const StreamMetadata* written_table = find_block(decoded.blocks, MetadataType::SEEKTABLE);
    ASSERT_NE(written_table, nullptr);
    EXPECT_EQ(points_of(*written_table).points, expected);
  }
}

TEST(SeekableStreamEncoderRewrite, WithoutASeekTableOnlyTheThreeStreamInfoFieldsAreRewritten) {
  const Channels signal = make_signal(SignalKind::noise, 2, 16, 2304);  // two whole frames
  MemoryOutput out(1000);
  const Encoded run = run_encoder(out, signal, EncoderConfig{});
  ASSERT_TRUE(run.finished);
  // One seek for each field. The STREAMINFO block starts at 1004, after the 4-byte marker, and
  // takes 4 + 34 bytes, so the comment block starts at 1042. Counted from 1004 with the 4-byte
  // block header, the signature sits at 22, the total at 17 and the frame sizes at 8, and they are
  // rewritten in that order.
  EXPECT_EQ(out.seeks, 3);
  // The marker, STREAMINFO and the comment block, then the signature, the total and the sizes.
  EXPECT_EQ(out.sample_free_write_offsets,
            (std::vector<std::uint64_t>{1000, 1004, 1042, 1004 + 22, 1004 + 17, 1004 + 8}));
  // Zero can stand for "no seek table" because the marker and STREAMINFO come before any table.
  EXPECT_EQ(run.seektable_offset, 0u);
  // For 16-bit audio the byte shared with the total carries 0xF in its high nibble.
  EXPECT_EQ(out.bytes[4 + 17], 0xF0);
}

TEST(SeekableStreamEncoderForwardOnly, WritesThePlainStreamAndRewritesNothing) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, 6000);
  StreamMetadata table = seek_table_template({0, 3000, kPlaceholder});
  const StreamMetadata original = table;
  EncoderConfig config;
  // Nothing corrects the header afterwards in this mode, so the estimate given here is what the
  // stream keeps.
  config.total_samples_estimate = 6000;
  SeekableStreamEncoder encoder;
  configure(encoder, config);
  StreamMetadata* blocks[] = {&table};
  EXPECT_TRUE(encoder.set_metadata(blocks));
  EXPECT_TRUE(encoder.set_forward_only(true));
  Bytes written;
  // This is the one callback set: with forward-only on, init asks for neither seek nor tell.
  EXPECT_TRUE(encoder.set_write_callback([&](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t) {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return StreamEncoderWriteStatus::OK;
  }));
  ASSERT_EQ(encoder.init(), S::OK);
  ASSERT_TRUE(feed(encoder, signal, 1000));
  EXPECT_TRUE(encoder.finish());
  // Compared with the stream as first written, not the completed one, since the header must stay
  // as it was at init.
  EXPECT_EQ(written, plain_encoding(signal, config, {original}).stream);
  EXPECT_EQ(table.data, original.data);  // the template is written as given
}

TEST(SeekableStreamEncoderInput, ChunkedAndInterleavedInputGiveTheSameFile) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, 9000);
  const StreamMetadata original = seek_table_template({0, 4000, 8000});
  Bytes reference;
  // Neither 1000 nor 333 divides the block size of 1152, so blocks fill up in the middle of calls.
  for (const auto& [chunk, interleaved] : {std::pair{0u, false}, std::pair{1000u, false}, std::pair{333u, true}}) {
    // A fresh copy for each pass: the run before has filled its table, and reusing that would
    // change the input.
    StreamMetadata table = original;
    MemoryOutput out;
    ASSERT_TRUE(run_encoder(out, signal, EncoderConfig{}, {&table}, chunk, interleaved).finished);
    // The first pass sets the reference, and the later ones are compared with it.
    if (reference.empty()) reference = out.bytes;
    EXPECT_EQ(out.bytes, reference) << "chunk " << chunk;
  }
}

// ---- failures ----

TEST(SeekableStreamEncoderFailures, ATellFailingAfterTheMetadataFailsInit) {
  MemoryOutput out;
  out.fail_tell = 4;  // one tell for each of the three header pieces, then the audio offset
  // Init fails although the header was written in full, because without the audio offset the seek
  // points could not be placed.
  const Encoded run = run_encoder(out, make_signal(SignalKind::sine, 2, 16, 3000), EncoderConfig{});
  EXPECT_FALSE(run.initialised);
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(run.finish_state, S::TELL_ERROR);
  EXPECT_STREQ(run.finish_state_string.c_str(), "VELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR");
  EXPECT_EQ(out.writes, 3);  // nothing after the header, not even at finish
  EXPECT_EQ(out.seeks, 0);
}

TEST(SeekableStreamEncoderFailures, AFailureWhileEncodingStopsEverythingAndFailsFinish) {
  struct Case {
    const char* name;
    // The number of the call that fails, counted from 1, with 0 for no failure. Init makes four
    // tells, three for the header pieces and one for the audio offset, so the second frame's tell
    // is the sixth. It makes three writes, so the second frame's write is the fifth.
    int fail_tell, fail_write;
    S state;
    const char* state_string;
  };
  // Three header pieces, then one tell and one write per frame.
  const Case cases[] = {
      {"tell on the second frame", 6, 0, S::TELL_ERROR, "VELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR"},
      {"write of the second frame", 0, 5, S::WRITE_ERROR, "VELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryOutput out;
    out.fail_tell = c.fail_tell;
    out.fail_write = c.fail_write;
    SeekableStreamEncoder encoder;
    out.attach(encoder);
    ASSERT_EQ(encoder.init(), S::OK);
    EXPECT_FALSE(feed(encoder, make_signal(SignalKind::noise, 2, 16, 5000), 1152));
    EXPECT_EQ(encoder.get_state(), c.state);
    EXPECT_STREQ(encoder.get_state_string(), c.state_string);
    // The inner encoder sees a failed write in both cases, even when it was the tell that failed.
    // The seekable layer's own state is what tells them apart.
    EXPECT_EQ(encoder.get_inner_encoder_state(), StreamEncoderState::FATAL_ERROR_WHILE_WRITING);
    // Taken before finish, so that any write finish made would show as a difference.
    const int writes = out.writes;
    EXPECT_FALSE(encoder.finish());
    EXPECT_EQ(encoder.get_finish_state(), c.state);
    EXPECT_STREQ(encoder.get_finish_state_string(), c.state_string);
    EXPECT_EQ(out.writes, writes);  // no last frame, no rewrite
    EXPECT_EQ(out.seeks, 0);
  }
}

TEST(SeekableStreamEncoderFailures, AFailedWriteOfTheLastFrameFailsFinish) {
  MemoryOutput out;
  SeekableStreamEncoder encoder;
  out.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  // Of the 1500 samples, 1152 fill a frame during the feed. The other 348 wait for finish, whose
  // first write is therefore the short last frame.
  ASSERT_TRUE(feed(encoder, make_signal(SignalKind::noise, 2, 16, 1500)));
  out.fail_write = out.writes + 1;
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), S::WRITE_ERROR);
  EXPECT_EQ(out.seeks, 0);  // no header rewrite for a stream missing its end
}

TEST(SeekableStreamEncoderFailures, AFailureDuringTheRewriteFailsFinishAndStopsTheRewrite) {
  // Rewrite order: seek, signature; seek, total; seek, sizes; seek, then one write per point.
  struct Case {
    const char* name;
    int fail_seek, fail_rewrite_write;  // counted within the rewrite, from 1
    S state;
    int seeks, writes;  // made during the rewrite, the failed one included
  };
  // A complete rewrite makes four seeks and six writes: three fields, then three points behind a
  // single seek. A failed seek counts as a seek but its write never happens, so "seek to the
  // total" ends with two seeks and one write.
  const Case cases[] = {
      {"seek to the signature", 1, 0, S::SEEK_ERROR, 1, 0}, {"signature", 0, 1, S::WRITE_ERROR, 1, 1},
      {"seek to the total", 2, 0, S::SEEK_ERROR, 2, 1},     {"total", 0, 2, S::WRITE_ERROR, 2, 2},
      {"frame sizes", 0, 3, S::WRITE_ERROR, 3, 3},          {"seek to the seek table", 4, 0, S::SEEK_ERROR, 4, 3},
      {"first seek point", 0, 4, S::WRITE_ERROR, 4, 4},     {"last seek point", 0, 6, S::WRITE_ERROR, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamMetadata table = seek_table_template({0, 1152, 2304});
    StreamMetadata* blocks[] = {&table};
    MemoryOutput out;
    SeekableStreamEncoder encoder;
    EXPECT_TRUE(encoder.set_metadata(blocks));
    out.attach(encoder);
    ASSERT_EQ(encoder.init(), S::OK);
    // Whole frames leave finish no audio to write, so each write counted after this belongs to the
    // rewrite.
    ASSERT_TRUE(feed(encoder, make_signal(SignalKind::noise, 2, 16, 3456)));  // three whole frames
    const int writes_before = out.writes;
    // Encoding makes no seeks, so this number needs no starting count, unlike the writes, which
    // have to be offset by those already made.
    out.fail_seek = c.fail_seek;
    if (c.fail_rewrite_write > 0) out.fail_write = writes_before + c.fail_rewrite_write;
    EXPECT_FALSE(encoder.finish());
    EXPECT_EQ(encoder.get_finish_state(), c.state);
    EXPECT_EQ(out.seeks, c.seeks);
    EXPECT_EQ(out.writes - writes_before, c.writes);
  }
}

}  // namespace
}  // namespace velk::encoder_layer_test
