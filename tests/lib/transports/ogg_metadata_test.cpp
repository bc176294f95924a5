// The Ogg metadata carrier against pages of the tests' own reader: blocks read from an encoded
// stream, the same blocks written back giving the stream byte for byte, other blocks giving a
// stream that decodes to the same samples with the new blocks, its audio pages the same but
// for their numbers, another logical stream and stray bytes kept where they were, and the
// faults it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "transports/ogg_test_support.h"
#include "velk/metadata.h"
#include "velk/ogg_metadata.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::preset;
using test::SignalKind;
using Blocks = std::vector<std::unique_ptr<StreamMetadata>>;

constexpr std::size_t kSamples = 30000;

// Read and seek over bytes in memory.
MetadataIoCallbacks over(const Bytes& bytes, std::size_t& position) {
  MetadataIoCallbacks io;
  io.read = [&bytes, &position](std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(buffer.size(), bytes.size() - position);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    position += count;
    return static_cast<std::int64_t>(count);
  };
  io.seek = [&bytes, &position](std::int64_t offset, int origin) {
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) return false;
    position = static_cast<std::size_t>(offset);
    return true;
  };
  return io;
}

MetadataChainStatus read_blocks(const Bytes& stream, Blocks& blocks) {
  std::size_t position = 0;
  return ogg_metadata_carrier().read_blocks(over(stream, position), blocks);
}

MetadataChainStatus write_file(const Bytes& stream, const Blocks& blocks, Bytes& out) {
  std::vector<const StreamMetadata*> given;
  for (const auto& block : blocks) given.push_back(block.get());
  std::size_t position = 0;
  out.clear();
  return ogg_metadata_carrier().write_file(given, over(stream, position), [&out](std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  });
}

struct Encoded {
  Channels signal;
  Bytes ogg;
};

Encoded encoded(std::int32_t serial_number, unsigned seed = 1) {
  EncoderConfig config = for_format(preset(4), 2, 16);
  config.blocksize = 1152;
  Encoded result;
  result.signal = make_signal(SignalKind::music, 2, 16, kSamples, seed);
  std::unique_ptr<StreamMetadata> padding = block_new(MetadataType::PADDING);
  padding->length = 300;
  std::unique_ptr<StreamMetadata> comment = block_new(MetadataType::VORBIS_COMMENT);
  const std::vector<StreamMetadata*> metadata = {padding.get(), comment.get()};
  result.ogg = ogg_encode(result.signal, config, {serial_number, metadata, {}, nullptr}).stream();
  return result;
}

// The pages of one serial number.
std::vector<Page> of_serial(const std::vector<Page>& pages, std::uint32_t serial_number) {
  std::vector<Page> kept;
  for (const Page& page : pages) {
    if (page.serial_number == serial_number) kept.push_back(page);
  }
  return kept;
}

// The audio pages (those after the one the last header packet ends on, which the encoder
// never shares) with their sequence number and checksum left out.
std::vector<Bytes> audio_pages(const std::vector<Page>& pages) {
  const std::vector<Packet> packets = packets_of(pages);
  const std::size_t headers = 1 + (std::size_t{packets.at(0).bytes.at(7)} << 8 | packets[0].bytes.at(8));
  std::vector<Bytes> audio;
  for (std::size_t i = packets.at(headers - 1).last_page + 1; i < pages.size(); ++i) {
    Bytes raw = pages[i].raw;
    std::fill(raw.begin() + 18, raw.begin() + 26, 0);
    audio.push_back(raw);
  }
  return audio;
}

TEST(OggMetadataCarrier, TheSameBlocksGiveTheStreamBackByteForByte) {
  const Encoded e = encoded(5);
  Blocks blocks;
  ASSERT_EQ(read_blocks(e.ogg, blocks), MetadataChainStatus::OK);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0]->type, MetadataType::STREAMINFO);
  EXPECT_EQ(blocks[1]->type, MetadataType::VORBIS_COMMENT);  // the encoder puts it first
  EXPECT_EQ(blocks[2]->type, MetadataType::PADDING);
  EXPECT_TRUE(blocks[2]->is_last);
  Bytes out;
  ASSERT_EQ(write_file(e.ogg, blocks, out), MetadataChainStatus::OK);
  EXPECT_EQ(out, e.ogg);
}

TEST(OggMetadataCarrier, NewBlocksOnNewPagesTheAudioPagesRenumbered) {
  const Encoded e = encoded(5);
  Blocks blocks;
  ASSERT_EQ(read_blocks(e.ogg, blocks), MetadataChainStatus::OK);
  // A padding block over three pages, a picture, and the comment moved last: it is written
  // first, the rest in their order.
  blocks[2]->length = 200000;
  std::unique_ptr<StreamMetadata> picture = block_new(MetadataType::PICTURE);
  const Bytes image(5000, 0x5A);
  ASSERT_TRUE(picture_set_mime_type(*picture, "image/png") && picture_set_data(*picture, image));
  blocks.push_back(std::move(picture));
  std::swap(blocks[1], blocks[3]);
  for (auto& block : blocks) block->is_last = block == blocks.back();
  Bytes out;
  ASSERT_EQ(write_file(e.ogg, blocks, out), MetadataChainStatus::OK);

  const std::optional<std::vector<Page>> pages = parse_pages(out);
  ASSERT_TRUE(pages);
  for (std::size_t i = 0; i < pages->size(); ++i) {
    const Page& page = (*pages)[i];
    EXPECT_TRUE(page.checksum_ok) << i;
    EXPECT_EQ(page.sequence, i);
    EXPECT_EQ(page.serial_number, 5u);
    EXPECT_EQ((page.flags & kFirstPage) != 0, i == 0) << i;
  }
  const std::vector<Packet> packets = packets_of(*pages);
  ASSERT_GE(packets.size(), 4u);
  EXPECT_EQ(packets[0].bytes.size(), 51u);
  EXPECT_EQ(packets[0].bytes[7] << 8 | packets[0].bytes[8], 3);  // the header count
  EXPECT_EQ(packets[1].bytes[0] & 0x7F, static_cast<int>(MetadataType::VORBIS_COMMENT));
  EXPECT_EQ(packets[2].bytes[0], static_cast<int>(MetadataType::PICTURE));
  EXPECT_EQ(packets[3].bytes[0], 0x80 | static_cast<int>(MetadataType::PADDING));
  EXPECT_GT(packets[3].last_page, packets[3].first_page + 1);  // the padding spans pages
  EXPECT_EQ(audio_pages(*pages), audio_pages(*parse_pages(e.ogg)));

  const OggDecoding decoded = ogg_decode(out);
  ASSERT_TRUE(decoded.ok) << decoded.state_string;
  EXPECT_EQ(decoded.samples, e.signal);
  ASSERT_EQ(decoded.blocks.size(), 3u);
  EXPECT_TRUE(block_equal(decoded.blocks[1], *blocks[1]));

  Blocks again;
  ASSERT_EQ(read_blocks(out, again), MetadataChainStatus::OK);
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[2]->type, MetadataType::PICTURE);
}

TEST(OggMetadataCarrier, OtherStreamsAndStrayBytesStayWhereTheyWere) {
  const Encoded ours = encoded(1);
  const Encoded other = encoded(2, 7);
  const std::vector<Page> a = *parse_pages(ours.ogg);
  const std::vector<Page> b = *parse_pages(other.ogg);
  // The first pages of both, then their pages in turn, with bytes that are no page among them.
  const Bytes stray = {'n', 'o', 'O', 'g', 'g', 'S', 0};
  Bytes mixed = a[0].raw;
  mixed.insert(mixed.end(), b[0].raw.begin(), b[0].raw.end());
  for (std::size_t i = 1; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) mixed.insert(mixed.end(), a[i].raw.begin(), a[i].raw.end());
    if (i == 4) mixed.insert(mixed.end(), stray.begin(), stray.end());
    if (i < b.size()) mixed.insert(mixed.end(), b[i].raw.begin(), b[i].raw.end());
  }
  Blocks blocks;
  ASSERT_EQ(read_blocks(mixed, blocks), MetadataChainStatus::OK);
  blocks.pop_back();  // the padding: one header page fewer
  blocks.back()->is_last = true;
  Bytes out;
  ASSERT_EQ(write_file(mixed, blocks, out), MetadataChainStatus::OK);
  ASSERT_EQ(out.size(), mixed.size() - a[2].raw.size());
  // Cut where the stray bytes are: the pages before and after them.
  const auto at = std::search(out.begin(), out.end(), stray.begin(), stray.end());
  ASSERT_NE(at, out.end());
  std::vector<Page> pages = *parse_pages(Bytes(out.begin(), at));
  const std::vector<Page> rest = *parse_pages(Bytes(at + static_cast<std::ptrdiff_t>(stray.size()), out.end()));
  pages.insert(pages.end(), rest.begin(), rest.end());
  std::vector<std::uint32_t> order;
  for (const Page& page : pages) order.push_back(page.serial_number);
  std::vector<std::uint32_t> expected = {1, 2, 1, 2, 2};  // the padding's page is gone
  for (std::size_t i = 3; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) expected.push_back(1);
    if (i < b.size()) expected.push_back(2);
  }
  EXPECT_EQ(order, expected);
  EXPECT_EQ(join(of_serial(pages, 2)), other.ogg);
  const std::vector<Page> own = of_serial(pages, 1);
  for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i].sequence, i);
  EXPECT_EQ(audio_pages(own), audio_pages(a));
  OggDecoding decoded = ogg_decode(join(own));
  ASSERT_TRUE(decoded.ok) << decoded.state_string;
  EXPECT_EQ(decoded.samples, ours.signal);
}

TEST(OggMetadataCarrier, AStreamThatEndsWithItsFirstPageGetsItsEndBack) {
  // STREAMINFO marked last, alone on a page that both begins and ends the stream.
  const Encoded e = encoded(9);
  Bytes first = packets_of(*parse_pages(e.ogg)).at(0).bytes;
  first[7] = first[8] = 0;
  first[13] |= 0x80;
  const Bytes alone = make_page({first}, kFirstPage | kLastPage, 0, 9, 0);
  Blocks blocks;
  ASSERT_EQ(read_blocks(alone, blocks), MetadataChainStatus::OK);
  ASSERT_EQ(blocks.size(), 1u);
  blocks.front()->is_last = false;
  blocks.push_back(block_new(MetadataType::VORBIS_COMMENT));
  blocks.back()->is_last = true;
  Bytes out;
  ASSERT_EQ(write_file(alone, blocks, out), MetadataChainStatus::OK);
  const std::vector<Page> pages = *parse_pages(out);
  ASSERT_EQ(pages.size(), 3u);  // the first packet, the comment, the empty packet that ends it
  EXPECT_EQ(pages[0].flags, kFirstPage);
  EXPECT_EQ(pages[1].flags, 0);
  EXPECT_EQ(pages[2].flags, kLastPage);
  EXPECT_EQ(pages[2].body.size(), 0u);
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(pages[i].checksum_ok && pages[i].sequence == i) << i;
  EXPECT_EQ(packets_of(pages)[0].bytes[8], 1);  // one header packet now
  Blocks again;
  ASSERT_EQ(read_blocks(out, again), MetadataChainStatus::OK);
  EXPECT_EQ(again.size(), 2u);
}

TEST(OggMetadataCarrier, RefusesWhatItCannotReadWhole) {
  const Encoded e = encoded(3);
  const std::vector<Page> pages = *parse_pages(e.ogg);
  Blocks blocks;
  // A header page missing; one whose checksum is wrong (so no page at all); a stream that ends
  // inside its header pages; a block whose length disagrees with its packet; no VELK stream.
  std::vector<Page> dropped = pages;
  dropped.erase(dropped.begin() + 1);
  EXPECT_EQ(read_blocks(join(dropped), blocks), MetadataChainStatus::BAD_METADATA);
  Bytes damaged = e.ogg;
  damaged[pages[1].offset + 40] ^= 1;
  EXPECT_EQ(read_blocks(damaged, blocks), MetadataChainStatus::BAD_METADATA);
  EXPECT_EQ(read_blocks(Bytes(e.ogg.begin(), e.ogg.begin() + static_cast<std::ptrdiff_t>(pages[2].offset)), blocks),
            MetadataChainStatus::BAD_METADATA);
  Bytes longer = e.ogg;
  longer[pages[1].offset + pages[1].raw.size() - pages[1].body.size() + 3] ^= 1;
  reseal(longer, pages[1]);
  EXPECT_EQ(read_blocks(longer, blocks), MetadataChainStatus::BAD_METADATA);
  Bytes other = e.ogg;
  other[pages[0].offset + pages[0].raw.size() - pages[0].body.size() + 1] = 'W';
  reseal(other, pages[0]);
  EXPECT_EQ(read_blocks(other, blocks), MetadataChainStatus::NOT_A_VELK_FILE);
  EXPECT_TRUE(blocks.empty());
}

TEST(OggMetadataCarrier, AHeaderPacketThatNeverEndsIsRefusedBeforeItIsHeld) {
  const Encoded e = encoded(3);
  const std::vector<Page> pages = *parse_pages(e.ogg);
  // After the first page, pages of one packet of 255-byte segments without end, past the
  // largest block a packet can hold.
  Bytes endless = pages[0].raw;
  const Bytes full(255 * 255, 0);
  std::uint32_t sequence = 1;
  for (std::size_t bytes = 0; bytes <= (std::size_t{1} << 24) + 255 * 255; bytes += full.size()) {
    Bytes page = make_page({full}, sequence == 1 ? 0 : kContinued, -1, 3, sequence);
    // make_page ends the packet with a lacing value of 0: drop it, so that the packet goes on.
    page.erase(page.begin() + 27 + 255);
    page[26] = 255;
    put_little_endian(page, 22, page_checksum(page), 4);
    endless.insert(endless.end(), page.begin(), page.end());
    ++sequence;
  }
  Blocks blocks;
  EXPECT_EQ(read_blocks(endless, blocks), MetadataChainStatus::METADATA_TOO_LARGE);
}

TEST(OggMetadataCarrier, WriteFailuresAndBlocksItCannotHold) {
  const Encoded e = encoded(3);
  Blocks blocks;
  ASSERT_EQ(read_blocks(e.ogg, blocks), MetadataChainStatus::OK);
  std::vector<const StreamMetadata*> given;
  for (const auto& block : blocks) given.push_back(block.get());
  std::size_t position = 0;
  std::size_t writes = 0;
  EXPECT_EQ(ogg_metadata_carrier().write_file(given, over(e.ogg, position),
                                              [&writes](std::span<const std::uint8_t>) { return ++writes < 5; }),
            MetadataChainStatus::WRITE_ERROR);
  EXPECT_EQ(writes, 5u);  // nothing after the refusal
  // No STREAMINFO first.
  std::vector<const StreamMetadata*> without(given.begin() + 1, given.end());
  EXPECT_EQ(ogg_metadata_carrier().write_file(without, over(e.ogg, position), [](auto) { return true; }),
            MetadataChainStatus::ILLEGAL_INPUT);
}

}  // namespace
}  // namespace velk::ogg_test
