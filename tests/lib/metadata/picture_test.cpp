// PICTURE blocks: the object and its setters, the format's checks, and the byte layout as the
// metadata chain and the stream decoder read it and the chain writes it, checked against bytes
// laid out here by hand.
#include <gtest/gtest.h>

#include <string>

#include "chain_test_support.h"
#include "velk/memory_decoder.h"
#include "velk/metadata.h"
#include "velk/metadata_chain.h"

namespace velk {
namespace {

using testing::big_endian;
using testing::Bytes;
using testing::MemoryFile;
using testing::operator+;
using testing::text_bytes;

// Type, MIME type, description, width, height, depth, colours and data, big-endian.
Bytes picture_contents(std::uint32_t type, std::string_view mime, std::string_view description, const Bytes& data,
                       std::uint32_t width = 600, std::uint32_t height = 400) {
  // Eight four-byte fields make 32 bytes whatever the strings and the data hold; each of those
  // three adds its own length. Depth is fixed at 24 and colours at 0.
  return big_endian(type, 4) + big_endian(mime.size(), 4) + text_bytes(mime) + big_endian(description.size(), 4) +
         text_bytes(description) + big_endian(width, 4) + big_endian(height, 4) + big_endian(24, 4) + big_endian(0, 4) +
         big_endian(data.size(), 4) + data;
}

// The picture is the block right after STREAMINFO, so one step of the iterator reaches it.
Bytes stream_with(const Bytes& picture) {
  return testing::stream_of(
      {testing::block_bytes(false, 0, testing::stream_info_contents()), testing::block_bytes(true, 6, picture)},
      testing::audio_bytes(100));
}

TEST(Picture, SettersKeepTheLengthAndRefuseWhatCannotBeStored) {
  auto block = block_new(MetadataType::PICTURE);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->length, 32u);
  ASSERT_TRUE(picture_set_mime_type(*block, "image/jpeg"));
  ASSERT_TRUE(picture_set_description(*block, "Cover \xF0\x9F\x8E\xB5"));
  const Bytes data = {0xFF, 0xD8, 0xFF, 0xD9};
  ASSERT_TRUE(picture_set_data(*block, data));
  // The 32 fixed bytes, 10 for "image/jpeg", 10 for the description (six ASCII characters and one
  // character of four UTF-8 bytes) and 4 of data. Lengths count bytes, not characters.
  EXPECT_EQ(block->length, 32u + 10 + 10 + 4);
  // A copy by value, taken so that the comparison after the four refusals shows that none of them
  // changed a field or the length.
  const auto before = *block;
  EXPECT_FALSE(picture_set_mime_type(*block, "image/\x7F"));
  EXPECT_FALSE(picture_set_mime_type(*block, "line\nbreak"));
  EXPECT_FALSE(picture_set_description(*block, "\xC3"));
  // With the 32 fixed bytes this data would make the block one byte longer than the limit, even if
  // both strings were empty.
  EXPECT_FALSE(picture_set_data(*block, Bytes(kMaxMetadataLength - 31)));
  EXPECT_TRUE(block_equal(*block, before));
  auto copy = block_clone(*block);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(block_equal(*copy, *block));
  // Changing the clone must leave the block it came from alone, so the two have to differ
  // afterwards.
  ASSERT_TRUE(picture_set_description(*copy, "Back"));
  EXPECT_FALSE(block_equal(*copy, *block));
  auto comment = block_new(MetadataType::VORBIS_COMMENT);
  EXPECT_FALSE(picture_set_mime_type(*comment, "image/png"));
}

TEST(Picture, FormatChecks) {
  struct Case {
    Picture picture;
    bool legal;
  };
  // Starts from a legal picture and lets each case change one thing, so a refusal can only come
  // from that change.
  const auto with = [](auto change) {
    Picture picture{PictureType::FRONT_COVER, "image/png", "cover", 1, 1, 24, 0, {1}};
    change(picture);
    return picture;
  };
  // The cases sit on the edges of the rules: PUBLISHER_LOGOTYPE is the last type and 21 the first
  // value beyond it, while "~ !" uses 0x7E and 0x20, the two ends of printable ASCII. The byte
  // 0xFF cannot occur in UTF-8, but an empty description is allowed.
  const Case cases[] = {
      {with([](Picture&) {}), true},
      {with([](Picture& p) { p.type = PictureType::PUBLISHER_LOGOTYPE; }), true},
      {with([](Picture& p) { p.type = static_cast<PictureType>(21); }), false},
      {with([](Picture& p) { p.mime_type = kPictureUrlMimeType; }), true},
      {with([](Picture& p) { p.mime_type = "image/\x01"; }), false},
      {with([](Picture& p) { p.mime_type = "~ !"; }), true},
      {with([](Picture& p) { p.description = "\xFF"; }), false},
      {with([](Picture& p) { p.description = ""; }), true},
  };
  for (const Case& c : cases) EXPECT_EQ(legal_picture(c.picture), c.legal) << c.picture.mime_type;

  // The standard icon has to be a 32 x 32 PNG, which the next two each break in one way, by size
  // or by MIME type. The other icon type is free of that rule, as the 16 x 16 GIF shows.
  const Picture icon{PictureType::FILE_ICON_STANDARD, "image/png", "", 32, 32, 32, 0, {}};
  const Picture big_icon{PictureType::FILE_ICON_STANDARD, "image/png", "", 64, 64, 32, 0, {}};
  const Picture jpeg_icon{PictureType::FILE_ICON_STANDARD, "image/jpeg", "", 32, 32, 24, 0, {}};
  const Picture other_icon{PictureType::FILE_ICON, "image/gif", "", 16, 16, 8, 256, {}};
  const Picture cover{PictureType::FRONT_COVER, "image/jpeg", "", 600, 600, 24, 0, {}};
  struct SetCase {
    std::vector<const Picture*> pictures;
    bool legal;
  };
  // Each of the two icon types may appear once in a stream, though one of each may stand together;
  // covers may repeat.
  const SetCase sets[] = {
      {{&icon, &other_icon, &cover, &cover}, true},
      {{&icon, &icon}, false},
      {{&other_icon, &other_icon}, false},
      {{&big_icon}, false},
      {{&jpeg_icon}, false},
      {{}, true},
  };
  for (const SetCase& c : sets) EXPECT_EQ(legal_picture_set(c.pictures), c.legal) << c.pictures.size();
}

TEST(Picture, TheChainReadsAndWritesTheLayout) {
  const Bytes contents = picture_contents(3, "image/png", "Front", {1, 2, 3, 4, 5});
  MemoryFile file(stream_with(contents));
  MetadataChain chain;
  ASSERT_TRUE(chain.read_via_callbacks(file.callbacks()));
  MetadataIterator it;
  it.init(chain);
  ASSERT_TRUE(it.next());
  // A reference to the chain's own block, so the edits below are what the chain writes.
  StreamMetadata& block = *it.get_block();
  ASSERT_EQ(block.type, MetadataType::PICTURE);
  const Picture expected{PictureType::FRONT_COVER, "image/png", "Front", 600, 400, 24, 0, {1, 2, 3, 4, 5}};
  EXPECT_EQ(std::get<Picture>(block.data), expected);

  // An edit of the same size goes back in place, to the bytes laid out by hand.
  ASSERT_TRUE(picture_set_description(block, "Back!"));
  // Setting the type directly is fine because it is a fixed four-byte field and leaves the length
  // alone. "Back!" has the same five bytes as "Front", so the block keeps its size and no rewrite
  // is needed.
  std::get<Picture>(block.data).type = PictureType::BACK_COVER;
  ASSERT_FALSE(chain.needs_full_rewrite(true));
  ASSERT_TRUE(chain.write_via_callbacks(true, file.callbacks()));
  EXPECT_EQ(file.bytes(), stream_with(picture_contents(4, "image/png", "Back!", {1, 2, 3, 4, 5})));
}

TEST(Picture, LengthsThatDoNotAddUpAreDamage) {
  const Bytes good = picture_contents(3, "image/png", "x", {1, 2});
  Bytes long_mime = good;
  // Index 7 is the low byte of the MIME length, which follows the four-byte type: 9 becomes 200 in
  // a block of 44 bytes.
  long_mime[7] = 200;  // the MIME type runs past the block
  Bytes long_data = good;
  // The last two bytes are the data, so the one before them is the low byte of the data length,
  // raised from 2 to 9.
  long_data[good.size() - 3] = 9;       // the data runs past the block
  const Bytes extra = good + Bytes{0};  // a byte the fields do not account for
  // The 31 zero bytes are one fewer than the fixed fields need, so the block ends inside its last
  // field.
  for (const Bytes& contents : {long_mime, long_data, extra, Bytes(31)}) {
    MemoryFile file(stream_with(contents));
    MetadataChain chain;
    EXPECT_FALSE(chain.read_via_callbacks(file.callbacks()));
    EXPECT_EQ(chain.status(), MetadataChainStatus::BAD_METADATA);
  }
  // The decoder stops at fields that run past their block, as it does for every other block;
  // bytes left over it passes, since the block's length says where the next one starts.
  for (const Bytes& contents : {long_mime, long_data, Bytes(31)}) {
    const DecodedStream decoded = decode_from_memory(stream_with(contents));
    EXPECT_FALSE(decoded.completed);
    EXPECT_EQ(decoded.state, StreamDecoderState::UNPARSEABLE_STREAM);
  }
  const DecodedStream decoded = decode_from_memory(stream_with(extra));
  ASSERT_FALSE(decoded.blocks.empty());
  // The data holds only the two bytes its length names; the extra zero does not become part of it.
  EXPECT_EQ(std::get<Picture>(decoded.blocks[0].data).data, (Bytes{1, 2}));
}

TEST(Picture, TheDecoderDeliversIt) {
  // The MIME type "-->" says that the data is a link and not an image, so the decoder must hand
  // over the text as it stands.
  const Bytes contents = picture_contents(0, "-->", "", text_bytes("https://velk.invalid/cover.png"), 0, 0);
  const DecodedStream decoded = decode_from_memory(stream_with(contents));
  ASSERT_FALSE(decoded.blocks.empty());
  ASSERT_EQ(decoded.blocks[0].type, MetadataType::PICTURE);
  const Picture& picture = std::get<Picture>(decoded.blocks[0].data);
  EXPECT_EQ(picture.mime_type, "-->");
  EXPECT_EQ(std::string(picture.data.begin(), picture.data.end()), "https://velk.invalid/cover.png");
  // 32 fixed bytes, 3 for the MIME type, none for the empty description and 30 for the link: 65.
  EXPECT_EQ(decoded.blocks[0].length, contents.size());
}

}  // namespace
}  // namespace velk
