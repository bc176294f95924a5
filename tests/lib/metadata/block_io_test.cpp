// The metadata editor's own byte-level block reader and writer: known layouts, round trips of
// every type, damaged lengths and counts, and blocks the writer must refuse.
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "metadata/block_reader.h"
#include "metadata/block_writer.h"
#include "metadata_test_support.h"

namespace velk {
namespace {

using metadata_detail::BlockHeader;
using metadata_detail::IoStatus;
using testing::Bytes;
using testing::MemoryFile;
using testing::operator+;

// Serialises a block through the real writer into memory, so the tests can compare exact bytes.
// The status is checked with EXPECT because an ASSERT cannot be used in a function that returns a
// value; after a failure the caller still gets whatever was appended.
Bytes written(const StreamMetadata& block) {
  Bytes out;
  EXPECT_EQ(metadata_detail::write_block(testing::appender(out), block), IoStatus::OK);
  return out;
}

// Reads one block (header and contents) from the bytes.
IoStatus read_one(const Bytes& bytes, std::unique_ptr<StreamMetadata>& block) {
  MemoryFile file(bytes);
  const MetadataIoCallbacks io = file.callbacks();
  BlockHeader header;
  // The contents are read from wherever the header reader stopped, so the two calls must share one
  // file and run in this order. A failed header ends the read with its own status, and block is
  // then left as the caller passed it.
  const IoStatus status = metadata_detail::read_block_header(io, header);
  return status == IoStatus::OK ? metadata_detail::read_block_contents(io, header, block) : status;
}

TEST(BlockWriter, StreamInfoLayout) {
  // 44100 Hz, 2 channels, 16 bits, block size 1152, frame sizes 0, total 0, zero signature.
  auto block = block_new(MetadataType::STREAMINFO);
  auto& info = std::get<StreamInfo>(block->data);
  info.min_blocksize = info.max_blocksize = 1152;
  info.sample_rate = 44100;
  info.channels = 2;
  info.bits_per_sample = 16;
  // The fields after the frame sizes are packed across byte borders. The rate 44100 is 0x0AC44 in
  // 20 bits, then channels less one in 3 bits (001) and sample bits less one in 5 bits (01111).
  // That gives 0A C4 42, and an F in the high half of the next byte, whose low half starts the
  // 36-bit total.
  Bytes expected = {0x00, 0x00, 0x00, 0x22, 0x04, 0x80, 0x04, 0x80, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00};
  // 4 header bytes and 34 of contents; the 16 bytes added here are the zero signature.
  expected.resize(38, 0);
  EXPECT_EQ(written(*block), expected);

  block->is_last = true;
  info.total_samples = 0xFFFFFFFFFull;  // 36 bits
  const Bytes last = written(*block);
  // The last-block flag is the top bit of the first byte, above the 7-bit type, which is 0 for
  // STREAMINFO.
  EXPECT_EQ(last[0], 0x80);
  // Byte 17 holds the low four sample-size bits (F) and the top four bits of the total, so a full
  // 36-bit total turns F0 into FF and fills the four bytes after it.
  EXPECT_EQ(Bytes(last.begin() + 17, last.begin() + 22), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(BlockWriter, VorbisCommentAndCueSheetLayouts) {
  auto comments = testing::comments_block({"A=b"});
  EXPECT_EQ(written(*comments),
            testing::block_bytes(false, 4, testing::vorbis_comment_contents(kVendorString, {"A=b"})));

  auto cue = block_new(MetadataType::CUESHEET);
  auto& sheet = std::get<CueSheet>(cue->data);
  sheet.media_catalog_number[0] = '7';
  sheet.lead_in = 88200;
  sheet.is_cd = true;
  ASSERT_TRUE(cue_sheet_insert_blank_track(*cue, 0));
  sheet.tracks[0].number = 1;
  sheet.tracks[0].type = 1;
  sheet.tracks[0].pre_emphasis = 1;
  ASSERT_TRUE(cue_sheet_insert_index(*cue, 0, 0, {588, 1}));
  const Bytes bytes = written(*cue);
  // Header, fixed part of the cue sheet, one track and one index. The exact size is asserted first
  // because the checks below index straight into the bytes.
  ASSERT_EQ(bytes.size(), 4u + 396 + 36 + 12);
  EXPECT_EQ(bytes[4], '7');
  EXPECT_EQ(testing::Bytes(bytes.begin() + 132, bytes.begin() + 140), testing::big_endian(88200, 8));
  EXPECT_EQ(bytes[140], 0x80);     // is_cd and the reserved bits
  // The flag byte and 258 reserved bytes take up 259, so the count is at 399, the last byte of the
  // fixed part: 128 catalog + 8 lead-in + 259 + 1 = 396.
  EXPECT_EQ(bytes[140 + 259], 1);  // track count
  const std::size_t track = 4 + 396;
  EXPECT_EQ(bytes[track + 8], 1);      // number
  // Both values share the top two bits of one byte, after the 8-byte offset, the number and the
  // 12-byte ISRC (8 + 1 + 12 = 21). With 13 reserved bytes following, the index count lands at 35.
  EXPECT_EQ(bytes[track + 21], 0xC0);  // type and pre-emphasis
  EXPECT_EQ(bytes[track + 35], 1);     // index count
  // An index is an 8-byte big-endian offset, a number and 3 reserved bytes; the first 9 of its 12
  // bytes are compared.
  EXPECT_EQ(testing::Bytes(bytes.begin() + track + 36, bytes.begin() + track + 45),
            testing::big_endian(588, 8) + Bytes{1});
}

TEST(BlockReader, EveryTypeReadsBackEqual) {
  std::vector<std::unique_ptr<StreamMetadata>> blocks;
  auto info = block_new(MetadataType::STREAMINFO);
  auto& fields = std::get<StreamInfo>(info->data);
  // Values at or near the ends of their fields: 0xFFFFFF fills 24 bits and the total fills 36. The
  // 8 channels and 32 bits per sample fit 3 and 5 bits only because they are stored less one, as 7
  // and 31.
  fields = {16, 65535, 1, 0xFFFFFF, 655350, 8, 32, 0xFFFFFFFFFull, {9, 8, 7}};
  blocks.push_back(std::move(info));
  auto padding = block_new(MetadataType::PADDING);
  padding->length = 5000;
  blocks.push_back(std::move(padding));
  auto application = block_new(MetadataType::APPLICATION);
  std::get<Application>(application->data).id = {'t', 'e', 's', 't'};
  Bytes data = {1, 2, 3};
  ASSERT_TRUE(application_set_data(*application, data, true));
  blocks.push_back(std::move(application));
  blocks.push_back(block_new(MetadataType::APPLICATION));  // an id alone
  auto table = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_spaced_points(*table, 3, 3000));
  ASSERT_TRUE(seek_table_add_placeholders(*table, 1));
  // The offset needs 37 bits, so a reader or writer that cut it to 32 would be caught; 65535 is
  // the largest frame sample count the 16-bit field holds.
  ASSERT_TRUE(seek_table_set_point(*table, 1, {1000, 0x123456789Aull, 65535}));
  blocks.push_back(std::move(table));
  blocks.push_back(block_new(MetadataType::SEEKTABLE));
  blocks.push_back(testing::comments_block({"ARTIST=a", "TITLE=\xC3\xA9"}));
  auto empty_vendor = testing::comments_block({});
  VorbisCommentEntry none;
  ASSERT_TRUE(comments_set_vendor(*empty_vendor, none, true));
  blocks.push_back(std::move(empty_vendor));
  auto cue = block_new(MetadataType::CUESHEET);
  ASSERT_TRUE(cue_sheet_resize_tracks(*cue, 2));
  auto& sheet = std::get<CueSheet>(cue->data);
  // Both text fields are filled to their full stored width, 128 and 12 bytes, so nothing in the
  // stored form marks where the text ends.
  std::fill_n(sheet.media_catalog_number.begin(), 128, 'M');
  std::fill_n(sheet.tracks[0].isrc.begin(), 12, 'I');
  sheet.tracks[1].number = 170;
  // 255 is the largest index count its one byte can hold.
  ASSERT_TRUE(cue_sheet_resize_indices(*cue, 0, 255));
  blocks.push_back(std::move(cue));
  // 126 is the highest type a block may have, since 127 is refused. The data is put in directly,
  // so the length has to be set by hand to match it.
  auto unknown = block_new(static_cast<MetadataType>(126));
  std::get<UnknownBlock>(unknown->data).data = {0, 0xFF, 7};
  unknown->length = 3;
  blocks.push_back(std::move(unknown));
  blocks.push_back(block_new(static_cast<MetadataType>(6)));

  for (const auto& block : blocks) {
    SCOPED_TRACE(static_cast<unsigned>(block->type));
    ASSERT_TRUE(metadata_detail::block_writable(*block));
    const Bytes bytes = written(*block);
    // The size is checked apart from the round trip, so that a length disagreeing with the bytes
    // written shows up here and not as a puzzling read failure.
    EXPECT_EQ(bytes.size(), 4u + block->length);
    std::unique_ptr<StreamMetadata> read;
    ASSERT_EQ(read_one(bytes, read), IoStatus::OK);
    EXPECT_TRUE(block_equal(*block, *read));
  }
}

TEST(BlockReader, DamagedLengthsAndCountsAreBadMetadata) {
  using testing::big_endian;
  using testing::block_bytes;
  using testing::little_endian_32;
  using testing::text_bytes;
  const Bytes comment = little_endian_32(3) + text_bytes("A=b");
  // 395 bytes, all of the fixed part except the track count, so that each case can append a count
  // of its own. In the same way track_head is 35 bytes and stops just before the index count.
  const Bytes sheet_head = Bytes(128, '0') + big_endian(0, 8) + Bytes(259, 0);
  const Bytes track_head = big_endian(0, 8) + Bytes{1} + Bytes(12, 0) + Bytes(14, 0);
  // Each case breaks one rule. 19 bytes is one 18-byte seek point and a stray byte; an index count
  // of 3 is followed by 24 bytes, room for two indices of 12; the past-the-end cases declare a
  // length of 11 over 10 bytes.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"STREAMINFO shorter than 34", block_bytes(true, 0, Bytes(33))},
      {"STREAMINFO longer than 34", block_bytes(true, 0, Bytes(35))},
      {"APPLICATION shorter than its id", block_bytes(true, 2, Bytes{'a', 'b', 'c'})},
      {"SEEKTABLE not a whole number of points", block_bytes(true, 3, Bytes(19))},
      {"vendor length past the block",
       block_bytes(true, 4, little_endian_32(9) + text_bytes("vendor") + little_endian_32(0))},
      {"vendor length of 2^32 - 1", block_bytes(true, 4, little_endian_32(0xFFFFFFFF) + little_endian_32(0))},
      {"no comment count", block_bytes(true, 4, little_endian_32(0))},
      {"comment count past the block", block_bytes(true, 4, little_endian_32(0) + little_endian_32(2) + comment)},
      {"comment count of 2^32 - 1", block_bytes(true, 4, little_endian_32(0) + little_endian_32(0xFFFFFFFF) + comment)},
      {"comment length past the block",
       block_bytes(true, 4, little_endian_32(0) + little_endian_32(1) + little_endian_32(4) + text_bytes("A=b"))},
      {"comment length of 2^32 - 1",
       block_bytes(true, 4, little_endian_32(0) + little_endian_32(1) + little_endian_32(0xFFFFFFFF))},
      {"bytes after the last comment",
       block_bytes(true, 4, little_endian_32(0) + little_endian_32(1) + comment + Bytes{0})},
      {"cue sheet cut in its header", block_bytes(true, 5, Bytes(395))},
      {"track count past the block", block_bytes(true, 5, sheet_head + Bytes{2} + track_head + Bytes{0})},
      {"index count past the block",
       block_bytes(true, 5, sheet_head + Bytes{1} + track_head + Bytes{3} + Bytes(24, 0))},
      {"bytes after the last track", block_bytes(true, 5, sheet_head + Bytes{1} + track_head + Bytes{0} + Bytes(1))},
      {"type 127", block_bytes(true, 127, Bytes{})},
      {"contents past the end of the file", block_bytes(true, 6, Bytes(10), 11)},
      {"PADDING past the end of the file", block_bytes(true, 1, Bytes(10), 11)},
      {"header cut short", Bytes{0x84, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<StreamMetadata> block;
    EXPECT_EQ(read_one(c.bytes, block), IoStatus::BAD_METADATA);
  }
}

// The block itself is well formed, so the failure comes from the callbacks alone. It must stay
// distinct from BAD_METADATA, the answer for a file that simply ends too early.
TEST(BlockReader, ReadErrorsAreReadErrors) {
  MemoryFile file(testing::block_bytes(true, 4, testing::vorbis_comment_contents("v", {"A=b"})));
  file.fail_reads_after(10);
  const MetadataIoCallbacks io = file.callbacks();
  BlockHeader header;
  ASSERT_EQ(metadata_detail::read_block_header(io, header), IoStatus::OK);
  std::unique_ptr<StreamMetadata> block;
  EXPECT_EQ(metadata_detail::read_block_contents(io, header, block), IoStatus::READ_ERROR);
}

TEST(BlockReader, StreamStart) {
  using testing::Bytes;
  // Returns the status and, through offset, where the search left the file. The position matters
  // only on success, when it must be just past the marker, at the first block header.
  const auto first = [](const Bytes& bytes, std::int64_t& offset) {
    MemoryFile file(bytes);
    const MetadataIoCallbacks io = file.callbacks();
    const IoStatus status = metadata_detail::find_first_block(io);
    offset = io.tell();
    return status;
  };
  std::int64_t offset = 0;
  EXPECT_EQ(first(testing::text_bytes("vElK") + Bytes(4), offset), IoStatus::OK);
  EXPECT_EQ(offset, 4);
  // An ID3v2 tag of 300 bytes: the size is 7 bits a byte, so 0x02 0x2C.
  const Bytes tag = testing::text_bytes("ID3") + Bytes{4, 0, 0, 0, 0, 2, 0x2C} + Bytes(300, 'x');
  // The tag size is 2 * 128 + 0x2C = 300 and leaves out the tag's own 10-byte header, so both are
  // skipped before the 4-byte marker.
  EXPECT_EQ(first(tag + testing::text_bytes("vElK"), offset), IoStatus::OK);
  EXPECT_EQ(offset, 10 + 300 + 4);
  // A size byte with its top bit set is not a valid 7-bit value. This counts as a read error,
  // unlike a missing marker.
  EXPECT_EQ(first(testing::text_bytes("ID3") + Bytes{4, 0, 0, 0, 0x80, 0, 0}, offset), IoStatus::READ_ERROR);
  EXPECT_EQ(first(tag + testing::text_bytes("vELK"), offset), IoStatus::NOT_A_VELK_FILE);
  // Running out of bytes where the marker should be, here and in the short and empty files below,
  // means it is not such a stream; it is not a read error.
  EXPECT_EQ(first(tag, offset), IoStatus::NOT_A_VELK_FILE);
  EXPECT_EQ(first(testing::text_bytes("RIFF...."), offset), IoStatus::NOT_A_VELK_FILE);
  EXPECT_EQ(first(testing::text_bytes("vEl"), offset), IoStatus::NOT_A_VELK_FILE);
  EXPECT_EQ(first(Bytes{}, offset), IoStatus::NOT_A_VELK_FILE);
}

TEST(BlockWriter, RefusesBlocksThatWouldSaySomethingElse) {
  struct Case {
    const char* what;
    // Applied to a fresh block of the given type, so each case starts from block_new's defaults
    // and differs only by its own change.
    std::function<void(StreamMetadata&)> damage;
    MetadataType type;
  };
  const Case cases[] = {
      {"length above the contents", [](StreamMetadata& b) { b.length += 1; }, MetadataType::VORBIS_COMMENT},
      {"STREAMINFO length not 34", [](StreamMetadata& b) { b.length = 35; }, MetadataType::STREAMINFO},
      {"STREAMINFO without channels", [](StreamMetadata& b) { std::get<StreamInfo>(b.data).bits_per_sample = 16; },
       MetadataType::STREAMINFO},
      {"sample rate past 20 bits",
       [](StreamMetadata& b) { std::get<StreamInfo>(b.data) = {0, 0, 0, 0, 1u << 20, 2, 16, 0, {}}; },
       MetadataType::STREAMINFO},
      {"total samples past 36 bits",
       [](StreamMetadata& b) { std::get<StreamInfo>(b.data) = {0, 0, 0, 0, 44100, 2, 16, 1ull << 36, {}}; },
       MetadataType::STREAMINFO},
      {"PADDING past the 24-bit length", [](StreamMetadata& b) { b.length = kMaxMetadataLength + 1; },
       MetadataType::PADDING},
      {"frame samples past 16 bits",
       [](StreamMetadata& b) {
         // The insert itself must succeed: the editing call accepts 65536, and it is the writer
         // that has to refuse what 16 bits cannot hold.
         ASSERT_TRUE(seek_table_insert_point(b, 0, {0, 0, 65536}));
       },
       MetadataType::SEEKTABLE},
      {"contents of another type", [](StreamMetadata& b) { b.data = Padding{}; }, MetadataType::APPLICATION},
      {"type 127", [](StreamMetadata& b) { b.type = static_cast<MetadataType>(127); }, MetadataType::PADDING},
      {"unknown data shorter than the length", [](StreamMetadata& b) { b.length = 2; }, static_cast<MetadataType>(9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = block_new(c.type);
    ASSERT_NE(block, nullptr);
    c.damage(*block);
    EXPECT_FALSE(metadata_detail::block_writable(*block));
    Bytes out;
    EXPECT_EQ(metadata_detail::write_block(testing::appender(out), *block), IoStatus::ILLEGAL_INPUT);
    // The refusal has to come before the first byte goes out, or a rejected block would leave a
    // partial one in the output.
    EXPECT_TRUE(out.empty());
  }
  // 256 tracks do not fit the 8-bit count, whatever the length says.
  auto cue = block_new(MetadataType::CUESHEET);
  // The tracks are resized directly, so the length is set by hand to agree with them, at 36 bytes
  // for a track without indices. That leaves the count as the only reason to refuse: 256 in one
  // byte would be stored as 0.
  std::get<CueSheet>(cue->data).tracks.resize(256);
  cue->length = 396 + 36 * 256;
  EXPECT_FALSE(metadata_detail::block_writable(*cue));
  std::get<CueSheet>(cue->data).tracks.resize(255);
  cue->length = 396 + 36 * 255;
  // One track fewer, with the length again matching, is accepted, which pins the limit at exactly
  // 255.
  EXPECT_TRUE(metadata_detail::block_writable(*cue));
}

}  // namespace
}  // namespace velk
