// The Ogg mapping writer on its own, fed as a stream encoder feeds it: what it refuses, the
// first packet byte by byte, and where pages and the end-of-stream mark go.
#include <gtest/gtest.h>

#include <numeric>

#include "transports/mapping_writer.h"
#include "transports/ogg_test_support.h"

namespace velk::ogg_test {
namespace {

// In these tests the marker is the first write after init; the writer holds it back and puts it at
// bytes 9 to 12 of the first packet.
const Bytes kMarker = {'v', 'E', 'l', 'K'};

// The bytes run from 100 to 137, all different, so a byte lost, repeated or moved shows in the
// comparison.
Bytes stream_info_block() {
  Bytes block(38);
  std::iota(block.begin(), block.end(), std::uint8_t{100});
  return block;
}

// The callback captures this, so an Output has to stay in place for as long as its callback is
// used. Each page arrives as two writes, header then body.
struct Output {
  std::vector<Write> writes;
  // With 0 no write fails, since the count compared starts at 1. A refused write is not recorded,
  // so a further one would be refused too.
  int fail_at = 0;  // the n-th write (from 1) fails
  OggMappingWriter::PageWrite callback() {
    return [this](std::span<const std::uint8_t> bytes, std::uint32_t samples, std::uint32_t frame) {
      if (static_cast<int>(writes.size()) + 1 == fail_at) return StreamEncoderWriteStatus::FATAL_ERROR;
      writes.push_back(Write{Bytes(bytes.begin(), bytes.end()), samples, frame});
      return StreamEncoderWriteStatus::OK;
    };
  }
  // Bytes that do not parse give an empty list, which the page counts asserted by the callers then
  // catch.
  std::vector<Page> pages() const {
    Bytes all;
    for (const Write& w : writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return parse_pages(all).value_or(std::vector<Page>{});
  }
};

// Each refusal is followed by a fresh init, so that the next case starts again at the marker and
// is not refused for the earlier failure.
TEST(OggMappingWriter, RefusesWhatAStreamEncoderNeverWrites) {
  Output out;
  const auto write = out.callback();
  OggMappingWriter writer;
  ASSERT_TRUE(writer.init());
  EXPECT_FALSE(writer.write_bytes(Bytes{'v', 'E', 'l', 'k'}, 0, 0, write));  // not the marker
  ASSERT_TRUE(writer.init());
  EXPECT_FALSE(writer.write_bytes(kMarker, 1, 0, write));  // the marker carries no samples
  ASSERT_TRUE(writer.init());
  EXPECT_FALSE(writer.write_bytes(kMarker, 0, 1, write));  // and is written during init
  ASSERT_TRUE(writer.init());
  ASSERT_TRUE(writer.write_bytes(kMarker, 0, 0, write));
  EXPECT_FALSE(writer.write_bytes(Bytes(37), 0, 0, write));  // STREAMINFO is 38 bytes
  ASSERT_TRUE(writer.init());
  EXPECT_FALSE(writer.write_end(write));  // nothing to end
  EXPECT_TRUE(out.writes.empty());

  EXPECT_TRUE(writer.set_header_count(65535));
  EXPECT_FALSE(writer.set_header_count(65536));
  EXPECT_EQ(writer.get_header_count(), 65535u);
  writer.set_defaults();
  EXPECT_EQ(writer.get_header_count(), 0u);
  EXPECT_EQ(writer.get_serial_number(), 0);
}

TEST(OggMappingWriter, FirstPacketHeadersFramesAndTheEnd) {
  Output out;
  const auto write = out.callback();
  OggMappingWriter writer;
  writer.set_serial_number(-2);
  // Two different bytes show the order: the high byte 0x01 comes first in the packet, then 0x02.
  ASSERT_TRUE(writer.set_header_count(0x0102));
  ASSERT_TRUE(writer.init());
  ASSERT_TRUE(writer.write_bytes(kMarker, 0, 0, write));
  EXPECT_TRUE(out.writes.empty());  // the marker goes into the first packet
  ASSERT_TRUE(writer.write_bytes(stream_info_block(), 0, 0, write));
  ASSERT_EQ(out.writes.size(), 2u);  // the first page is out at once
  const Bytes comment = {0x84, 0, 0, 1, 0xAA};
  ASSERT_TRUE(writer.write_bytes(comment, 0, 0, write));
  ASSERT_EQ(out.writes.size(), 4u);
  const Bytes frame_a(300, 0x11), frame_b(200, 0x22);
  ASSERT_TRUE(writer.write_bytes(frame_a, 192, 0, write));
  ASSERT_TRUE(writer.write_bytes(frame_b, 100, 1, write));
  EXPECT_EQ(out.writes.size(), 4u);  // small frames wait for a full page
  // Samples count once accepted, before their page is out: 192 + 100 = 292, which becomes the last
  // page's granule position.
  EXPECT_EQ(writer.get_samples_written(), 292u);
  ASSERT_TRUE(writer.write_end(write));
  EXPECT_FALSE(writer.write_bytes(frame_b, 100, 2, write));  // nothing after the end

  for (const Write& w : out.writes) {
    EXPECT_EQ(w.samples, 0u);
  }
  EXPECT_EQ(out.writes.back().frame, 1u);
  const std::vector<Page> pages = out.pages();
  // Four packets on three pages: the first packet and the comment have one each, and both frames
  // share the last.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].flags, kFirstPage);
  EXPECT_EQ(pages[1].flags, 0);
  EXPECT_EQ(pages[2].flags, kLastPage);
  EXPECT_EQ(pages[2].granule_position, 292);
  for (const Page& page : pages) {
    EXPECT_TRUE(page.checksum_ok);
    // The serial number -2 is stored as its unsigned 32-bit pattern.
    EXPECT_EQ(page.serial_number, 0xFFFFFFFEu);
  }
  const std::vector<Packet> packets = packets_of(pages);
  ASSERT_EQ(packets.size(), 4u);
  // Five bytes of tag, two of version, two of header count and four of marker, then the 38 of
  // STREAMINFO: 51 in all.
  Bytes first = {0x7F, 'V', 'E', 'L', 'K', 1, 0, 0x01, 0x02, 'v', 'E', 'l', 'K'};
  const Bytes info = stream_info_block();
  first.insert(first.end(), info.begin(), info.end());
  EXPECT_EQ(packets[0].bytes, first);
  EXPECT_EQ(packets[1].bytes, comment);
  EXPECT_EQ(packets[2].bytes, frame_a);
  EXPECT_EQ(packets[3].bytes, frame_b);
}

TEST(OggMappingWriter, AStreamWithoutFramesEndsWithAnEmptyMarkedPacket) {
  Output out;
  const auto write = out.callback();
  OggMappingWriter writer;
  ASSERT_TRUE(writer.init());
  ASSERT_TRUE(writer.write_bytes(kMarker, 0, 0, write));
  ASSERT_TRUE(writer.write_bytes(stream_info_block(), 0, 0, write));
  ASSERT_TRUE(writer.write_end(write));
  const std::vector<Page> pages = out.pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].flags, kLastPage);
  EXPECT_EQ(pages[1].granule_position, 0);
  // One lacing value of 0 is a packet of no bytes; the first page had already gone out, so the end
  // mark needs a page of its own.
  EXPECT_EQ(pages[1].lacing, std::vector<std::uint8_t>{0});
}

TEST(OggMappingWriter, ARefusedPageWriteIsAnError) {
  // The first page's header, then its body.
  for (const int fail_at : {1, 2}) {
    Output out;
    out.fail_at = fail_at;
    const auto write = out.callback();
    OggMappingWriter writer;
    ASSERT_TRUE(writer.init());
    // The marker succeeds even with fail_at 1, because it causes no page write.
    ASSERT_TRUE(writer.write_bytes(kMarker, 0, 0, write));
    EXPECT_FALSE(writer.write_bytes(stream_info_block(), 0, 0, write));
  }
  // The last page, written at the end.
  Output out;
  // Writes 1 and 2 are the first page; the 10-byte frame waits, so write 3 is the last page's
  // header, and the failure comes from write_end.
  out.fail_at = 3;
  const auto write = out.callback();
  OggMappingWriter writer;
  ASSERT_TRUE(writer.init());
  ASSERT_TRUE(writer.write_bytes(kMarker, 0, 0, write));
  ASSERT_TRUE(writer.write_bytes(stream_info_block(), 0, 0, write));
  ASSERT_TRUE(writer.write_bytes(Bytes(10, 1), 16, 0, write));
  EXPECT_FALSE(writer.write_end(write));
}

}  // namespace
}  // namespace velk::ogg_test
