// The OggSeekableStreamEncoder: its states, the header page rewrite at finish (the first
// packet's STREAMINFO completed, the seek table filled with page offsets and sorted, both pages
// with right checksums and nothing else changed), a seek table too large for one page written
// as placeholders, seek points spread over a stream of unknown length, and every failure of the
// rewrite reported as a failure of finish.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "transports/ogg_layer_support.h"
#include "velk/metadata.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::md5_of;
using stream_encoder_test::preset;
using test::SignalKind;

// Long enough for several audio pages. With 1152 samples to a frame it gives 17 full frames and a
// short last one: 17 * 1152 = 19584, which leaves 416.
constexpr std::size_t kSamples = 20000;

// The block size is fixed here because expected values below are multiples of it: a seek target T
// lies in the frame starting at T / 1152 * 1152, in whole numbers. Changing it means working out
// those values again.
EncoderConfig stereo_config() {
  EncoderConfig config = for_format(preset(5), 2, 16);
  config.blocksize = 1152;
  return config;
}

// Builds a template of target samples in the order given, followed by empty places. Nothing is
// sorted here, which lets a test pass a table in the wrong order. The caller owns the block; the
// arrays of raw pointers made from it only borrow it, so the table has to outlive the encoding.
std::unique_ptr<StreamMetadata> seek_table_of(std::initializer_list<std::uint64_t> targets,
                                              std::uint32_t placeholders) {
  auto table = block_new(MetadataType::SEEKTABLE);
  for (const std::uint64_t target : targets) EXPECT_TRUE(seek_table_add_point(*table, target));
  EXPECT_TRUE(seek_table_add_placeholders(*table, placeholders));
  return table;
}

// The index of the page starting at `offset`; none when no page starts there.
std::optional<std::size_t> page_at(const std::vector<Page>& pages, std::uint64_t offset) {
  for (std::size_t p = 0; p < pages.size(); ++p)
    if (pages[p].offset == offset) return p;
  // An empty optional compares unequal to every index, so an offset pointing into the middle of a
  // page fails the EXPECT_EQ checks that use this result.
  return std::nullopt;
}

TEST(OggSeekableStreamEncoder, StateNames) {
  EXPECT_EQ(OggSeekableStreamEncoderStateString.size(), 12u);
  EXPECT_STREQ(name_of(OggSeekableStreamEncoderStateString, OggSeekableStreamEncoderState::OK),
               "OggVELK__SEEKABLE_STREAM_ENCODER_OK");
  // The casts pin the numeric values as well as the names. A state inserted earlier in the
  // enumeration would move these two and fail here; with 12 names, 11 is the last index.
  EXPECT_STREQ(name_of(OggSeekableStreamEncoderStateString, static_cast<OggSeekableStreamEncoderState>(6)),
               "OggVELK__SEEKABLE_STREAM_ENCODER_SEEK_ERROR");
  EXPECT_STREQ(name_of(OggSeekableStreamEncoderStateString, static_cast<OggSeekableStreamEncoderState>(11)),
               "OggVELK__SEEKABLE_STREAM_ENCODER_UNINITIALIZED");
  EXPECT_STREQ(name_of(OggSeekableStreamEncoderReadStatusString, OggSeekableStreamEncoderReadStatus::ABORT),
               "OggVELK__SEEKABLE_STREAM_ENCODER_READ_STATUS_ABORT");
}

// One encoder goes through several rounds of init and finish. Each finish drops the callbacks and
// puts the settings back, also after a failed init, so every later round has to attach the output
// and set its values again.
TEST(OggSeekableStreamEncoder, InitChecksAndSettingsRestoredByFinish) {
  OggSeekableStreamEncoder encoder;
  EXPECT_EQ(encoder.get_state(), OggSeekableStreamEncoderState::UNINITIALIZED);
  // Every one of the four callbacks is needed.
  EXPECT_TRUE(encoder.set_seek_callback([](std::uint64_t) { return SeekableStreamEncoderSeekStatus::OK; }));
  EXPECT_TRUE(encoder.set_tell_callback([](std::uint64_t&) { return SeekableStreamEncoderTellStatus::OK; }));
  EXPECT_TRUE(encoder.set_write_callback(
      [](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) { return StreamEncoderWriteStatus::OK; }));
  EXPECT_EQ(encoder.init(), OggSeekableStreamEncoderState::INVALID_CALLBACK);
  // The three callbacks set above leave the read callback as the only one that can be named.
  EXPECT_STREQ(encoder.get_missing_callback(), "read callback");
  EXPECT_FALSE(encoder.finish());
  // The state that made finish fail stays readable through the finish state, after finish has
  // reset the encoder itself.
  EXPECT_STREQ(encoder.get_finish_state_string(), "OggVELK__SEEKABLE_STREAM_ENCODER_INVALID_CALLBACK");

  // A template whose points are out of order is refused before anything is written.
  MemoryOutput output;
  // 5000 before 100 breaks the ascending order a template must have. The table is refused at init,
  // not sorted for the caller.
  auto table = seek_table_of({5000, 100}, 0);
  StreamMetadata* blocks[] = {table.get()};
  EXPECT_TRUE(encoder.set_metadata(blocks));
  output.attach(encoder);
  EXPECT_EQ(encoder.init(), OggSeekableStreamEncoderState::INVALID_SEEKTABLE);
  EXPECT_TRUE(output.bytes.empty());
  EXPECT_FALSE(encoder.finish());

  // A setting the stream encoder refuses is named by its state; a good init refuses setters.
  output.attach(encoder);
  EXPECT_TRUE(encoder.set_serial_number(77));
  EXPECT_TRUE(encoder.set_bits_per_sample(33));
  EXPECT_EQ(encoder.init(), OggSeekableStreamEncoderState::VELK_STREAM_ENCODER_ERROR);
  // The outer state only says that the inner stream encoder refused. The state string passes on
  // the inner encoder's own name, which tells which setting was wrong.
  EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_INVALID_BITS_PER_SAMPLE");
  EXPECT_FALSE(encoder.finish());
  // Both values set before the failed init are back at their defaults, 0 and 16, so a refused
  // setting cannot leak into the next stream.
  EXPECT_EQ(encoder.get_serial_number(), 0);
  EXPECT_EQ(encoder.get_bits_per_sample(), 16u);

  output = MemoryOutput{};
  output.attach(encoder);
  ASSERT_EQ(encoder.init(), OggSeekableStreamEncoderState::OK);
  EXPECT_FALSE(encoder.set_serial_number(3));
  EXPECT_FALSE(encoder.set_blocksize(576));
  EXPECT_EQ(encoder.init(), OggSeekableStreamEncoderState::ALREADY_INITIALIZED);
  // After the refused second init, finish is expected to report failure, even though the first
  // init succeeded.
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.init(), OggSeekableStreamEncoderState::INVALID_CALLBACK);  // the callbacks went with finish
  EXPECT_FALSE(encoder.finish());
}

TEST(OggSeekableStreamEncoder, TellFailingAfterTheHeadersFailsInit) {
  // The marker, STREAMINFO and the comment are told once each; the fourth tell is the audio's.
  const Channels signal = make_signal(SignalKind::music, 2, 16, 100);
  SeekableOptions options;
  // Tells are counted from 1. The count depends on no further metadata being passed: each extra
  // header block would push the audio's tell back.
  options.prepare = [](MemoryOutput& o) { o.fail_tell = 4; };
  const SeekableEncoding e = seekable_encode(signal, stereo_config(), options);
  EXPECT_EQ(e.init_state, OggSeekableStreamEncoderState::TELL_ERROR);
  EXPECT_FALSE(e.finished);
  // The failed init is still followed by a finish, and its finish state must keep the tell error.
  EXPECT_EQ(e.finish_state_string, "OggVELK__SEEKABLE_STREAM_ENCODER_TELL_ERROR");
}

TEST(OggSeekableStreamEncoder, AWriteTheClientRefusesIsAWriteError) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, kSamples);
  // The first page's header goes out in the first write.
  SeekableOptions options;
  options.prepare = [](MemoryOutput& o) { o.fail_write = 1; };
  const SeekableEncoding at_init = seekable_encode(signal, stereo_config(), options);
  EXPECT_EQ(at_init.init_state, OggSeekableStreamEncoderState::WRITE_ERROR);
  // The ninth write has to fall after the header pages, since init must succeed for this half of
  // the test. More header blocks would need a larger number here.
  options.prepare = [](MemoryOutput& o) { o.fail_write = 9; };
  const SeekableEncoding later = seekable_encode(signal, stereo_config(), options);
  ASSERT_EQ(later.init_state, OggSeekableStreamEncoderState::OK);
  EXPECT_FALSE(later.finished);
  EXPECT_EQ(later.finish_state_string, "OggVELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR");
}

TEST(OggSeekableStreamEncoder, FinishRewritesTheHeaderPagesInPlace) {
  auto padding = block_new(MetadataType::PADDING);
  padding->length = 100;
  // Four targets lie inside the 20000 samples, 1000000 lies past the end, and one place is empty.
  // The finished table must therefore hold four real points and two placeholders.
  auto table = seek_table_of({0, 5000, 10000, 15000, 1000000}, 1);
  auto comment = block_new(MetadataType::VORBIS_COMMENT);
  // The comment is passed last on purpose: the encoder has to move it to the front and keep
  // padding and table in their order, which the packet checks below rely on.
  StreamMetadata* blocks[] = {padding.get(), table.get(), comment.get()};
  const Channels signal = make_signal(SignalKind::music, 2, 16, kSamples);
  EncoderConfig config = stereo_config();
  // Being wrong, the estimate makes the total checked below pass only when finish has replaced it
  // with the count of samples really encoded.
  config.total_samples_estimate = 99999;  // wrong, as from a WAVE that ends early
  SeekableOptions options;
  options.serial_number = 321;
  options.metadata = blocks;
  const SeekableEncoding e = seekable_encode(signal, config, options);
  ASSERT_EQ(e.init_state, OggSeekableStreamEncoderState::OK);
  EXPECT_TRUE(e.encoded);
  ASSERT_TRUE(e.finished) << e.finish_state_string;
  EXPECT_EQ(e.finish_state, OggSeekableStreamEncoderState::OK);

  const Bytes& stream = e.output.bytes;
  const auto pages = parse_pages(stream);
  ASSERT_TRUE(pages.has_value());
  for (const Page& page : *pages) {
    EXPECT_TRUE(page.checksum_ok) << "page at " << page.offset;
    EXPECT_EQ(page.serial_number, 321u);
  }
  EXPECT_NE(pages->back().flags & kLastPage, 0);
  EXPECT_EQ(pages->back().granule_position, static_cast<std::int64_t>(kSamples));
  const std::vector<Packet> packets = packets_of(*pages);
  ASSERT_GE(packets.size(), 5u);

  // Comment first, then the rest in order; three header packets announced.
  EXPECT_EQ(packets[0].bytes[8], 3);
  // The mask drops the top bit of the block header, the flag for the last metadata block, and
  // leaves the type: 4 is the comment, 1 padding, 3 the seek table.
  EXPECT_EQ(packets[1].bytes[0] & 0x7F, 4);
  EXPECT_EQ(packets[2].bytes[0] & 0x7F, 1);
  EXPECT_EQ(packets[3].bytes[0] & 0x7F, 3);
  EXPECT_EQ(e.streaminfo_offset, 0u);
  EXPECT_EQ(page_at(*pages, e.seektable_offset), packets[3].first_page);
  EXPECT_EQ(page_at(*pages, e.audio_offset), packets[4].first_page);

  // The first packet's STREAMINFO holds what only the end knew.
  const OggDecoding decoded = ogg_decode(stream);
  ASSERT_TRUE(decoded.ok) << decoded.state_string;
  ASSERT_TRUE(decoded.info.has_value());
  EXPECT_EQ(decoded.info->total_samples, kSamples);
  EXPECT_EQ(decoded.info->md5sum, md5_of(signal, 16));
  // Packets from index 4 on hold one audio frame each, so the smallest and largest packet sizes
  // must equal the frame sizes that finish wrote into STREAMINFO.
  std::uint32_t smallest = UINT32_MAX, largest = 0;
  for (std::size_t i = 4; i < packets.size(); ++i) {
    smallest = std::min(smallest, static_cast<std::uint32_t>(packets[i].bytes.size()));
    largest = std::max(largest, static_cast<std::uint32_t>(packets[i].bytes.size()));
  }
  EXPECT_EQ(decoded.info->min_framesize, smallest);
  EXPECT_EQ(decoded.info->max_framesize, largest);
  EXPECT_EQ(decoded.info->bits_per_sample, 16u);
  EXPECT_TRUE(decoded.samples == signal);

  // Each filled point names the frame holding its target and a page at or before the one its
  // packet begins on; the target past the end became a placeholder and sorted last.
  const auto points = seek_points_in(packets);
  ASSERT_TRUE(points.has_value());
  ASSERT_EQ(points->size(), 6u);
  // Frame starts for the targets 0, 5000, 10000 and 15000. For example 5000 / 1152 is 4, and 4 *
  // 1152 = 4608; 15000 / 1152 is 13, which gives 14976.
  const std::uint64_t expected_first[] = {0, 4608, 9216, 14976};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    const SeekPoint& point = (*points)[i];
    EXPECT_EQ(point.sample_number, expected_first[i]);
    EXPECT_EQ(point.frame_samples, 1152u);
    // Point offsets count from the start of the audio, not of the stream, so the audio offset is
    // added before looking up the page.
    const auto page = page_at(*pages, e.audio_offset + point.stream_offset);
    ASSERT_TRUE(page.has_value()) << "no page starts at the point's offset";
    // Four header packets come before the audio. The point at 4608 is frame 4 and so packet 8. A
    // page at or before that packet's first one is enough, because a reader starting there still
    // meets the frame.
    const std::size_t frame_packet = 4 + static_cast<std::size_t>(point.sample_number / 1152);
    EXPECT_LE(*page, packets[frame_packet].first_page);
  }
  EXPECT_EQ((*points)[4], kPlaceholderSeekPoint);
  EXPECT_EQ((*points)[5], kPlaceholderSeekPoint);

  // Only the two header pages changed; the rest is as written, the last pages added.
  const Bytes& before = e.bytes_before_finish;
  // Keeps the index into the finished stream below in range.
  ASSERT_LE(before.size(), stream.size());
  const std::size_t first_end = (*pages)[1].offset;
  // The table may take up more than one page, so its range ends where the page after its last one
  // starts. That page exists because audio follows the table.
  const std::size_t table_begin = e.seektable_offset, table_end = (*pages)[packets[3].last_page + 1].offset;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i < first_end || (i >= table_begin && i < table_end)) continue;
    ASSERT_EQ(before[i], stream[i]) << "byte " << i << " changed";
  }
}

TEST(OggSeekableStreamEncoder, ASeekTableTooLargeForOnePageIsWrittenAsPlaceholders) {
  // A packet of 4 + 18 n bytes fits one page up to n = 3612.
  const Channels signal = make_signal(SignalKind::music, 1, 16, 4000);
  // A page holds at most 255 segments of 255 bytes, 65025 in all. 3612 points take 4 + 18 * 3612 =
  // 65020 bytes and fit; 3613 take 65038 and spill onto a second page.
  for (const std::uint32_t count : {3612u, 3613u}) {
    SCOPED_TRACE(std::to_string(count) + " points");
    auto table = block_new(MetadataType::SEEKTABLE);
    std::vector<std::uint64_t> targets(count);
    for (std::uint32_t i = 0; i < count; ++i) targets[i] = i;
    ASSERT_TRUE(seek_table_add_points(*table, targets));
    StreamMetadata* blocks[] = {table.get()};
    EncoderConfig config = for_format(preset(3), 1, 16);
    config.blocksize = 1152;
    SeekableOptions options;
    options.metadata = blocks;
    const SeekableEncoding e = seekable_encode(signal, config, options);
    ASSERT_TRUE(e.finished) << e.finish_state_string;
    const auto pages = parse_pages(e.output.bytes);
    ASSERT_TRUE(pages.has_value());
    const std::vector<Packet> packets = packets_of(*pages);
    const auto points = seek_points_in(packets);
    ASSERT_TRUE(points.has_value());
    // The number of points stays the same in both cases: unused entries become placeholders and
    // the packet keeps its size, so a rewrite in place moves nothing behind it.
    ASSERT_EQ(points->size(), count);
    const bool one_page = count == 3612;
    // Only the table is passed, yet it is the third packet, since a comment packet comes before it
    // in any case.
    const Packet& table_packet = packets[2];
    EXPECT_EQ(table_packet.first_page == table_packet.last_page, one_page);
    std::size_t real = 0;
    for (const SeekPoint& point : *points) real += point.sample_number != kSeekPointPlaceholder ? 1 : 0;
    // Targets 0 to 3611 lie in frames 0 to 3: four distinct points, the repeats placeholders.
    EXPECT_EQ(real, one_page ? 4u : 0u);
    const OggDecoding decoded = ogg_decode(e.output.bytes);
    EXPECT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.samples == signal);
  }
}

TEST(OggSeekableStreamEncoder, PointsAreSpreadOverAStreamOfUnknownLength) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, kSamples);
  for (const bool known_total : {false, true}) {
    SCOPED_TRACE(known_total ? "known total" : "unknown total");
    // Eight placeholders reserve the room in the header. The points can only replace entries
    // already written, because their positions are known once the audio is encoded.
    auto table = seek_table_of({}, 8);
    StreamMetadata* blocks[] = {table.get()};
    EncoderConfig config = stereo_config();
    // An estimate of 0 stands for an unknown total. Spreading applies only then; with a known
    // total the template is left as given and stays all placeholders.
    config.total_samples_estimate = known_total ? kSamples : 0;
    SeekableOptions options;
    options.metadata = blocks;
    options.spread_spacing = 4410;
    options.spread_room = 8;
    const SeekableEncoding e = seekable_encode(signal, config, options);
    ASSERT_TRUE(e.finished) << e.finish_state_string;
    const auto points = seek_points_in(packets_of(parse_pages(e.output.bytes).value()));
    ASSERT_TRUE(points.has_value());
    ASSERT_EQ(points->size(), 8u);
    // The frames holding 0, 4410, 8820, 13230 and 17640.
    const std::uint64_t expected[] = {0, 3456, 8064, 12672, 17280};
    for (std::size_t i = 0; i < points->size(); ++i) {
      const std::uint64_t want = !known_total && i < 5 ? expected[i] : kSeekPointPlaceholder;
      EXPECT_EQ((*points)[i].sample_number, want) << "point " << i;
    }
  }
}

// Each case breaks the output after the audio is encoded and just before finish. Encoding has
// therefore succeeded, and only finish can report the failure.
TEST(OggSeekableStreamEncoder, EveryFailureOfTheRewriteFailsFinish) {
  struct Case {
    std::string name;
    std::function<void(MemoryOutput&)> before_finish;
    std::string state;
  };
  const auto flip_in_page = [](std::size_t page_index) {
    // The index is captured by value, as the returned function outlives this call. Pages are
    // parsed when it runs, because their offsets are not known before. Flipping a bit in the
    // page's last byte leaves the header readable, so only the checksum gives it away.
    return [page_index](MemoryOutput& o) {
      const auto pages = parse_pages(o.bytes).value();
      o.bytes[pages[page_index].offset + pages[page_index].raw.size() - 1] ^= 0x01;
    };
  };
  // Failures are set relative to the calls already made, so they hit the rewrite whatever the
  // encoding needed. Two seeks come before the one to the table, hence the third. Writes are
  // refused only after a seek, since finish still has to append the last audio pages first.
  const Case cases[] = {
      {"read aborts", [](MemoryOutput& o) { o.fail_read = o.reads + 1; },
       "OggVELK__SEEKABLE_STREAM_ENCODER_READ_ERROR"},
      {"seek fails", [](MemoryOutput& o) { o.fail_seek = o.seeks + 1; }, "OggVELK__SEEKABLE_STREAM_ENCODER_SEEK_ERROR"},
      {"seek to the table fails", [](MemoryOutput& o) { o.fail_seek = o.seeks + 3; },
       "OggVELK__SEEKABLE_STREAM_ENCODER_SEEK_ERROR"},
      {"rewritten page refused", [](MemoryOutput& o) { o.refuse_writes_after_seek = true; },
       "OggVELK__SEEKABLE_STREAM_ENCODER_WRITE_ERROR"},
      {"first page damaged", flip_in_page(0), "OggVELK__SEEKABLE_STREAM_ENCODER_OGG_ERROR"},
      {"table page damaged", flip_in_page(2), "OggVELK__SEEKABLE_STREAM_ENCODER_OGG_ERROR"},
      {"output cut", [](MemoryOutput& o) { o.bytes.resize(40); }, "OggVELK__SEEKABLE_STREAM_ENCODER_OGG_ERROR"},
      {"the first page is not what was written",
       [](MemoryOutput& o) {
         // A page of one empty packet in its place, checksum and all.
         const Bytes page = make_page({Bytes(51, 0)}, kFirstPage, 0, 0, 0);
         // The replacement has 27 + 1 + 51 = 79 bytes: page header, one segment length and the
         // packet. Its checksum is right, so only a look at the packet's contents can refuse it.
         std::copy(page.begin(), page.end(), o.bytes.begin());
       },
       "OggVELK__SEEKABLE_STREAM_ENCODER_OGG_ERROR"},
  };
  const Channels signal = make_signal(SignalKind::music, 2, 16, kSamples);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = seek_table_of({0, 10000}, 0);
    StreamMetadata* blocks[] = {table.get()};
    SeekableOptions options;
    options.metadata = blocks;
    options.before_finish = c.before_finish;
    const SeekableEncoding e = seekable_encode(signal, stereo_config(), options);
    ASSERT_EQ(e.init_state, OggSeekableStreamEncoderState::OK);
    EXPECT_TRUE(e.encoded);
    EXPECT_FALSE(e.finished);
    EXPECT_EQ(e.finish_state_string, c.state);
  }
}

TEST(OggSeekableStreamEncoder, AStreamWithoutAudioIsCompletedToo) {
  // Two channels with no samples: the headers are written and finish still has to rewrite them,
  // with no frame ever encoded.
  const SeekableEncoding e = seekable_encode(Channels(2), stereo_config());
  ASSERT_TRUE(e.finished) << e.finish_state_string;
  const OggDecoding decoded = ogg_decode(e.output.bytes);
  EXPECT_TRUE(decoded.ok);
  ASSERT_TRUE(decoded.info.has_value());
  EXPECT_EQ(decoded.info->total_samples, 0u);
  EXPECT_EQ(decoded.frames, 0u);
  // With no audio packet to carry it, the end of the stream must still be marked on the last page.
  EXPECT_NE(parse_pages(e.output.bytes).value().back().flags & kLastPage, 0);
}

}  // namespace
}  // namespace velk::ogg_test
