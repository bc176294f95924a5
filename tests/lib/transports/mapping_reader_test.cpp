// The Ogg mapping reader on its own: the native stream it hands back is byte for byte what the
// stream encoder wrote, however the bytes are asked for and however the raw input arrives; the
// first packet's checks; which logical stream it follows; a packet that never ends.
#include <gtest/gtest.h>

#include "transports/mapping_layout.h"
#include "transports/mapping_reader.h"
#include "transports/ogg_test_support.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::preset;
using test::SignalKind;

struct Source {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  std::size_t piece = 0;       // bytes per read (0: as many as there is room for)
  bool end_with_last = false;  // the last bytes come with MAPPING_END_OF_STREAM
  OggMappingReader::RawRead read() {
    return [this](std::span<std::uint8_t> buffer, std::size_t& count) {
      count = std::min({buffer.size(), bytes.size() - position, piece ? piece : SIZE_MAX});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
      position += count;
      if (position == bytes.size() && (end_with_last || count == 0)) return MappingReadStatus::MAPPING_END_OF_STREAM;
      return MappingReadStatus::MAPPING_OK;
    };
  }
};

struct Reading {
  Bytes native;
  MappingReadStatus last = MappingReadStatus::MAPPING_OK;
  std::vector<MappingReadStatus> statuses;  // every status but MAPPING_OK
};

// Reads to the end (or the first failure) in requests of `request` bytes.
Reading read_all(OggMappingReader& reader, Source& source, std::size_t request) {
  Reading result;
  const OggMappingReader::RawRead read = source.read();
  Bytes buffer(request);
  for (int calls = 0; calls < 1000000; ++calls) {
    std::size_t bytes = request;
    result.last = reader.read_bytes(buffer, bytes, read);
    EXPECT_LE(bytes, request);
    result.native.insert(result.native.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    if (result.last != MappingReadStatus::MAPPING_OK) result.statuses.push_back(result.last);
    if (result.last != MappingReadStatus::MAPPING_OK && result.last != MappingReadStatus::MAPPING_LOST_SYNC) break;
  }
  return result;
}

struct Streams {
  Bytes native;  // what the stream encoder wrote
  Bytes ogg;     // the same through the Ogg stream encoder
};

Streams streams(std::int32_t serial_number = 0) {
  EncoderConfig config = for_format(preset(4), 2, 16);
  config.blocksize = 576;
  const Channels signal = make_signal(SignalKind::noise, 2, 16, 20000);
  return {stream_encoder_test::encode(signal, config).recorder.stream(),
          ogg_encode(signal, config, {serial_number, {}, {}, nullptr}).stream()};
}

TEST(OggMappingReader, GivesBackTheNativeStreamWhateverTheReadSizes) {
  const Streams s = streams(3);
  struct Way {
    std::size_t request, piece;
    bool end_with_last;
  };
  // One byte at a time across packets; reads of whole chunks; all the input in one read that
  // also says it is the end, so that every page must be taken from what is held.
  for (const Way way :
       {Way{1, 0, false}, Way{4096, 0, false}, Way{65000, 1, false}, Way{777, 13, true}, Way{100, 1000000, true}}) {
    SCOPED_TRACE("requests of " + std::to_string(way.request) + ", pieces of " + std::to_string(way.piece));
    Source source{s.ogg};
    source.piece = way.piece;
    source.end_with_last = way.end_with_last;
    OggMappingReader reader;
    ASSERT_TRUE(reader.init());
    const Reading reading = read_all(reader, source, way.request);
    EXPECT_EQ(reading.last, MappingReadStatus::MAPPING_END_OF_STREAM);
    EXPECT_EQ(reading.statuses.size(), 1u);
    EXPECT_TRUE(reading.native == s.native);
    EXPECT_EQ(reader.get_major_version(), 1);
    EXPECT_EQ(reader.get_minor_version(), 0);
    EXPECT_EQ(reader.get_serial_number(), 3);
  }
}

TEST(OggMappingReader, ChecksTheFirstPacket) {
  const Bytes info(38, 0);
  Bytes version_2 = {0x7F, 'V', 'E', 'L', 'K', 2, 0, 0, 0, 'v', 'E', 'l', 'K'};
  version_2.insert(version_2.end(), info.begin(), info.end());
  Bytes minor_9 = version_2;
  minor_9[5] = 1, minor_9[6] = 9;  // the minor version is not checked
  const Bytes short_packet = {0x7F, 'V', 'E', 'L', 'K', 1, 0, 0};
  const Bytes other_tag = {0x7F, 'V', 'E', 'L', 'X', 1, 0, 0, 0, 'v', 'E', 'l', 'K'};
  struct Case {
    Bytes packet;
    MappingReadStatus status;
  };
  for (const Case& c : {Case{version_2, MappingReadStatus::MAPPING_UNSUPPORTED_VERSION},
                        Case{short_packet, MappingReadStatus::MAPPING_BAD_HEADER},
                        Case{other_tag, MappingReadStatus::MAPPING_BAD_HEADER},
                        Case{minor_9, MappingReadStatus::MAPPING_END_OF_STREAM}}) {
    // The first page is one of another stream unless it starts with 0x7F "VELK"; take the
    // serial number as given, so that every case reaches the packet check.
    const Bytes page = make_page({c.packet}, kFirstPage | kLastPage, 0, 1, 0);
    Source source{page};
    OggMappingReader reader;
    reader.set_serial_number(1);
    ASSERT_TRUE(reader.init());
    const Reading reading = read_all(reader, source, 4096);
    EXPECT_EQ(reading.last, c.status);
    if (c.status == MappingReadStatus::MAPPING_END_OF_STREAM) {
      EXPECT_EQ(reading.native, Bytes(c.packet.begin() + 9, c.packet.end()));
    }
  }
}

TEST(OggMappingReader, FollowsTheFirstStreamOrTheOneGiven) {
  const Streams a = streams(10), b = streams(20);
  const auto pages_a = parse_pages(a.ogg).value(), pages_b = parse_pages(b.ogg).value();
  std::vector<Page> pages = {pages_b[0], pages_a[0]};
  for (std::size_t i = 1; i < std::max(pages_a.size(), pages_b.size()); ++i) {
    if (i < pages_a.size()) pages.push_back(pages_a[i]);
    if (i < pages_b.size()) pages.push_back(pages_b[i]);
  }
  const Bytes multiplexed = join(pages);
  {
    Source source{multiplexed};
    OggMappingReader reader;
    ASSERT_TRUE(reader.init());
    EXPECT_TRUE(reader.get_use_first_serial_number());
    const Reading reading = read_all(reader, source, 1000);
    EXPECT_EQ(reader.get_serial_number(), 20);
    EXPECT_TRUE(reading.native == b.native);
    // A reset starts over and takes the serial number afresh, a flush keeps it.
    ASSERT_TRUE(reader.reset());
    Source again{a.ogg};
    EXPECT_TRUE(read_all(reader, again, 1000).native == a.native);
    EXPECT_EQ(reader.get_serial_number(), 10);
  }
  {
    Source source{multiplexed};
    OggMappingReader reader;
    reader.set_serial_number(10);
    ASSERT_TRUE(reader.init());
    EXPECT_TRUE(read_all(reader, source, 1000).native == a.native);
  }
}

// Pages of one packet that goes on and on: every lacing value 255, each page after the first
// marked as continuing it.
std::vector<Page> endless_packet(std::size_t pages, std::uint32_t serial_number) {
  std::vector<Page> run(pages);
  for (std::size_t i = 0; i < pages; ++i) {
    run[i].flags = i == 0 ? 0 : kContinued;
    run[i].serial_number = serial_number;
    run[i].lacing.assign(255, 255);
    run[i].body.assign(255 * 255, static_cast<std::uint8_t>(i));
  }
  return run;
}

// The pages numbered in order, each sealed with its checksum.
Bytes sealed(std::vector<Page> pages) {
  Bytes all;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    Page& page = pages[i];
    Bytes raw = {'O', 'g', 'g', 'S', 0, page.flags};
    raw.resize(27);
    put_little_endian(raw, 6, static_cast<std::uint64_t>(page.granule_position), 8);
    put_little_endian(raw, 14, page.serial_number, 4);
    put_little_endian(raw, 18, i, 4);
    raw[26] = static_cast<std::uint8_t>(page.lacing.size());
    raw.insert(raw.end(), page.lacing.begin(), page.lacing.end());
    raw.insert(raw.end(), page.body.begin(), page.body.end());
    put_little_endian(raw, 22, page_checksum(raw), 4);
    all.insert(all.end(), raw.begin(), raw.end());
  }
  return all;
}

TEST(OggMappingReader, DropsAPacketLongerThanAnyValidOneAsSoonAsItIs) {
  const Streams a = streams(7);
  std::vector<Page> pages = parse_pages(a.ogg).value();
  std::size_t audio = 0;  // the first page of frames
  while (pages[audio].granule_position == 0) ++audio;
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < audio; ++i) run_start += pages[i].raw.size();
  // 20 MB of pages, more than any packet can hold, between the headers and the frames.
  const std::vector<Page> run = endless_packet(20'000'000 / (255 * 255), 7);
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(audio), run.begin(), run.end());
  const Bytes hostile = sealed(pages);

  Source source{hostile};
  OggMappingReader reader;
  ASSERT_TRUE(reader.init());
  const OggMappingReader::RawRead read = source.read();
  Reading reading;
  std::size_t read_when_dropped = 0;
  Bytes buffer(4096);
  for (int calls = 0; calls < 1000000; ++calls) {
    std::size_t bytes = buffer.size();
    const MappingReadStatus status = reader.read_bytes(buffer, bytes, read);
    reading.native.insert(reading.native.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    if (status == MappingReadStatus::MAPPING_OK) continue;
    reading.statuses.push_back(status);
    if (status != MappingReadStatus::MAPPING_LOST_SYNC) break;
    read_when_dropped = source.position;
  }
  // One lost sync, told before the input had gone much past the longest packet; the packet's
  // bytes never reach the stream, and everything around them does.
  EXPECT_EQ(reading.statuses,
            (std::vector{MappingReadStatus::MAPPING_LOST_SYNC, MappingReadStatus::MAPPING_END_OF_STREAM}));
  EXPECT_GT(read_when_dropped, run_start + kOggLongestPacket);
  EXPECT_LT(read_when_dropped, run_start + kOggLongestPacket + (std::size_t{2} << 20));
  EXPECT_TRUE(reading.native == a.native);
}

}  // namespace
}  // namespace velk::ogg_test
