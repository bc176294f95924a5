// The StreamDecoder object: life cycle, settings, the metadata filter, metadata blocks and the
// driver loops.
#include "velk/stream_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "decoder/decode_harness.h"
#include "support/stream_builder.h"

namespace velk {
namespace {

using test::Bytes;
using test::decode;
using test::DecodeOptions;
using test::FrameSpec;
using test::StreamBuilder;

// Fills all four callback slots so that init() can succeed, with a reader that delivers nothing. A
// test that needs real input or output sets its own callback afterwards, which replaces the one
// set here. This has to run before init(), because the setters return false after it, and again
// after finish(), which forgets the callbacks.
void install_callbacks(StreamDecoder& decoder) {
  EXPECT_TRUE(decoder.set_read_callback([](std::span<std::uint8_t>, std::size_t& bytes) {
    // The reader gets the room in the buffer through this argument and must leave in it the number
    // of bytes it delivered.
    bytes = 0;
    return StreamDecoderReadStatus::END_OF_STREAM;
  }));
  EXPECT_TRUE(decoder.set_write_callback(
      [](const Frame&, std::span<const std::int32_t* const>) { return StreamDecoderWriteStatus::CONTINUE; }));
  EXPECT_TRUE(decoder.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_TRUE(decoder.set_error_callback([](StreamDecoderErrorStatus) {}));
}

TEST(StreamDecoderNames, TablesMatchTheEnumerators) {
  // The tables are indexed by the enumerator's value, so a reordered or inserted enumerator
  // without the same change in its table shows up here as a wrong string.
  EXPECT_STREQ(StreamDecoderStateString[unsigned(StreamDecoderState::SEARCH_FOR_METADATA)],
               "VELK__STREAM_DECODER_SEARCH_FOR_METADATA");
  EXPECT_STREQ(StreamDecoderStateString[unsigned(StreamDecoderState::READ_FRAME)], "VELK__STREAM_DECODER_READ_FRAME");
  EXPECT_STREQ(StreamDecoderStateString[unsigned(StreamDecoderState::MEMORY_ALLOCATION_ERROR)],
               "VELK__STREAM_DECODER_MEMORY_ALLOCATION_ERROR");
  EXPECT_STREQ(StreamDecoderStateString[unsigned(StreamDecoderState::UNINITIALIZED)],
               "VELK__STREAM_DECODER_UNINITIALIZED");
  // The plain indices 2 and 1 also pin the position of ABORT in each table, independently of the
  // enum.
  EXPECT_STREQ(StreamDecoderReadStatusString[2], "VELK__STREAM_DECODER_READ_STATUS_ABORT");
  EXPECT_STREQ(StreamDecoderWriteStatusString[1], "VELK__STREAM_DECODER_WRITE_STATUS_ABORT");
  EXPECT_STREQ(StreamDecoderErrorStatusString[unsigned(StreamDecoderErrorStatus::FRAME_CRC_MISMATCH)],
               "VELK__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH");
  EXPECT_STREQ(StreamDecoderErrorStatusString[unsigned(StreamDecoderErrorStatus::NO_STREAM_MARKER)],
               "VELK__STREAM_DECODER_ERROR_STATUS_NO_STREAM_MARKER");
  StreamDecoder decoder;
  EXPECT_STREQ(decoder.get_state_string(), "VELK__STREAM_DECODER_UNINITIALIZED");
}

TEST(StreamDecoderLifeCycle, InitNeedsEveryCallback) {
  StreamDecoder decoder;
  EXPECT_TRUE(
      decoder.set_read_callback([](std::span<std::uint8_t>, std::size_t&) { return StreamDecoderReadStatus::ABORT; }));
  // A failed init() leaves the decoder in INVALID_CALLBACK, so the setters stay closed until
  // finish() brings it back to UNINITIALIZED.
  EXPECT_EQ(decoder.init(), StreamDecoderState::INVALID_CALLBACK);
  EXPECT_STREQ(decoder.get_missing_callback(), "write callback");             // the first one unset
  EXPECT_FALSE(decoder.set_error_callback([](StreamDecoderErrorStatus) {}));  // not UNINITIALIZED any more
  decoder.finish();
  install_callbacks(decoder);
  EXPECT_EQ(decoder.init(), StreamDecoderState::SEARCH_FOR_METADATA);
  EXPECT_EQ(decoder.get_missing_callback(), nullptr);
  // A second init() reports the misuse through its return value. A caller that compares the result
  // with SEARCH_FOR_METADATA notices it.
  EXPECT_EQ(decoder.init(), StreamDecoderState::ALREADY_INITIALIZED);
}

TEST(StreamDecoderLifeCycle, SettersOnlyBeforeInitAndFinishRestoresDefaults) {
  StreamDecoder decoder;
  const std::array<std::uint8_t, 4> id = {'t', 'e', 's', 't'};
  install_callbacks(decoder);
  ASSERT_EQ(decoder.init(), StreamDecoderState::SEARCH_FOR_METADATA);
  // From here on each setter must report false, as init() has closed the settings. The same
  // respond_to_type() call succeeds further down, once finish() has reopened them.
  EXPECT_FALSE(decoder.set_read_callback(nullptr));
  EXPECT_FALSE(decoder.respond_to_all());
  EXPECT_FALSE(decoder.ignore_all());
  EXPECT_FALSE(decoder.respond_to_type(MetadataType::PADDING));
  EXPECT_FALSE(decoder.ignore_type(MetadataType::PADDING));
  EXPECT_FALSE(decoder.respond_to_application(id));
  EXPECT_FALSE(decoder.ignore_application(id));
  EXPECT_TRUE(decoder.finish());
  EXPECT_EQ(decoder.get_state(), StreamDecoderState::UNINITIALIZED);
  // The callbacks were forgotten.
  EXPECT_EQ(decoder.init(), StreamDecoderState::INVALID_CALLBACK);
  // finish() succeeds after a failed init() too, and it is needed here: without it the decoder
  // would still be in INVALID_CALLBACK and the next setter would be refused.
  EXPECT_TRUE(decoder.finish());
  EXPECT_TRUE(decoder.respond_to_type(MetadataType::PADDING));
  // Code 127 cannot be chosen in the filter by type, in either direction, although
  // respond_to_all() does deliver a block with that code, as FilterCombinations shows.
  EXPECT_FALSE(decoder.respond_to_type(static_cast<MetadataType>(127)));
  EXPECT_FALSE(decoder.ignore_type(static_cast<MetadataType>(127)));
}

TEST(StreamDecoderLifeCycle, ReadCallbackEndAndAbortSetTheirStates) {
  for (const auto status : {StreamDecoderReadStatus::END_OF_STREAM, StreamDecoderReadStatus::ABORT}) {
    StreamDecoder decoder;
    install_callbacks(decoder);
    // Replaces the reader from install_callbacks(). The status is captured by value, so each round
    // of the loop tests one way of ending the input.
    EXPECT_TRUE(decoder.set_read_callback([status](std::span<std::uint8_t> buffer, std::size_t& bytes) {
      buffer[0] = 'v';  // bytes that come with the end are not used
      bytes = 1;
      return status;
    }));
    ASSERT_EQ(decoder.init(), StreamDecoderState::SEARCH_FOR_METADATA);
    // No stream marker was found before the input ended, so this step fails, whereas decode_all()
    // below returns true for the same decoder once it rests in a final state.
    EXPECT_FALSE(decoder.decode_metadata());
    EXPECT_EQ(decoder.get_state(), status == StreamDecoderReadStatus::ABORT ? StreamDecoderState::ABORTED
                                                                            : StreamDecoderState::END_OF_STREAM);
    EXPECT_TRUE(decoder.decode_all());  // the end is not an error of the loops
    // The one byte handed over together with the end must not be left in the buffer, so the count
    // is 0 and not 1.
    EXPECT_EQ(decoder.get_unconsumed_byte_count(), 0u);
  }
}

// ---- metadata ----

Bytes application_contents(const std::string& id, const std::string& data) {
  // An APPLICATION block starts with its four-byte id and the rest is data, so the id passed in
  // must have exactly four characters. With "aaaa" and "first" the contents are 9 bytes long.
  Bytes bytes(id.begin(), id.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// STREAMINFO, SEEKTABLE, two APPLICATION blocks, PADDING, VORBIS_COMMENT, a block of code 127.
Bytes metadata_stream() {
  // The flag passed with each block marks the last one. Only the final block sets it, since the
  // decoder takes what follows a last block for audio frames. The total of 0 samples in STREAMINFO
  // means that the length is unknown.
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(4096, 2, 16, 44100, 0), false);
  // The placeholder point is part of the table on purpose: the filter test expects it back along
  // with the two real points.
  stream.seek_table({{0, 0, 4096}, {4096, 100, 4096}, kPlaceholderSeekPoint}, false);
  stream.block(2, false, application_contents("aaaa", "first"));
  stream.block(2, false, application_contents("bbbb", "second"));
  stream.block(1, false, Bytes(10, 0));
  stream.vorbis_comment("vendor", {"TITLE=x", "ARTIST=y"}, false);
  stream.block(127, true, Bytes{1, 2, 3});
  return stream.bytes();
}

// Turns the delivered blocks into short names that can be compared as a list, in delivery order.
// The name is the type code, and for APPLICATION blocks also the id, so the first of them becomes
// "2:aaaa" and the padding becomes "1".
std::vector<std::string> delivered(const test::DecodeRun& run) {
  std::vector<std::string> names;
  for (const auto& block : run.metadata) {
    std::string name = std::to_string(unsigned(block.type));
    // get_if gives null for the other block kinds, which then keep the bare type code as their
    // name.
    if (const auto* application = std::get_if<Application>(&block.data)) {
      name.push_back(':');
      name.append(application->id.begin(), application->id.end());
    }
    names.push_back(name);
  }
  return names;
}

// Runs the decoder over the metadata only, since metadata_stream() has no frames. The configure
// function has to be applied before init(), as the filter setters are refused later and the
// expectations inside it would fail.
test::DecodeRun decode_metadata_with(std::function<void(StreamDecoder&)> configure) {
  DecodeOptions options;
  options.configure = std::move(configure);
  options.drive = DecodeOptions::Drive::METADATA_ONLY;
  return decode(metadata_stream(), options);
}

TEST(MetadataFilter, DefaultDeliversStreamInfoOnlyYetKeepsTheSeekTable) {
  StreamDecoder decoder;
  const Bytes stream = metadata_stream();
  std::size_t position = 0;
  std::vector<MetadataType> types;
  install_callbacks(decoder);
  EXPECT_TRUE(decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    // At the end the byte count is left as it came in, which is harmless because bytes that come
    // with END_OF_STREAM are not used.
    if (position == stream.size()) return StreamDecoderReadStatus::END_OF_STREAM;
    // Delivers no more than the room offered and no more than what is left, then moves the
    // position on, so repeated calls walk through the stream once.
    bytes = std::min(bytes, stream.size() - position);
    std::copy_n(stream.begin() + std::ptrdiff_t(position), bytes, buffer.begin());
    position += bytes;
    return StreamDecoderReadStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([&](const StreamMetadata& block) { types.push_back(block.type); }));
  ASSERT_EQ(decoder.init(), StreamDecoderState::SEARCH_FOR_METADATA);
  ASSERT_TRUE(decoder.decode_metadata());
  EXPECT_EQ(decoder.get_state(), StreamDecoderState::SEARCH_FOR_FRAME_SYNC);
  // Without any filter call only STREAMINFO reaches the client. The other blocks are still read
  // past, or the state would not have reached the search for frames.
  EXPECT_EQ(types, std::vector<MetadataType>{MetadataType::STREAMINFO});
  // The seek table was not delivered, yet the decoder holds its own copy of the parsed block.
  // Filtering decides what the client sees and not what the decoder remembers.
  ASSERT_NE(decoder.get_seek_table(), nullptr);
  const auto& table = std::get<SeekTable>(decoder.get_seek_table()->data);
  EXPECT_EQ(table.points, (std::vector<SeekPoint>{{0, 0, 4096}, {4096, 100, 4096}, kPlaceholderSeekPoint}));
  ASSERT_NE(decoder.get_stream_info(), nullptr);
  EXPECT_EQ(std::get<StreamInfo>(decoder.get_stream_info()->data).max_blocksize, 4096u);
}

// Each case starts from the default filter, applies its calls in order and compares the whole list
// of delivered names, so a block too many fails as well as one too few.
TEST(MetadataFilter, FilterCombinations) {
  const std::array<std::uint8_t, 4> b = {'b', 'b', 'b', 'b'};
  struct Case {
    const char* name;
    std::function<void(StreamDecoder&)> configure;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"respond to all",
       [](StreamDecoder& d) { EXPECT_TRUE(d.respond_to_all()); },
       {"0", "3", "2:aaaa", "2:bbbb", "1", "4", "127"}},
      {"ignore all, respond to application b",
       [&](StreamDecoder& d) {
         // The order of the calls matters: the general rule comes first and the id is then an
         // exception to it. Only "bbbb" passes, and "aaaa" falls under the general rule.
         EXPECT_TRUE(d.ignore_all());
         EXPECT_TRUE(d.respond_to_application(b));
       },
       {"2:bbbb"}},
      {"respond to all, ignore application b",
       [&](StreamDecoder& d) {
         EXPECT_TRUE(d.respond_to_all());
         // The same kind of exception works the other way round: with all types delivered, naming
         // an id to ignore takes out just that application's block.
         EXPECT_TRUE(d.ignore_application(b));
       },
       {"0", "3", "2:aaaa", "1", "4", "127"}},
      {"respond to type after the exception empties the list",
       [&](StreamDecoder& d) {
         EXPECT_TRUE(d.ignore_all());
         EXPECT_TRUE(d.respond_to_application(b));
         // Once the whole type is chosen, the earlier entry for "bbbb" no longer sets it apart, so
         // both application blocks arrive.
         EXPECT_TRUE(d.respond_to_type(MetadataType::APPLICATION));
       },
       {"2:aaaa", "2:bbbb"}},
      {"ignore type after the exception empties the list",
       [&](StreamDecoder& d) {
         EXPECT_TRUE(d.ignore_all());
         EXPECT_TRUE(d.respond_to_application(b));
         // Here too the type call overrides the earlier id. If the entry for "bbbb" survived, that
         // block would still be delivered, but the expected list is empty.
         EXPECT_TRUE(d.ignore_type(MetadataType::APPLICATION));
       },
       {}},
      {"an exception for blocks already delivered changes nothing",
       [&](StreamDecoder& d) {
         EXPECT_TRUE(d.respond_to_type(MetadataType::APPLICATION));
         // Responding to an id whose type is already delivered must not turn it into an exception
         // that blocks it, so "bbbb" is still expected. STREAMINFO, code 0, appears because the
         // default was not cleared by ignore_all().
         EXPECT_TRUE(d.respond_to_application(b));
       },
       {"0", "2:aaaa", "2:bbbb"}},
      {"ignore all keeps the seek table back", [](StreamDecoder& d) { EXPECT_TRUE(d.ignore_all()); }, {}},
  };
  for (const auto& c : cases) {
    const auto run = decode_metadata_with(c.configure);
    EXPECT_TRUE(run.result) << c.name;
    EXPECT_EQ(delivered(run), c.expected) << c.name;
  }
}

TEST(MetadataFilter, SeventeenApplicationIdsAreAllKept) {
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(4096, 1, 16, 44100, 0), false);
  // Writes ids "AAAA" to "QQQQ", as 'A' + 16 is 'Q', each with no data after the id.
  for (char k = 0; k < 17; ++k) stream.block(2, false, application_contents(std::string(4, char('A' + k)), ""));
  // This id is not registered below. It must be dropped, so a list that lets everything through
  // would give 18 blocks and a list that loses an id fewer than 17.
  stream.block(2, true, application_contents("zzzz", ""));
  DecodeOptions options;
  options.drive = DecodeOptions::Drive::METADATA_ONLY;
  options.configure = [](StreamDecoder& d) {
    // Also turns off STREAMINFO, so the final count is made up of application blocks alone.
    EXPECT_TRUE(d.ignore_all());
    for (char k = 0; k < 17; ++k) {
      const std::array<std::uint8_t, 4> id = {std::uint8_t('A' + k), std::uint8_t('A' + k), std::uint8_t('A' + k),
                                              std::uint8_t('A' + k)};
      // ASSERT_TRUE returns only from this lambda. If an id is refused, the decode below still
      // runs and the count fails as well.
      ASSERT_TRUE(d.respond_to_application(id));
    }
  };
  const auto run = decode(stream.bytes(), options);
  EXPECT_EQ(run.metadata.size(), 17u);
}

TEST(MetadataBlocks, ContentsAreParsedAsWritten) {
  CueSheet sheet;
  const std::string catalog = "1234567890123";
  std::copy(catalog.begin(), catalog.end(), sheet.media_catalog_number.begin());
  sheet.lead_in = 88200;
  sheet.is_cd = true;
  CueSheetTrack track;
  // The sheet is marked as a CD, and its offsets are whole CD sectors: at 44100 Hz and 75 sectors
  // a second one sector is 588 samples, and the lead-out at 44100 lies 75 sectors in.
  track.offset = 588;
  track.number = 1;
  const std::string isrc = "ABCDE1234567";
  std::copy(isrc.begin(), isrc.end(), track.isrc.begin());
  track.type = 1;
  track.pre_emphasis = 1;
  track.indices = {{0, 0}, {588, 1}};
  CueSheetTrack lead_out;
  lead_out.offset = 44100;
  lead_out.number = 170;
  sheet.tracks = {track, lead_out};

  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(1152, 2, 16, 44100, 0), false);
  // The empty comment in the middle checks that a zero-length entry keeps its place and does not
  // shift the one after it.
  stream.vorbis_comment("velk vendor", {"TITLE=One", "", "ALBUM=Two"}, false);
  stream.cue_sheet(sheet, false);
  stream.block(2, false, application_contents("appl", "payload"));
  stream.block(2, false, application_contents("empt", ""));
  stream.block(1, false, Bytes(5, 0));
  stream.block(99, true, Bytes{9, 8, 7});
  DecodeOptions options;
  options.drive = DecodeOptions::Drive::METADATA_ONLY;
  options.configure = [](StreamDecoder& d) { EXPECT_TRUE(d.respond_to_all()); };
  const auto run = decode(stream.bytes(), options);
  ASSERT_TRUE(run.result);
  // STREAMINFO comes first and six blocks follow, so the blocks written here start at index 1. The
  // count is asserted because the fixed indices below would otherwise run past the end.
  ASSERT_EQ(run.metadata.size(), 7u);

  const auto& comment = std::get<VorbisComment>(run.metadata[1].data);
  EXPECT_EQ(comment.vendor_string.view(), "velk vendor");
  ASSERT_EQ(comment.comments.size(), 3u);
  EXPECT_EQ(comment.comments[0].view(), "TITLE=One");
  EXPECT_TRUE(comment.comments[1].entry.empty());
  EXPECT_EQ(comment.comments[2].view(), "ALBUM=Two");

  // Compares the sheet as a whole, so a field lost in either the writer or the parser shows up,
  // including the track indices and the lead-out without any.
  EXPECT_EQ(std::get<CueSheet>(run.metadata[2].data), sheet);

  const auto& application = std::get<Application>(run.metadata[3].data);
  EXPECT_EQ(std::string(application.data.begin(), application.data.end()), "payload");
  // The length counts the block's contents with the id: 4 bytes of "appl" and 7 of "payload" make
  // 11.
  EXPECT_EQ(run.metadata[3].length, 11u);
  EXPECT_TRUE(std::get<Application>(run.metadata[4].data).data.empty());
  EXPECT_TRUE(std::holds_alternative<Padding>(run.metadata[5].data));
  EXPECT_EQ(run.metadata[5].length, 5u);
  // A type code the decoder does not know keeps its number and its raw bytes, and does not stop
  // the metadata from being read.
  EXPECT_EQ(run.metadata[6].type, static_cast<MetadataType>(99));
  EXPECT_TRUE(run.metadata[6].is_last);
  EXPECT_EQ(std::get<UnknownBlock>(run.metadata[6].data).data, (Bytes{9, 8, 7}));
}

TEST(MetadataBlocks, ExtraBytesAreSkipped) {
  // A STREAMINFO of 40 bytes and a SEEKTABLE of 40 bytes (2 points and 4 spare bytes).
  Bytes info = StreamBuilder::stream_info_contents(test::stream_info_for(192, 1, 16, 44100, 192));
  // The regular contents are 34 bytes, so 6 more make 40. They are not zero, so reading them as
  // part of the next block header would go wrong visibly.
  info.insert(info.end(), 6, 0xEE);
  Bytes table(40, 0);
  // A seek point takes 18 bytes, big-endian: 8 for the sample number, 8 for the offset and 2 for
  // the frame's samples. Byte 17 is the low byte of the last field of point 0. Point 1 starts at
  // 18, so 18 + 7 is the low byte of its sample number.
  table[17] = 7;        // point 0 frame samples
  table[18 + 7] = 192;  // point 1 sample number
  FrameSpec frame;
  frame.samples = {test::ramp(192, 5)};
  frame.subframes = {test::verbatim_subframe()};
  StreamBuilder stream;
  stream.marker().block(0, false, info).block(3, true, table).frame(frame);
  DecodeOptions options;
  options.configure = [](StreamDecoder& d) { EXPECT_TRUE(d.respond_to_type(MetadataType::SEEKTABLE)); };
  const auto run = decode(stream.bytes(), options);
  ASSERT_TRUE(run.result);
  ASSERT_EQ(run.metadata.size(), 2u);
  EXPECT_EQ(run.metadata[0].length, 40u);
  EXPECT_EQ(std::get<StreamInfo>(run.metadata[0].data).total_samples, 192u);
  // Only whole points are taken: 40 / 18 gives 2, and the 4 bytes left over do not become a third
  // one.
  EXPECT_EQ(std::get<SeekTable>(run.metadata[1].data).points, (std::vector<SeekPoint>{{0, 0, 7}, {192, 0, 0}}));
  ASSERT_EQ(run.frames.size(), 1u);
  // The frame comes out right only if the spare bytes of both blocks were stepped over, so that
  // the search starts exactly at the frame.
  EXPECT_EQ(run.frames[0].channels[0], frame.samples[0]);
}

TEST(MetadataBlocks, VorbisCommentBytesPastItsFieldsAreSkipped) {
  StreamBuilder inner;
  inner.vorbis_comment("v", {"A=1"}, true);
  // Cuts off the 4-byte block header (flag, type and length), because block() below writes a new
  // one whose length includes the stray bytes.
  Bytes contents(inner.bytes().begin() + 4, inner.bytes().end());
  // The first two look like the start of a frame header. If they were left over, the frame search
  // would stumble on them and report an error.
  contents.insert(contents.end(), {0xFF, 0xF8, 0x00});  // stray bytes inside the block
  FrameSpec frame;
  frame.samples = {test::ramp(192, 5)};
  frame.subframes = {test::verbatim_subframe()};
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(192, 1, 16, 44100, 0), false).block(4, true, contents).frame(frame);
  // The block takes two paths, skipped as a whole or parsed field by field for the client, and
  // both must stop at the end given by its length.
  for (const bool delivered_block : {false, true}) {
    DecodeOptions options;
    if (delivered_block)
      options.configure = [](StreamDecoder& d) { EXPECT_TRUE(d.respond_to_type(MetadataType::VORBIS_COMMENT)); };
    const auto run = decode(stream.bytes(), options);
    EXPECT_TRUE(run.errors.empty()) << delivered_block;
    ASSERT_EQ(run.frames.size(), 1u) << delivered_block;
  }
}

// ---- the end of the stream ----

Bytes frames_stream(std::uint64_t total, unsigned frames, unsigned trailing_garbage) {
  // The total goes into STREAMINFO as given and is not checked against the frames written, with 0
  // for an unknown length. Each frame has 256 samples and its own start value, 0, 1000, 2000 and
  // so on.
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(256, 1, 16, 44100, total), true);
  for (unsigned f = 0; f < frames; ++f) {
    FrameSpec frame;
    frame.samples = {test::ramp(256, std::int32_t(f * 1000))};
    frame.subframes = {test::fixed_subframe(1)};
    frame.number = f;
    stream.frame(frame);
  }
  // 0x55 can't be mistaken for the start of a frame, which begins with 0xFF, so the garbage yields
  // no false frame.
  stream.raw(Bytes(trailing_garbage, 0x55));
  return stream.bytes();
}

TEST(StreamEnd, KnownTotalEndsWithoutReadingFurther) {
  const Bytes stream = frames_stream(512, 2, 1000);
  DecodeOptions options;
  // Small reads keep the byte count close to what the decoder needed; one large read would fetch
  // the garbage along with the frames.
  options.chunk = 64;
  const auto run = decode(stream, options);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM);
  EXPECT_EQ(run.frames.size(), 2u);
  EXPECT_TRUE(run.errors.empty());  // the garbage was never searched
  // Of the 1000 bytes of garbage fewer than 100 may be read, which leaves room for the tail of a
  // 64-byte chunk but not for a search.
  EXPECT_LT(run.bytes_read, stream.size() - 900);
}

TEST(StreamEnd, UnknownTotalEndsWhenTheInputDoes) {
  const auto run = decode(frames_stream(0, 3, 10));
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.state, StreamDecoderState::END_OF_STREAM);
  EXPECT_EQ(run.frames.size(), 3u);
  // The ten stray bytes are reported once as a single loss of sync, not byte by byte, and the run
  // still counts as a success.
  EXPECT_EQ(run.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::LOST_SYNC});
}

TEST(StreamEnd, DecodeNextTakesOneUnitAtATime) {
  StreamDecoder decoder;
  // With an unknown total and no garbage, the decoder learns of the end only when the reader says
  // so, which takes one more step after the last frame.
  const Bytes stream = frames_stream(0, 2, 0);
  std::size_t position = 0;
  unsigned frames = 0;
  unsigned blocks = 0;
  install_callbacks(decoder);
  EXPECT_TRUE(decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    if (position == stream.size()) return StreamDecoderReadStatus::END_OF_STREAM;
    bytes = std::min(bytes, stream.size() - position);
    std::copy_n(stream.begin() + std::ptrdiff_t(position), bytes, buffer.begin());
    position += bytes;
    return StreamDecoderReadStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame&, std::span<const std::int32_t* const>) {
    ++frames;
    return StreamDecoderWriteStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([&](const StreamMetadata&) { ++blocks; }));
  ASSERT_EQ(decoder.init(), StreamDecoderState::SEARCH_FOR_METADATA);
  // The only metadata block counts as one unit, so no frame may be written yet.
  ASSERT_TRUE(decoder.decode_next());
  EXPECT_EQ(blocks, 1u);
  EXPECT_EQ(frames, 0u);
  ASSERT_TRUE(decoder.decode_next());
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(decoder.get_samples_decoded(), 256u);
  EXPECT_EQ(decoder.get_blocksize(), 256u);
  EXPECT_EQ(decoder.get_channels(), 1u);
  EXPECT_EQ(decoder.get_bits_per_sample(), 16u);
  EXPECT_EQ(decoder.get_sample_rate(), 44100u);
  EXPECT_EQ(decoder.get_channel_assignment(), ChannelAssignment::INDEPENDENT);
  // The second frame is still buffered: the stream position lies before it.
  EXPECT_GT(decoder.get_unconsumed_byte_count(), 0u);
  ASSERT_TRUE(decoder.decode_next());
  EXPECT_EQ(frames, 2u);
  EXPECT_EQ(decoder.get_unconsumed_byte_count(), 0u);
  // A step that finds nothing but the end still returns true. A loop over decode_next() must
  // therefore look at the state to know when to stop.
  ASSERT_TRUE(decoder.decode_next());
  EXPECT_EQ(decoder.get_state(), StreamDecoderState::END_OF_STREAM);

  // reset starts over at the marker; flush keeps the stream info and the count.
  ASSERT_TRUE(decoder.flush());
  EXPECT_EQ(decoder.get_state(), StreamDecoderState::SEARCH_FOR_FRAME_SYNC);
  EXPECT_EQ(decoder.get_samples_decoded(), 512u);
  ASSERT_TRUE(decoder.reset());
  EXPECT_EQ(decoder.get_state(), StreamDecoderState::SEARCH_FOR_METADATA);
  EXPECT_EQ(decoder.get_samples_decoded(), 0u);
  EXPECT_NE(decoder.get_stream_info(), nullptr);
  // The decoder doesn't rewind the client's input. The reader holds this variable by reference, so
  // setting it to 0 makes it deliver the stream from the marker again, as the reset decoder
  // expects.
  position = 0;
  ASSERT_TRUE(decoder.decode_all());
  // Two frames from the single steps and two from the second pass.
  EXPECT_EQ(frames, 4u);
}

TEST(StreamEnd, ResumeAfterUnparseableGoesOnOverBufferedBytes) {
  FrameSpec reserved;
  reserved.samples = {test::ramp(256, 7)};
  reserved.subframes = {test::verbatim_subframe()};
  // Puts a reserved value in the frame header, which the decoder answers with UNPARSEABLE_STREAM
  // instead of searching on for another frame.
  reserved.sample_size_code = 3;
  FrameSpec good;
  good.samples = {test::ramp(256, 9)};
  good.subframes = {test::verbatim_subframe()};
  good.number = 1;
  StreamBuilder stream;
  stream.marker().stream_info(test::stream_info_for(256, 1, 16, 44100, 0), true).frame(reserved).frame(good);
  const Bytes bytes = stream.bytes();

  StreamDecoder decoder;
  std::size_t position = 0;
  unsigned frames = 0;
  install_callbacks(decoder);
  EXPECT_TRUE(decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& count) {
    if (position == bytes.size()) return StreamDecoderReadStatus::END_OF_STREAM;
    count = std::min(count, bytes.size() - position);
    std::copy_n(bytes.begin() + std::ptrdiff_t(position), count, buffer.begin());
    position += count;
    return StreamDecoderReadStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame&, std::span<const std::int32_t* const>) {
    ++frames;
    return StreamDecoderWriteStatus::CONTINUE;
  }));
  ASSERT_EQ(decoder.init(), StreamDecoderState::SEARCH_FOR_METADATA);
  // Resuming is only for a decoder that has stopped in UNPARSEABLE_STREAM; in this state it is
  // refused.
  EXPECT_FALSE(decoder.resume_after_unparseable());
  EXPECT_FALSE(decoder.decode_all());
  EXPECT_EQ(decoder.get_state(), StreamDecoderState::UNPARSEABLE_STREAM);
  // The input is not rewound here, and bytes of the good frame may already have been read, so
  // resuming must keep the buffer for decode_all() to find that frame.
  EXPECT_TRUE(decoder.resume_after_unparseable());
  EXPECT_TRUE(decoder.decode_all());
  EXPECT_EQ(frames, 1u);
}

}  // namespace
}  // namespace velk
