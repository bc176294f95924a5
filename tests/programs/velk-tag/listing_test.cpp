// The listings of blocks made here, of every kind: the text as a user reads it, and the JSON
// read back by the JSON library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tag/block_listing.h"
#include "tag/json_listing.h"
#include "velk/metadata.h"

namespace velk::tag {
namespace {

// The bytes are taken as they are, without checking for legal UTF-8 or an "=", so tests can build
// entries that a damaged file might hold.
VorbisCommentEntry entry_of(std::string_view text) {
  VorbisCommentEntry entry;
  entry.entry.assign(text.begin(), text.end());
  return entry;
}

// What a listing writes, as text.
template <typename Listing>
std::string written(Listing listing) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  EXPECT_NE(out, nullptr);
  // EXPECT_NE records the failure but does not leave the function, and ASSERT_NE cannot be used
  // where a value is returned. This return keeps the listing from writing to a null stream.
  if (out == nullptr) return {};
  listing(out);
  // open_memstream guarantees the buffer and its size only after a flush or close, so the stream
  // must be closed before they are read. The buffer then belongs to the caller and is released
  // with free.
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

std::string tags_listing(const BlockList& blocks, std::string_view prefix) {
  return written([&](std::FILE* out) { list_tags(out, blocks, prefix); });
}
std::string blocks_listing(const BlockList& blocks) {
  return written([&](std::FILE* out) { list_blocks(out, blocks); });
}
std::string json_listing(std::string_view file, const BlockList& blocks) {
  return written([&](std::FILE* out) { list_json(out, file, blocks); });
}

// Owns the blocks, while list() hands out plain pointers to them. A BlockList from here is valid
// only as long as this object keeps its blocks.
struct Blocks {
  std::vector<std::unique_ptr<StreamMetadata>> owned;
  BlockList list() const {
    BlockList blocks;
    for (const auto& block : owned) blocks.push_back(block.get());
    return blocks;
  }
};

// Builds one block of each kind in a fixed order. The tests below rely on the positions, for
// example 2 for the comments and 3 for the cue sheet, so a new block belongs at the end and
// changes the expected listings.
Blocks every_kind() {
  Blocks blocks;
  auto info = block_new(MetadataType::STREAMINFO);
  auto& stream_info = std::get<StreamInfo>(info->data);
  stream_info = StreamInfo{4096, 4096, 14, 9000, 44100, 2, 16, 123456, {}};
  // Multiplying by 17 gives bytes with two equal hex digits, 0x00, 0x11 up to 0xff, so a swapped
  // or missing byte is easy to see in the listed signature.
  for (std::uint8_t i = 0; i < 16; ++i) stream_info.md5sum[i] = static_cast<std::uint8_t>(i * 17);
  blocks.owned.push_back(std::move(info));

  auto table = block_new(MetadataType::SEEKTABLE);
  // With one real point and one placeholder, both ways of listing a point are covered. At 18 bytes
  // each they make the 36 bytes listed.
  EXPECT_TRUE(seek_table_insert_point(*table, 0, SeekPoint{4096, 5000, 4096}));
  EXPECT_TRUE(seek_table_add_placeholders(*table, 1));
  blocks.owned.push_back(std::move(table));

  auto tags = block_new(MetadataType::VORBIS_COMMENT);
  // These three cover quotes with a backslash, a line break, and an entry without a name and
  // value. They go straight into the vector, which leaves the block's length alone. The listing
  // therefore shows 40 bytes: 4 + 32 for the vendor string and 4 for the comment count.
  for (const char* text : {"ARTIST=A \"quoted\" \\ name", "NOTE=two\nlines", "NOEQUALS"}) {
    VorbisCommentEntry entry = entry_of(text);
    // An entry without "=" is no legal comment, but a file may hold one: set directly.
    std::get<VorbisComment>(tags->data).comments.push_back(entry);
  }
  blocks.owned.push_back(std::move(tags));

  auto sheet = block_new(MetadataType::CUESHEET);
  // The tracks must exist before their fields are filled in through the reference taken below.
  EXPECT_TRUE(cue_sheet_insert_blank_track(*sheet, 0));
  EXPECT_TRUE(cue_sheet_insert_blank_track(*sheet, 1));
  auto& cue = std::get<CueSheet>(sheet->data);
  cue.is_cd = true;
  cue.lead_in = 88200;
  cue.tracks[0].number = 1;
  cue.tracks[0].pre_emphasis = 1;
  std::copy_n("ABCDE1234567", 12, cue.tracks[0].isrc.begin());
  cue.tracks[1].number = 170;
  cue.tracks[1].offset = 123456;
  EXPECT_TRUE(cue_sheet_insert_index(*sheet, 0, 0, CueSheetIndex{588, 1}));
  blocks.owned.push_back(std::move(sheet));

  auto application = block_new(MetadataType::APPLICATION);
  // The four id bytes are listed both in hex, 74657374, and as text. Together with the 3 data
  // bytes they give the length of 7.
  std::get<Application>(application->data).id = {'t', 'e', 's', 't'};
  std::vector<std::uint8_t> data = {1, 2, 3};
  EXPECT_TRUE(application_set_data(*application, data, true));
  blocks.owned.push_back(std::move(application));

  auto padding = block_new(MetadataType::PADDING);
  padding->length = 10;
  blocks.owned.push_back(std::move(padding));
  // Type 9 has no name of its own, so the block carries raw bytes. Its length is set by hand and
  // has to agree with the two bytes stored.
  auto unknown = block_new(static_cast<MetadataType>(9));
  unknown->length = 2;
  std::get<UnknownBlock>(unknown->data).data = {7, 7};
  blocks.owned.push_back(std::move(unknown));
  return blocks;
}

TEST(Listing, Tags) {
  const Blocks blocks = every_kind();
  // A backslash and a line break are shown escaped, so every comment is one line.
  EXPECT_EQ(tags_listing(blocks.list(), ""), "ARTIST=A \"quoted\" \\\\ name\nNOTE=two\\nlines\nNOEQUALS\n");
  EXPECT_EQ(tags_listing(blocks.list(), "f:"), "f:ARTIST=A \"quoted\" \\\\ name\nf:NOTE=two\\nlines\nf:NOEQUALS\n");
  // Only the first VORBIS_COMMENT block.
  Blocks two = every_kind();
  // The second comment block holds a tag that must not show up, so the listing has to equal that
  // of the blocks without it.
  two.owned.push_back(block_new(MetadataType::VORBIS_COMMENT));
  VorbisCommentEntry entry = entry_of("LATER=x");
  ASSERT_TRUE(comments_append(*two.owned.back(), entry, true));
  EXPECT_EQ(tags_listing(two.list(), ""), tags_listing(blocks.list(), ""));
}

TEST(Listing, EveryBlock) {
  const Blocks blocks = every_kind();
  // The whole text is compared, so any change of wording, indentation or order in the listing has
  // to be made here too. A doubled backslash in these literals is one backslash in the output.
  EXPECT_EQ(blocks_listing(blocks.list()),
            "block 0: STREAMINFO, 34 bytes\n"
            "  block size: 4096 to 4096 samples\n"
            "  frame size: 14 to 9000 bytes\n"
            "  sample rate: 44100 Hz\n"
            "  channels: 2\n"
            "  bits per sample: 16\n"
            "  total samples: 123456\n"
            "  MD5 signature: 00112233445566778899aabbccddeeff\n"
            "block 1: SEEKTABLE, 36 bytes\n"
            "  points: 2\n"
            "  point 0: sample 4096, offset 5000, 4096 samples\n"
            "  point 1: placeholder\n"
            "block 2: VORBIS_COMMENT, 40 bytes\n"
            "  vendor: reference libVELK 1.1.2 20050205\n"
            "  comments: 3\n"
            "  comment 0: ARTIST=A \"quoted\" \\\\ name\n"
            "  comment 1: NOTE=two\\nlines\n"
            "  comment 2: NOEQUALS\n"
            "block 3: CUESHEET, 480 bytes\n"
            "  catalog number: \n"
            "  lead-in: 88200 samples\n"
            "  CD: yes\n"
            "  tracks: 2\n"
            "  track 0: number 1, offset 0 samples, audio, pre-emphasis, ISRC ABCDE1234567\n"
            "    index 0: number 1, offset 588 samples\n"
            "  track 1: number 170, offset 123456 samples, lead-out\n"
            "block 4: APPLICATION, 7 bytes\n"
            "  id: 74657374 (\"test\")\n"
            "  data: 3 bytes\n"
            "block 5: PADDING, 10 bytes\n"
            "block 6: type 9 (unknown), 2 bytes\n");
}

TEST(Listing, JsonReadsBack) {
  const Blocks blocks = every_kind();
  const std::string text = json_listing("dir/a \"b\".velk", blocks.list());
  ASSERT_EQ(text.find('\n'), text.size() - 1);  // one line
  const nlohmann::json document = nlohmann::json::parse(text);
  EXPECT_EQ(document["file"], "dir/a \"b\".velk");
  // The expected value is parsed as well, so spacing and key order do not matter. In the raw
  // string \n is a JSON escape and stands for a real line break in the value. An entry without "="
  // gets null, which keeps it apart from a tag with an empty value.
  EXPECT_EQ(document["tags"], nlohmann::json::parse(R"([{"name": "ARTIST", "value": "A \"quoted\" \\ name"},
                                     {"name": "NOTE", "value": "two\nlines"}, {"name": "NOEQUALS", "value": null}])"));
  const auto& list = document["blocks"];
  // The size is asserted first because indexing a const array past its end is undefined in this
  // JSON library.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0]["md5"], "00112233445566778899aabbccddeeff");
  EXPECT_EQ(list[0]["total_samples"], 123456);
  EXPECT_EQ(list[1]["points"], nlohmann::json::parse(R"([{"sample": 4096, "offset": 5000, "samples": 4096},
                                                         {"placeholder": true}])"));
  EXPECT_EQ(list[2]["vendor"], kVendorString);
  EXPECT_EQ(list[3]["tracks"][0]["isrc"], "ABCDE1234567");
  EXPECT_EQ(list[3]["tracks"][0]["pre_emphasis"], true);
  EXPECT_EQ(list[3]["tracks"][0]["indices"][0]["offset"], 588);
  EXPECT_EQ(list[3]["tracks"][1]["lead_out"], true);
  EXPECT_EQ(list[4]["id_text"], "test");
  EXPECT_EQ(list[4]["data_length"], 3);
  EXPECT_EQ(list[5]["type"], "PADDING");
  EXPECT_EQ(list[5]["length"], 10);
  EXPECT_EQ(list[6]["type"], "UNKNOWN");
  EXPECT_EQ(list[6]["code"], 9);
}

TEST(Listing, BytesThatAreNotUtf8) {
  Blocks blocks = every_kind();
  auto& comments = std::get<VorbisComment>(blocks.owned[2]->data);
  // 0xe9 begins a three-byte UTF-8 sequence, but the text ends there. 0xff and 0xfe can never
  // occur in UTF-8, so each of them is replaced separately.
  comments.comments.push_back(entry_of("BAD=caf\xe9"));
  comments.vendor_string = entry_of("\xff\xfe");
  // The JSON library throws on invalid UTF-8, so reading the document back already proves that the
  // bad bytes were replaced, in the file name too.
  const nlohmann::json document = nlohmann::json::parse(json_listing("\xff.velk", blocks.list()));
  EXPECT_EQ(document["tags"].back()["value"], "caf\xef\xbf\xbd");  // U+FFFD
  EXPECT_EQ(document["blocks"][2]["vendor"], "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(document["file"], "\xef\xbf\xbd.velk");
  // The text listing shows each byte that is not UTF-8 in hex.
  EXPECT_NE(tags_listing(blocks.list(), "").find("BAD=caf\\xe9\n"), std::string::npos);
  EXPECT_NE(blocks_listing(blocks.list()).find("  vendor: \\xff\\xfe\n"), std::string::npos);
}

TEST(Listing, ShapeOfAStreamsMetadata) {
  Blocks blocks = every_kind();
  // A null result means the shape is accepted; otherwise the result is non-null. An empty list, a
  // list without STREAMINFO and a list with two of them are each refused.
  EXPECT_EQ(metadata_shape_problem(blocks.list()), nullptr);
  EXPECT_NE(metadata_shape_problem({}), nullptr);
  BlockList without = blocks.list();
  without.erase(without.begin());
  EXPECT_NE(metadata_shape_problem(without), nullptr);
  BlockList twice = blocks.list();
  // The list does not own its blocks, so the same pointer can stand in it twice as a second
  // STREAMINFO.
  twice.push_back(twice.front());
  EXPECT_NE(metadata_shape_problem(twice), nullptr);
}

}  // namespace
}  // namespace velk::tag
