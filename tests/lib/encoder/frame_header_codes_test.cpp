// Every code of a frame header's fields, written by the encoder's header writer and read back
// by the decoder from a one-frame stream: both directions take their codes from one table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encoder/serialise_frame.h"
#include "encoder/serialise_metadata.h"
#include "format/bitbuffer.h"
#include "format/frame_header_codes.h"
#include "velk/memory_decoder.h"

namespace velk {
namespace {

// Fields are in the order the braced lists below fill them: size, rate, channels, bits, then a
// stereo form that may be left off. A field inserted before the last would silently shift the
// values of those lists.
struct Header {
  std::uint32_t blocksize;
  std::uint32_t sample_rate;
  unsigned channels;
  unsigned bits_per_sample;
  ChannelAssignment assignment = ChannelAssignment::INDEPENDENT;
};

// Marker, STREAMINFO describing `h`, and one frame of constant subframes.
std::vector<std::uint8_t> one_frame_stream(const Header& h) {
  BitBuffer bb;
  EXPECT_TRUE(bb.init());
  StreamMetadata info_block;
  info_block.type = MetadataType::STREAMINFO;
  info_block.is_last = true;
  info_block.length = kStreamInfoLength;
  StreamInfo info;
  // Equal limits describe a stream of one fixed block size, which the single frame then has.
  info.min_blocksize = info.max_blocksize = h.blocksize;
  info.sample_rate = h.sample_rate;
  info.channels = h.channels;
  info.bits_per_sample = h.bits_per_sample;
  info_block.data = info;
  EXPECT_TRUE(bb.write_bytes(std::vector<std::uint8_t>{'v', 'E', 'l', 'K'}) && write_metadata_block(info_block, bb));
  std::vector<std::uint8_t> stream(bb.written_bytes().begin(), bb.written_bytes().end());

  // The metadata bytes were copied into `stream` first, because the same buffer is now emptied to
  // hold the frame alone. The checksum taken at the end must not run over the marker and
  // STREAMINFO.
  EXPECT_TRUE(bb.clear());
  FrameHeader header;
  header.blocksize = h.blocksize;
  header.sample_rate = h.sample_rate;
  header.channels = h.channels;
  header.channel_assignment = h.assignment;
  header.bits_per_sample = h.bits_per_sample;
  EXPECT_TRUE(write_frame_header(header, false, bb));
  for (unsigned channel = 0; channel < h.channels; ++channel) {
    // The side channel of a stereo form is one bit wider.
    const bool side = (h.assignment == ChannelAssignment::LEFT_SIDE && channel == 1) ||
                      (h.assignment == ChannelAssignment::RIGHT_SIDE && channel == 0) ||
                      (h.assignment == ChannelAssignment::MID_SIDE && channel == 1);
    // At 24 bits, MID_SIDE writes channel 0 with 24 bits and channel 1 with 25, RIGHT_SIDE the
    // reverse. A wrong width would move the bits of whatever follows.
    EXPECT_TRUE(write_constant_subframe(SubframeConstant{0}, h.bits_per_sample + (side ? 1 : 0), 0, bb));
  }
  // Padding comes before the checksum, so the CRC covers the padding bits and starts on a whole
  // byte.
  EXPECT_TRUE(bb.pad_to_byte_boundary());
  EXPECT_TRUE(bb.write_bits(bb.write_crc16(), 16));
  stream.insert(stream.end(), bb.written_bytes().begin(), bb.written_bytes().end());
  return stream;
}

std::optional<FrameHeader> decoded_header(const std::vector<std::uint8_t>& stream) {
  // Stays empty if the callback never runs, which lets the caller tell a stream without a frame
  // from a wrong header.
  std::optional<FrameHeader> header;
  const DecodedStream decoded = decode_from_memory(stream, [&](const Frame& frame) { header = frame.header; });
  EXPECT_TRUE(decoded.completed);
  EXPECT_TRUE(decoded.errors.empty());
  return header;
}

TEST(FrameHeaderCodes, EveryCodeReadsBackAsWritten) {
  std::vector<Header> headers;
  for (const std::uint32_t blocksize : kBlockSizeOfCode)
    if (blocksize > 0) headers.push_back({blocksize, 44100, 2, 16});
  headers.push_back({200, 44100, 2, 16});   // 8-bit tail
  headers.push_back({4095, 44100, 2, 16});  // 16-bit tail
  for (const std::uint32_t rate : kSampleRateOfCode)
    if (rate > 0) headers.push_back({4096, rate, 1, 16});
  // 50000 is 50 whole kHz, while 11025 is a whole number of neither kHz nor tens of Hz. 100001 is
  // not either, and is also too large for 16 bits in Hz.
  headers.push_back({4096, 50000, 1, 16});   // kHz tail
  headers.push_back({4096, 11025, 1, 16});   // Hz tail
  headers.push_back({4096, 88200, 1, 16});   // tens of Hz tail
  headers.push_back({4096, 100001, 1, 16});  // from STREAMINFO
  for (const unsigned bits : kSampleSizeOfCode)
    if (bits > 0) headers.push_back({1152, 48000, 1, bits});
  headers.push_back({1152, 48000, 1, 17});  // from STREAMINFO
  for (unsigned channels = 1; channels <= kMaxChannels; ++channels) headers.push_back({576, 8000, channels, 8});
  for (const ChannelAssignment stereo :
       {ChannelAssignment::LEFT_SIDE, ChannelAssignment::RIGHT_SIDE, ChannelAssignment::MID_SIDE})
    headers.push_back({576, 8000, 2, 24, stereo});

  for (const Header& h : headers) {
    // The helpers' own expectations don't say which header they were given; the trace adds it to
    // their failures too.
    SCOPED_TRACE(::testing::Message() << h.blocksize << " samples, " << h.sample_rate << " Hz, " << h.channels
                                      << " channels, " << h.bits_per_sample << " bits");
    const std::optional<FrameHeader> header = decoded_header(one_frame_stream(h));
    // An assertion, since the next lines dereference the header. A failure ends the test, so later
    // headers are not tried.
    ASSERT_TRUE(header);
    EXPECT_EQ(header->blocksize, h.blocksize);
    EXPECT_EQ(header->sample_rate, h.sample_rate);
    EXPECT_EQ(header->channels, h.channels);
    EXPECT_EQ(header->bits_per_sample, h.bits_per_sample);
    EXPECT_EQ(header->channel_assignment, h.assignment);
  }
}

}  // namespace
}  // namespace velk
