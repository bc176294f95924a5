// The SeekableStreamDecoder apart from the search: life cycle, the metadata filter with its two
// own flags, MD5 checking and how failures below are reported.
#include <gtest/gtest.h>

#include "decoder/seekable_stream_support.h"

namespace velk::seekable_test {
namespace {

// Encodes a known signal into a stream in memory, decodes it through a Harness whose callbacks
// record what arrives, and compares the record with the signal. Options and callbacks have to be
// set before init, because the setters refuse afterwards, and finish puts the options back to
// their defaults. The return value of finish is also the MD5 verdict, so the signature tests
// decode to the end first and call it last. Damage to the audio is made with alter_audio, which
// repairs the frame's CRC-16, so the signature and the samples show it but the error callback does
// not.
const StreamSpec kPlain = {"plain", test::SignalKind::music, 2, 16, 1152, 20 * 1152 + 300, 4, true, false};
// 13834 samples make 12 full frames and a last one of 10. Verbatim subframes matter here: the byte
// alter_audio flips in the middle of a frame is then a sample, not a predictor or residual code
// that could break decoding.
const StreamSpec kVerbatim = {"verbatim", test::SignalKind::noise, 2, 16, 1152, 12 * 1152 + 10, 0, true, true};

// ---- life cycle ----

TEST(SeekableLifeCycle, InitNeedsEveryCallbackAndSettingsWaitForFinish) {
  {
    SeekableStreamDecoder decoder;
    MemoryInput input;
    // attach sets read, seek, tell, length and eof; the write, metadata and error callbacks stay
    // unset, which is what init has to refuse.
    input.attach(decoder);  // five of eight
    EXPECT_EQ(decoder.init(), SeekableStreamDecoderState::INVALID_CALLBACK);
    EXPECT_STREQ(decoder.get_state_string(), "VELK__SEEKABLE_STREAM_DECODER_INVALID_CALLBACK");
    // A failed init still needs finish to bring the decoder back to UNINITIALIZED, and finish
    // reports success because no signature was compared.
    EXPECT_TRUE(decoder.finish());
    EXPECT_EQ(decoder.get_state(), SeekableStreamDecoderState::UNINITIALIZED);
  }
  Harness harness(make_stream(kPlain).bytes);
  SeekableStreamDecoder& decoder = harness.decoder;
  EXPECT_TRUE(decoder.set_md5_check(true));
  EXPECT_EQ(decoder.init(), SeekableStreamDecoderState::OK);
  // From here to the second init, each refused call must leave the running decoder as it was;
  // get_md5_check below still reads true, so the refused false was not stored.
  EXPECT_FALSE(decoder.set_md5_check(false));
  EXPECT_FALSE(decoder.set_eof_callback(nullptr));
  EXPECT_FALSE(decoder.respond_to_type(MetadataType::SEEKTABLE));
  EXPECT_FALSE(decoder.ignore_all());
  EXPECT_TRUE(decoder.get_md5_check());
  EXPECT_EQ(decoder.init(), SeekableStreamDecoderState::ALREADY_INITIALIZED);
  EXPECT_TRUE(decoder.finish());
  // The check was switched on before init, so reading false here shows that finish discards the
  // setting. A client that reuses a decoder has to set its options again.
  EXPECT_FALSE(decoder.get_md5_check());  // defaults again
  EXPECT_FALSE(decoder.decode_all());     // nothing to drive
  EXPECT_FALSE(decoder.seek_to_sample(0));
  EXPECT_EQ(decoder.get_state(), SeekableStreamDecoderState::UNINITIALIZED);
}

TEST(SeekableLifeCycle, TheDecodeLoopsReachEndOfStreamAndStayThere) {
  const TestStream stream = make_stream(kPlain);
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  ASSERT_TRUE(harness.decoder.decode_all());
  EXPECT_EQ(harness.joined(), stream.signal);
  // The inner stream decoder knows about the end as soon as decode_all returns; the outer state is
  // asserted after one more decode_next.
  EXPECT_EQ(harness.decoder.get_inner_decoder_state(), StreamDecoderState::END_OF_STREAM);
  // At the end a further decode or skip counts as success and delivers nothing, which the second
  // comparison of joined with the signal confirms. A caller has to look at the state, not the
  // return value, to know when to stop.
  EXPECT_TRUE(harness.decoder.decode_next());
  EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::END_OF_STREAM);
  EXPECT_TRUE(harness.decoder.skip_next_frame());
  EXPECT_EQ(harness.joined(), stream.signal);
  EXPECT_EQ(harness.decoder.get_channels(), 2u);
  EXPECT_EQ(harness.decoder.get_bits_per_sample(), 16u);
  // kPlain has 20 * 1152 + 300 = 23340 samples, so the 21st frame holds 300. The getter follows
  // the frame decoded last, not the nominal block size.
  EXPECT_EQ(harness.decoder.get_blocksize(), 300u);  // the short last block
}

TEST(SeekableLifeCycle, StreamPositionIsWhereTheDecoderStandsNotWhereTheInputIs) {
  const TestStream stream = make_stream(kPlain);
  Harness harness(stream.bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  ASSERT_TRUE(harness.decoder.decode_metadata());
  std::uint64_t position = 0;
  ASSERT_TRUE(harness.decoder.get_stream_position(position));
  // With the metadata consumed and no frame decoded, the position is the offset of the first
  // frame, although the input may have been read further.
  EXPECT_EQ(position, stream.first_frame);
  ASSERT_TRUE(harness.decoder.decode_next());
  ASSERT_TRUE(harness.decoder.get_stream_position(position));
  // Decoding one frame moves the position by exactly that frame's size, to the start of frame 1.
  EXPECT_EQ(position, stream.frame_offsets[1]);
  EXPECT_GT(harness.input.position, position);  // the decoder reads ahead
}

// ---- failures below ----

TEST(SeekableFailures, AReadErrorFailsTheLoopAndNamesItself) {
  // Longer than the stream decoder reads ahead, so that the failing read is made.
  Harness harness(make_stream({"long", test::SignalKind::noise, 2, 16, 4608, 30 * 4608, 0, true, false}).bytes);
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  // The metadata is read while the input still works, so the failure that follows falls in the
  // audio.
  ASSERT_TRUE(harness.decoder.decode_metadata());
  harness.input.fail_reads = true;
  EXPECT_FALSE(harness.decoder.decode_all());
  EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::READ_ERROR);
  EXPECT_STREQ(harness.decoder.get_state_string(), "VELK__SEEKABLE_STREAM_DECODER_READ_ERROR");
  // The outer decoder keeps the cause, READ_ERROR, while the inner one merely records that its
  // read callback made it stop.
  EXPECT_EQ(harness.decoder.get_inner_decoder_state(), StreamDecoderState::ABORTED);
  EXPECT_FALSE(harness.decoder.decode_next());  // and goes on failing
}

// With STREAM_DECODER_ERROR the outer state says just that the layer below failed, so
// get_state_string passes on the inner state's name. The two cases stop the inner decoder at
// different places to show that the name follows it.
TEST(SeekableFailures, AStreamDecoderFailureShowsTheStreamDecodersStateName) {
  struct Case {
    std::string name;
    Bytes bytes;
    bool abort_writes;
    const char* expected;
  };
  const TestStream stream = make_stream(kPlain);
  // 20 bytes hold the 4-byte marker, the 4-byte block header and 12 of the 34 bytes of STREAMINFO,
  // so the input ends inside the first block.
  const Bytes truncated(stream.bytes.begin(), stream.bytes.begin() + 20);
  const std::vector<Case> cases = {
      {"truncated metadata", truncated, false, "VELK__STREAM_DECODER_END_OF_STREAM"},
      {"client aborts a frame", stream.bytes, true, "VELK__STREAM_DECODER_READ_FRAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness(c.bytes);
    // The write callback reads this flag on each call, so it can be set after the Harness is
    // built.
    harness.abort_writes = c.abort_writes;
    ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
    // The failure may come from either call: the aborting client is not asked for anything until
    // the first frame is written, after the metadata has gone through.
    EXPECT_FALSE(harness.decoder.decode_metadata() && harness.decoder.decode_all());
    EXPECT_EQ(harness.decoder.get_state(), SeekableStreamDecoderState::STREAM_DECODER_ERROR);
    EXPECT_STREQ(harness.decoder.get_state_string(), c.expected);
  }
}

// ---- metadata ----

TEST(SeekableMetadata, TheFilterDecidesWhatReachesTheClientAndTheSeekAlwaysHasItsTable) {
  // configure runs on the decoder before init, while the filter can still be changed; delivered
  // lists the expected block types in stream order.
  struct Case {
    std::string name;
    std::function<void(SeekableStreamDecoder&)> configure;
    std::vector<MetadataType> delivered;
  };
  using T = MetadataType;
  const std::vector<Case> cases = {
      {"defaults", [](SeekableStreamDecoder&) {}, {T::STREAMINFO}},
      {"seek table too",
       [](SeekableStreamDecoder& d) { EXPECT_TRUE(d.respond_to_type(T::SEEKTABLE)); },
       {T::STREAMINFO, T::SEEKTABLE}},
      {"stream info ignored", [](SeekableStreamDecoder& d) { EXPECT_TRUE(d.ignore_type(T::STREAMINFO)); }, {}},
      {"all",
       [](SeekableStreamDecoder& d) { EXPECT_TRUE(d.respond_to_all()); },
       {T::STREAMINFO, T::VORBIS_COMMENT, T::SEEKTABLE, T::PADDING}},
      {"all but padding",
       [](SeekableStreamDecoder& d) {
         // The order of the two calls matters: the general call sets the rule for all types and
         // the one after it makes the exception. The case with ignore_all below is its mirror
         // image.
         EXPECT_TRUE(d.respond_to_all());
         EXPECT_TRUE(d.ignore_type(T::PADDING));
       },
       {T::STREAMINFO, T::VORBIS_COMMENT, T::SEEKTABLE}},
      {"none", [](SeekableStreamDecoder& d) { EXPECT_TRUE(d.ignore_all()); }, {}},
      {"none but padding",
       [](SeekableStreamDecoder& d) {
         EXPECT_TRUE(d.ignore_all());
         EXPECT_TRUE(d.respond_to_type(T::PADDING));
       },
       {T::PADDING}},
  };
  const TestStream stream = make_stream(kPlain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness(stream.bytes);
    c.configure(harness.decoder);
    ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
    ASSERT_TRUE(harness.decoder.decode_metadata());
    EXPECT_EQ(harness.blocks, c.delivered);
    // A seek reads the metadata again and delivers none of it; the table bounds the first probe.
    const unsigned seeks = harness.input.seeks;
    // Sample 9226 is the 10th past the start of frame 8, and with a point at every 4th frame the
    // table has one exactly there. The two input seeks are the return to the metadata and a single
    // probe, even in the cases where the client ignores SEEKTABLE, so the filter must not keep the
    // table from the decoder.
    ASSERT_TRUE(harness.decoder.seek_to_sample(8 * 1152 + 10));
    EXPECT_EQ(harness.input.seeks, seeks + 2);
    EXPECT_EQ(harness.blocks, c.delivered);
  }
}

// ---- MD5 checking ----

struct Md5Case {
  // The name becomes part of the test's name, so it has to be unique and made of letters, digits
  // and underscores. The cases fill the fields by position, so reordering them would silently
  // change what the four flags in the middle mean.
  std::string name;
  bool altered;
  bool zero_signature;
  bool md5_check;
  bool seek_first;
  bool agrees;
};

class Md5Checking : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Checking, FinishReportsAMismatchOnlyWhileCheckingIsOn) {
  const Md5Case& c = GetParam();
  TestStream stream = make_stream(kVerbatim);
  if (c.altered) alter_audio(stream, 7);
  // The marker takes 4 bytes and the block header 4; 18 bytes of other STREAMINFO fields precede
  // the 16 of the signature, which end the 34-byte block.
  if (c.zero_signature) std::fill_n(stream.bytes.begin() + 4 + 4 + 18, 16, 0);  // STREAMINFO's MD5 field
  Harness harness(stream.bytes);
  EXPECT_TRUE(harness.decoder.set_md5_check(c.md5_check));
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  ASSERT_TRUE(harness.decoder.decode_metadata());
  if (c.seek_first) {
    // Any seek turns checking off for the run, even one to sample 0 that skips nothing. That is
    // why the case altered_after_a_seek expects finish to succeed.
    ASSERT_TRUE(harness.decoder.seek_to_sample(0));
  }
  ASSERT_TRUE(harness.decoder.decode_all());
  EXPECT_TRUE(harness.errors.empty());                       // the altered stream decodes cleanly...
  EXPECT_EQ(harness.joined() == stream.signal, !c.altered);  // ...to other audio
  // False needs three things together: checking still on, a signature present and a different
  // hash. Each altered case that expects true takes one of them away.
  EXPECT_EQ(harness.decoder.finish(), c.agrees);
}

INSTANTIATE_TEST_SUITE_P(Cases, Md5Checking,
                         ::testing::Values(Md5Case{"intact", false, false, true, false, true},
                                           Md5Case{"altered", true, false, true, false, false},
                                           Md5Case{"altered_unchecked", true, false, false, false, true},
                                           Md5Case{"altered_after_a_seek", true, false, true, true, true},
                                           Md5Case{"altered_without_signature", true, true, true, false, true}),
                         [](const ::testing::TestParamInfo<Md5Case>& param) { return param.param.name; });

// A client that packs the samples as the signature takes them hands the bytes over inside the
// write callback; the decoder hashes exactly those, or, when they cannot be the frame's, the
// frame itself.
enum class HandOver { EXACT, ONE_BYTE_FLIPPED, ONE_BYTE_SHORT, NONE };

struct HandOverCase {
  // taken and agrees are separate because acceptance goes by length and not content: a flipped
  // byte is taken and spoils the signature, while a missing byte is refused and the decoder falls
  // back on the frame, so the intact stream still agrees.
  std::string name;
  HandOver hand_over;
  bool altered;
  bool md5_check;
  bool taken;   // hash_frame_bytes accepts the bytes
  bool agrees;  // finish() finds the signature right
};

class Md5HandOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(Md5HandOver, TheDecoderHashesWhatItIsHandedOrTheFrameItself) {
  const HandOverCase& c = GetParam();
  TestStream stream = make_stream(kVerbatim);
  if (c.altered) alter_audio(stream, 7);
  Harness harness(stream.bytes);
  SeekableStreamDecoder& decoder = harness.decoder;
  std::size_t handed = 0, taken = 0;
  // This replaces the recording callback of the Harness, so harness.frames stays empty and the
  // test relies on its own counters. It has to happen before init.
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    std::vector<std::uint8_t> bytes;  // 16-bit samples interleaved, little-endian
    for (std::uint32_t i = 0; i < frame.header.blocksize; ++i) {
      for (const std::int32_t* channel : channels) {
        // The low byte goes first and the channels alternate within a sample, so a full stereo
        // frame gives 1152 * 2 * 2 = 4608 bytes and the last one, of 10 samples, gives 40.
        bytes.push_back(static_cast<std::uint8_t>(channel[i]));
        bytes.push_back(static_cast<std::uint8_t>(channel[i] >> 8));
      }
    }
    // The length stays right, so the bytes are accepted; the mismatch at finish then proves that
    // they were hashed and not the decoded frame.
    if (c.hand_over == HandOver::ONE_BYTE_FLIPPED) bytes[bytes.size() / 2] ^= 0x10;
    if (c.hand_over == HandOver::ONE_BYTE_SHORT) bytes.pop_back();
    if (c.hand_over != HandOver::NONE) {
      ++handed;
      if (decoder.hash_frame_bytes(bytes)) ++taken;
      EXPECT_FALSE(decoder.hash_frame_bytes(bytes));  // once per frame
    }
    return StreamDecoderWriteStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_md5_check(c.md5_check));
  ASSERT_EQ(decoder.init(), SeekableStreamDecoderState::OK);
  ASSERT_TRUE(decoder.decode_all());
  // 4 * 1152 bytes is the right length for a full frame, so the refusal comes from the moment of
  // the call and not from the size.
  EXPECT_FALSE(decoder.hash_frame_bytes(std::vector<std::uint8_t>(4 * 1152)));  // outside the callback
  // Acceptance is all or nothing within a case: 13 frames taken, or none when the bytes are short
  // or checking is off.
  EXPECT_EQ(taken, c.taken ? handed : 0u);
  if (c.hand_over != HandOver::NONE) {
    EXPECT_EQ(handed, 13u);  // every frame, the short last one too
  }
  EXPECT_EQ(decoder.finish(), c.agrees);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Md5HandOver,
    ::testing::Values(HandOverCase{"exact", HandOver::EXACT, false, true, true, true},
                      HandOverCase{"exact_of_altered_audio", HandOver::EXACT, true, true, true, false},
                      HandOverCase{"one_byte_flipped", HandOver::ONE_BYTE_FLIPPED, false, true, true, false},
                      HandOverCase{"one_byte_short", HandOver::ONE_BYTE_SHORT, false, true, false, true},
                      HandOverCase{"one_byte_short_of_altered_audio", HandOver::ONE_BYTE_SHORT, true, true, false,
                                   false},
                      HandOverCase{"unchecked", HandOver::EXACT, false, false, false, true},
                      HandOverCase{"none", HandOver::NONE, true, true, false, false}),
    [](const ::testing::TestParamInfo<HandOverCase>& param) { return param.param.name; });

// The intact stream shows that nothing hashed before the reset leaks into the new run; the altered
// one shows that checking really is on again after the seek had turned it off.
TEST(Md5CheckingRuns, ResetStartsCheckingAgainFromNothing) {
  for (const bool altered : {false, true}) {
    TestStream stream = make_stream(kVerbatim);
    if (altered) alter_audio(stream, 2);
    Harness harness(stream.bytes);
    EXPECT_TRUE(harness.decoder.set_md5_check(true));
    ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
    // Sample 5000 lies in frame 4 (4608 to 5759), past frame 2 where the alteration is.
    ASSERT_TRUE(harness.decoder.seek_to_sample(5000));  // checking off
    ASSERT_TRUE(harness.decoder.decode_next());
    ASSERT_TRUE(harness.decoder.reset());  // checking on, with what was hashed dropped
    // The test rewinds the input itself, so that decode_all starts at the stream marker and hashes
    // the whole stream, the altered frame included.
    harness.input.position = 0;
    ASSERT_TRUE(harness.decoder.decode_all());
    EXPECT_EQ(harness.decoder.finish(), !altered);
  }
}

TEST(Md5CheckingRuns, AStreamWithoutStreamInfoHasNothingToDisagreeWith) {
  // The stream from its first frame on: no marker, no metadata.
  const TestStream stream =
      make_stream({"explicit headers", test::SignalKind::music, 1, 16, 1152, 3 * 1152, 0, true, false});
  // first_frame counts the bytes of the marker and all metadata blocks, so the copy starts right
  // at a frame's sync code and the decoder has to take its parameters from the frame headers.
  Harness harness(Bytes(stream.bytes.begin() + static_cast<std::ptrdiff_t>(stream.first_frame), stream.bytes.end()));
  EXPECT_TRUE(harness.decoder.set_md5_check(true));
  ASSERT_EQ(harness.decoder.init(), SeekableStreamDecoderState::OK);
  ASSERT_TRUE(harness.decoder.decode_all());
  EXPECT_EQ(harness.joined(), stream.signal);
  // Checking was requested, but without STREAMINFO there is no signature to compare, and finish
  // treats that as agreement.
  EXPECT_TRUE(harness.decoder.finish());
}

}  // namespace
}  // namespace velk::seekable_test
