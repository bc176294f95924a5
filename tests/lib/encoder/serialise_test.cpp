// Bit-exact output of the metadata, frame header, subframe and residual writers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/encoder_test_support.h"
#include "encoder/serialise_frame.h"
#include "encoder/serialise_metadata.h"
#include "format/crc.h"

namespace velk {
namespace {

using test::all_bits;
using test::bytes_of;
using Bytes = std::vector<std::uint8_t>;

// The string's bytes without its terminating zero, as the block stores a length instead.
Bytes vendor_bytes() { return Bytes(kVendorString, kVendorString + std::strlen(kVendorString)); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Returns the block's bytes and checks that it ends on a byte boundary, which the block after it
// relies on.
Bytes written(const StreamMetadata& block) {
  BitBuffer bb = test::writer();
  EXPECT_TRUE(write_metadata_block(block, bb));
  EXPECT_TRUE(bb.write_is_byte_aligned());
  return bytes_of(bb);
}

bool refused(const StreamMetadata& block) {
  BitBuffer bb = test::writer();
  return !write_metadata_block(block, bb);
}

// The length is passed in rather than worked out from the contents, so a test can make the two
// disagree.
StreamMetadata block_of(MetadataType type, std::uint32_t length, MetadataContents data, bool is_last = false) {
  StreamMetadata block;
  block.type = type;
  block.is_last = is_last;
  block.length = length;
  block.data = std::move(data);
  return block;
}

TEST(WriteMetadataBlock, StreamInfo) {
  StreamInfo info;
  info.min_blocksize = info.max_blocksize = 1152;
  info.sample_rate = 44100;
  info.channels = 2;
  info.bits_per_sample = 16;
  // The rate takes 20 bits, channels less one 3 bits and sample size less one 5 bits. 44100 is
  // 0x0AC44, then 001 and 01111, which packs to 0A C4 42 F0, with the last four zeros opening the
  // 36-bit total.
  EXPECT_EQ(written(block_of(MetadataType::STREAMINFO, 34, info)),
            concat({{0x00, 0x00, 0x00, 0x22, 0x04, 0x80, 0x04, 0x80, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00},
                    Bytes(16, 0)}));

  info.min_framesize = 0xFFFFFF;
  info.max_framesize = 0x123456;
  info.sample_rate = 96000;
  info.channels = 8;
  info.bits_per_sample = 24;
  info.total_samples = 0xFEDCBA987ull;
  for (std::size_t i = 0; i < 16; ++i) info.md5sum[i] = static_cast<std::uint8_t>(i + 1);
  // Here the fields are filled to show where they meet: 96000 is 0x17700, 8 channels give 111 and
  // 24 bits give 10111, so the bytes run 17 70 0F 7F. The low F of that last byte is already the
  // top of the total. The last-block flag turns the type byte into 0x80.
  const Bytes bytes = written(block_of(MetadataType::STREAMINFO, 34, info, true));
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 22),
            (Bytes{0x80, 0x00, 0x00, 0x22, 0x04, 0x80, 0x04, 0x80, 0xFF, 0xFF, 0xFF,
                   0x12, 0x34, 0x56, 0x17, 0x70, 0x0F, 0x7F, 0xED, 0xCB, 0xA9, 0x87}));
  EXPECT_EQ(bytes.back(), 16);

  info.total_samples = std::uint64_t{1} << 36;  // does not fit its 36 bits
  EXPECT_TRUE(refused(block_of(MetadataType::STREAMINFO, 34, info)));
}

TEST(WriteMetadataBlock, VorbisCommentCarriesThisLibrarysVendorString) {
  VorbisComment comment;
  comment.vendor_string.entry = {'x'};
  // The given vendor string is replaced, and the length corrected with it: 9 less the 1 byte of
  // "x" plus the library's 32 is 40, or 0x28. The lengths inside the block are little-endian,
  // unlike the block header's.
  EXPECT_EQ(written(block_of(MetadataType::VORBIS_COMMENT, 9, comment, true)),
            concat({{0x84, 0x00, 0x00, 0x28, 0x20, 0x00, 0x00, 0x00}, vendor_bytes(), {0x00, 0x00, 0x00, 0x00}}));

  // The comment adds its 4-byte length and 3 bytes of text, so the given length is 16 and the
  // corrected one 16 - 1 + 32 = 47, or 0x2F.
  comment.comments.push_back({{'A', '=', 'b'}});
  EXPECT_EQ(written(block_of(MetadataType::VORBIS_COMMENT, 16, comment)),
            concat({{0x04, 0x00, 0x00, 0x2F, 0x20, 0x00, 0x00, 0x00},
                    vendor_bytes(),
                    {0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'A', '=', 'b'}}));

  // No vendor string of its own (as the encoder's default block): 8 bytes become 40.
  EXPECT_EQ(written(block_of(MetadataType::VORBIS_COMMENT, 8, VorbisComment{})).size(), 4u + 40u);
  // A corrected length that does not fit 24 bits, or a length shorter than its vendor string.
  EXPECT_TRUE(refused(block_of(MetadataType::VORBIS_COMMENT, kMaxMetadataLength, VorbisComment{})));
  EXPECT_TRUE(refused(block_of(MetadataType::VORBIS_COMMENT, 0, comment)));
}

TEST(WriteMetadataBlock, CueSheet) {
  CueSheet sheet;
  std::strcpy(sheet.media_catalog_number.data(), "1234567890123");
  sheet.lead_in = 88200;
  sheet.is_cd = true;
  Bytes catalog(128, 0);
  std::memcpy(catalog.data(), "1234567890123", 13);
  // The part up to the track count: 128 bytes of catalogue number, 8 of lead-in (88200 is
  // 0x15888), the CD flag in the top bit of the next byte, then reserved zeros. That makes 395
  // bytes, and the track count brings the block to 396.
  const Bytes sheet_part = concat({catalog, {0, 0, 0, 0, 0, 0x01, 0x58, 0x88, 0x80}, Bytes(258, 0)});
  EXPECT_EQ(written(block_of(MetadataType::CUESHEET, 396, sheet)),
            concat({{0x05, 0x00, 0x01, 0x8C}, sheet_part, {0x00}}));

  // A track takes 36 bytes and each index 12, so this one raises the length from 396 to 444. The
  // offset 588 appears as 0x024C, the number 170 as 0xAA, and the type as the top bit of the byte
  // after the ISRC.
  CueSheetTrack track;
  track.offset = 588;
  track.number = 170;
  std::strcpy(track.isrc.data(), "ABCDE1234567");
  track.type = 1;
  track.indices.push_back({0x0102030405060708ull, 1});
  sheet.tracks.push_back(track);
  EXPECT_EQ(written(block_of(MetadataType::CUESHEET, 444, sheet)),
            concat({{0x05, 0x00, 0x01, 0xBC},
                    sheet_part,
                    {0x01, 0,   0,   0,   0,   0,   0,   0x02, 0x4C, 0xAA, 'A', 'B',
                     'C',  'D', 'E', '1', '2', '3', '4', '5',  '6',  '7',  0x80},
                    Bytes(13, 0),
                    {0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x00, 0x00, 0x00}}));

  // A value too wide for its field is refused, not cut down to the bits that fit.
  sheet.tracks[0].type = 2;  // a 1-bit field
  EXPECT_TRUE(refused(block_of(MetadataType::CUESHEET, 444, sheet)));
}

TEST(WriteMetadataBlock, PaddingApplicationSeekTableAndUnknownTypes) {
  EXPECT_EQ(written(block_of(MetadataType::PADDING, 3, Padding{}, true)), (Bytes{0x81, 0x00, 0x00, 0x03, 0, 0, 0}));

  Application application;
  application.id = {'T', 'E', 'S', 'T'};
  application.data = {0x01, 0x02};
  EXPECT_EQ(written(block_of(MetadataType::APPLICATION, 6, application)),
            (Bytes{0x02, 0x00, 0x00, 0x06, 'T', 'E', 'S', 'T', 0x01, 0x02}));
  // The length says more data than the block holds: refused rather than read past it.
  EXPECT_TRUE(refused(block_of(MetadataType::APPLICATION, 7, application)));
  // A length of 3 cannot even hold the 4-byte id.
  EXPECT_TRUE(refused(block_of(MetadataType::APPLICATION, 3, application)));

  SeekTable table;
  // Two points of 18 bytes make the length of 36. The placeholder is written with a sample number
  // of all ones and zeros after it.
  table.points = {{0x1122, 0x3344, 4096}, kPlaceholderSeekPoint};
  EXPECT_EQ(written(block_of(MetadataType::SEEKTABLE, 36, table)),
            (Bytes{0x03, 0x00, 0x00, 0x24, 0,    0,    0,    0,    0,    0,    0x11, 0x22, 0, 0, 0, 0, 0, 0, 0x33, 0x44,
                   0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0, 0, 0, 0, 0, 0, 0,    0}));

  // An unknown type is written with its number as given, 100 being 0x64. The length decides how
  // much is taken: two of the three bytes here, while a length beyond the data is refused below.
  EXPECT_EQ(written(block_of(static_cast<MetadataType>(100), 2, UnknownBlock{{0xAB, 0xCD, 0xEF}})),
            (Bytes{0x64, 0x00, 0x00, 0x02, 0xAB, 0xCD}));
  EXPECT_TRUE(refused(block_of(static_cast<MetadataType>(100), 4, UnknownBlock{{0xAB}})));
  // Type 127 is refused even with nothing in it.
  EXPECT_TRUE(refused(block_of(static_cast<MetadataType>(127), 0, UnknownBlock{})));
  // Contents of another type than the block says.
  EXPECT_TRUE(refused(block_of(MetadataType::SEEKTABLE, 0, VorbisComment{})));
}

// ---- frame header ----

FrameHeader header_of(std::uint32_t blocksize, std::uint32_t rate, std::uint32_t channels = 2,
                      std::uint32_t bits_per_sample = 16, std::uint64_t number = 0) {
  FrameHeader header;
  header.blocksize = blocksize;
  header.sample_rate = rate;
  header.channels = channels;
  header.bits_per_sample = bits_per_sample;
  header.number = number;
  return header;
}

// The header's bytes before the CRC-8, which is checked here.
Bytes header_bytes(const FrameHeader& header, bool subset = true) {
  BitBuffer bb = test::writer();
  EXPECT_TRUE(write_frame_header(header, subset, bb));
  Bytes bytes = bytes_of(bb);
  EXPECT_EQ(bytes.back(), crc8(std::span(bytes).first(bytes.size() - 1)));
  bytes.pop_back();
  return bytes;
}

TEST(WriteFrameHeader, TheCommonCase) {
  BitBuffer bb = test::writer();
  // The third byte joins block size code 12 and rate code 9. The fourth holds channels less one in
  // its high half and the 16-bit size code 4, shifted up by one, in its low half, giving 0x18. The
  // frame number 0 takes one byte, and the CRC-8 ends the header.
  ASSERT_TRUE(write_frame_header(header_of(4096, 44100), true, bb));
  EXPECT_EQ(bytes_of(bb), (Bytes{0xFF, 0xF8, 0xC9, 0x18, 0x00, 0xC2}));
}

TEST(WriteFrameHeader, BlockSizeCodesAndTails) {
  struct Case {
    std::uint32_t blocksize;
    Bytes third_byte_and_tail;  // the code in the high nibble (rate code 9 below), then the tail
  };
  // A size without a code of its own is stored less one: in 8 bits under code 6 as long as that
  // fits, otherwise in 16 bits under code 7. So 200 gives 199, 257 gives 0x0100, and 65536 is the
  // largest size possible.
  const Case cases[] = {
      {192, {0x19}},
      {576, {0x29}},
      {1152, {0x39}},
      {2304, {0x49}},
      {4608, {0x59}},
      {256, {0x89}},
      {4096, {0xC9}},
      {32768, {0xF9}},
      {200, {0x69, 199}},
      {4095, {0x79, 0x0F, 0xFE}},
      {65536, {0x79, 0xFF, 0xFF}},
      {1, {0x69, 0}},
      {257, {0x79, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    const Bytes bytes = header_bytes(header_of(c.blocksize, 44100));
    Bytes got = {bytes[2]};
    // The tail starts at index 5: four fixed bytes, then the number, which takes a single byte
    // because it is 0.
    got.insert(got.end(), bytes.begin() + 5, bytes.end());
    EXPECT_EQ(got, c.third_byte_and_tail) << c.blocksize;
  }
  BitBuffer bb = test::writer();
  // Subset is off, so the refusal comes from the size itself: 65537 less one does not fit 16 bits.
  EXPECT_FALSE(write_frame_header(header_of(65537, 44100), false, bb));
  EXPECT_FALSE(write_frame_header(header_of(0, 44100), false, bb));
  EXPECT_EQ(bb.total_bits(), 0u);  // refused before anything was written
}

TEST(WriteFrameHeader, SampleRateCodesAndTails) {
  struct Case {
    std::uint32_t rate;
    bool subset;
    Bytes third_byte_and_tail;  // block size 4096 (code 12)
  };
  // Rates without a code are stored in kHz in 8 bits (code 12), Hz in 16 bits (13) or tens of Hz
  // in 16 bits (14). 255000 is 255 kHz, but 256 no longer fits, so 256000 becomes 25600 tens, or
  // 0x6400. 100001 fits none of them and gets code 0, which is accepted outside the subset alone.
  const Case cases[] = {
      {8000, true, {0xC4}},
      {22050, true, {0xC6}},
      {96000, true, {0xCB}},
      {11025, true, {0xCD, 0x2B, 0x11}},
      {88200, true, {0xCE, 0x22, 0x74}},
      {50000, true, {0xCC, 50}},
      {256000, true, {0xCE, 0x64, 0x00}},
      {255000, true, {0xCC, 255}},
      {100001, false, {0xC0}},
      {65535, true, {0xCD, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    const Bytes bytes = header_bytes(header_of(4096, c.rate), c.subset);
    Bytes got = {bytes[2]};
    got.insert(got.end(), bytes.begin() + 5, bytes.end());
    EXPECT_EQ(got, c.third_byte_and_tail) << c.rate;
  }
  BitBuffer bb = test::writer();
  EXPECT_FALSE(write_frame_header(header_of(4096, 100001), true, bb));
  EXPECT_FALSE(write_frame_header(header_of(4096, 700000), false, bb));  // tens of Hz beyond 16 bits
  EXPECT_EQ(bb.total_bits(), 0u);
}

TEST(WriteFrameHeader, ChannelsSampleSizeAndNumber) {
  // Frame numbers are coded in the manner of UTF-8, so the ones used here sit at steps in length:
  // 128 needs two bytes, 2048 three, and the largest frame number six.
  FrameHeader header = header_of(4096, 44100, 2, 24, 128);
  header.channel_assignment = ChannelAssignment::MID_SIDE;
  Bytes bytes = header_bytes(header);
  EXPECT_EQ(bytes[3], 0xAC);  // MID_SIDE 10, size code 6
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), (Bytes{0xC2, 0x80}));

  header.channel_assignment = ChannelAssignment::LEFT_SIDE;
  header.bits_per_sample = 8;
  header.number = 2048;
  bytes = header_bytes(header);
  // LEFT_SIDE is 8 and the 8-bit size code is 1, which lands as 2 in the low half.
  EXPECT_EQ(bytes[3], 0x82);
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), (Bytes{0xE0, 0xA0, 0x80}));

  header.channel_assignment = ChannelAssignment::RIGHT_SIDE;
  header.bits_per_sample = 17;  // no code: taken from STREAMINFO
  header.number = 0x7FFFFFFF;
  bytes = header_bytes(header);
  EXPECT_EQ(bytes[3], 0x90);
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), (Bytes{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}));

  bytes = header_bytes(header_of(4096, 44100, 8, 20));
  // Independent channels are stored as their count less one, so 8 gives 7. The 20-bit size code 5
  // lands as A.
  EXPECT_EQ(bytes[3], 0x7A);

  BitBuffer bb = test::writer();
  header.number = 0x80000000u;  // beyond the frame-number form
  EXPECT_FALSE(write_frame_header(header, true, bb));
  // The number just refused as a frame number is accepted as a sample number, which may be longer
  // and here takes seven bytes.
  header.number_type = FrameNumberType::SAMPLE_NUMBER;
  bytes = header_bytes(header);
  // A sample number is a variable-blocksize stream's, whose reader wants the size in a tail:
  // code 7 and 4095 in 16 bits.
  EXPECT_EQ(bytes[2] >> 4, 7);
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), (Bytes{0xFE, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x0F, 0xFF}));

  FrameHeader wrong = header_of(4096, 44100, 3, 16);
  wrong.channel_assignment = ChannelAssignment::LEFT_SIDE;
  BitBuffer other = test::writer();
  // Side coding is defined for two channels, so it is refused with three. Nine channels exceed
  // what the header can express.
  EXPECT_FALSE(write_frame_header(wrong, true, other));
  EXPECT_FALSE(write_frame_header(header_of(4096, 44100, 9, 16), true, other));
}

// ---- subframes ----

TEST(WriteSubframe, ConstantAndVerbatim) {
  BitBuffer bb = test::writer();
  ASSERT_TRUE(write_constant_subframe({-3}, 8, 0, bb));
  EXPECT_EQ(all_bits(bb),
            "00000000"
            "11111101");

  bb = test::writer();
  // The 6 bits are what remains after the 2 wasted ones are removed. Wasted bits set the lowest
  // bit of the subframe header, followed by their count in unary: 01 means two.
  ASSERT_TRUE(write_constant_subframe({5}, 6, 2, bb));
  EXPECT_EQ(all_bits(bb),
            "00000001"
            "01"
            "000101");

  bb = test::writer();
  const std::vector<std::int32_t> samples = {1, -1, 2, 7};
  // The block size of 3 decides how many samples are written, so the 7 at the end is left out.
  ASSERT_TRUE(write_verbatim_subframe({samples}, 3, 4, 0, bb));
  EXPECT_EQ(all_bits(bb),
            "00000010"
            "0001"
            "1111"
            "0010");
  bb = test::writer();
  EXPECT_FALSE(write_verbatim_subframe({samples}, 5, 4, 0, bb));  // fewer samples than the block
}

RiceContents rice_of(std::vector<std::uint32_t> parameters, std::vector<std::uint32_t> raw_bits = {}) {
  RiceContents rice;
  // Widths not given are filled with zeros, so there is one for each partition and tests without
  // escapes can leave them out.
  raw_bits.resize(parameters.size());
  rice.parameters = std::move(parameters);
  rice.raw_bits = std::move(raw_bits);
  return rice;
}

TEST(WriteSubframe, Fixed) {
  // Signed residuals are folded to 0, 2 and 1. With parameter 1, each is its upper part in unary
  // and then one low bit: 0 becomes 10, 2 becomes 010 and 1 becomes 11.
  const std::vector<std::int32_t> residual = {0, 1, -1};
  const RiceContents rice = rice_of({1});
  SubframeFixed fixed;
  fixed.order = 1;
  fixed.warmup[0] = 5;
  fixed.residual = residual;
  fixed.entropy_coding_method.contents = &rice;
  BitBuffer bb = test::writer();
  // The count passed is that of the residuals, not of the block: 3 here with order 1, and 2 below
  // with order 2, for a block of 4 either way.
  ASSERT_TRUE(write_fixed_subframe(fixed, 3, 8, 0, bb));
  EXPECT_EQ(all_bits(bb),
            "00010010"
            "00000101"
            "00"
            "0000"
            "0001"
            "10"
            "010"
            "11");

  // Order 2 of a 16-bit subframe: header 0x14; with 3 wasted bits 0x15 and the unary 001.
  fixed.order = 2;
  fixed.warmup[1] = -1;
  bb = test::writer();
  ASSERT_TRUE(write_fixed_subframe(fixed, 2, 16, 0, bb));
  EXPECT_EQ(all_bits(bb).substr(0, 8), "00010100");
  bb = test::writer();
  ASSERT_TRUE(write_fixed_subframe(fixed, 2, 13, 3, bb));
  EXPECT_EQ(all_bits(bb).substr(0, 11 + 13),
            "00010101"
            "001"
            "0000000000101");

  // Fixed predictors go up to order 4.
  fixed.order = 5;
  bb = test::writer();
  EXPECT_FALSE(write_fixed_subframe(fixed, 2, 16, 0, bb));
}

TEST(WriteSubframe, Lpc) {
  // Folded, 3 becomes 6. With parameter 2 that is one whole step of 4 and a remainder of 2,
  // written 01 and 10.
  const std::vector<std::int32_t> residual = {3};
  const RiceContents rice = rice_of({2});
  SubframeLpc lpc;
  lpc.order = 2;
  lpc.qlp_coeff_precision = 5;
  lpc.quantization_level = 3;
  lpc.qlp_coeff[0] = 7;
  lpc.qlp_coeff[1] = -8;
  lpc.warmup[0] = 1;
  lpc.warmup[1] = 2;
  lpc.residual = residual;
  lpc.entropy_coding_method.contents = &rice;
  BitBuffer bb = test::writer();
  // The order and the precision are stored less one: order 2 as 1 in the header, precision 5 as
  // 0100. The shift takes 5 signed bits, and each coefficient takes as many bits as the precision
  // says.
  ASSERT_TRUE(write_lpc_subframe(lpc, 1, 8, 0, bb));
  EXPECT_EQ(all_bits(bb),
            "01000010"
            "00000001"
            "00000010"
            "0100"
            "00011"
            "00111"
            "11000"
            "00"
            "0000"
            "0010"
            "0110");

  Subframe subframe;
  subframe.type = SubframeType::LPC;
  subframe.lpc = lpc;
  bb = test::writer();
  // This call takes the block size, 3, and has to subtract the order to find the single residual.
  // The same 57 bits as above show that it does.
  ASSERT_TRUE(write_subframe(subframe, 3, 8, bb));
  EXPECT_EQ(bb.total_bits(), 57u);

  auto broken = lpc;
  broken.qlp_coeff[0] = 16;  // does not fit 5 bits
  bb = test::writer();
  EXPECT_FALSE(write_lpc_subframe(broken, 1, 8, 0, bb));
  broken = lpc;
  broken.qlp_coeff_precision = 16;
  EXPECT_FALSE(write_lpc_subframe(broken, 1, 8, 0, bb));
  broken = lpc;
  // The shift's 5 signed bits reach down to -16.
  broken.quantization_level = -17;
  EXPECT_FALSE(write_lpc_subframe(broken, 1, 8, 0, bb));
}

// ---- partitioned residual ----

TEST(WriteRiceResidual, PartitionsTakeTheBlockDividedEquallyTheFirstLessTheOrder) {
  // Block size 4096, predictor order 4, partition order 2: 1020, 1024, 1024 and 1024 zeros,
  // each zero a 1 bit and its parameter's low bits.
  const std::vector<std::int32_t> residual(4092, 0);
  const std::vector<std::uint32_t> parameters = {0, 1, 2, 3};
  const std::vector<std::uint32_t> raw(4, 0);
  BitBuffer bb = test::writer();
  ASSERT_TRUE(write_rice_residual(bb, residual, 4, parameters, raw, 2));
  // The 16 bits are the four 4-bit parameters. A zero costs one bit plus its partition's
  // parameter, so 1024 zeros cost 2048, 3072 and 4096 bits in the later partitions.
  EXPECT_EQ(bb.total_bits(), 16u + 1020 + 2048 + 3072 + 4096);
  const std::string bits = all_bits(bb);
  EXPECT_EQ(bits.substr(0, 4), "0000");
  EXPECT_EQ(bits.substr(4, 1020), std::string(1020, '1'));
  // The second partition starts at bit 4 + 1020 = 1024, with its parameter 1 and then its first
  // zero.
  EXPECT_EQ(bits.substr(1024, 6),
            "0001"
            "10");
}

TEST(WriteRiceResidual, RiceCodesAndEscapes) {
  const std::vector<std::int32_t> residual = {-4, 3, 0, 5};
  BitBuffer bb = test::writer();
  // The residuals fold to 7, 6, 0 and 10. With parameter 2, 10 is two steps of 4 and a remainder
  // of 2: 001, then 10.
  ASSERT_TRUE(write_rice_residual(bb, residual, 0, std::vector<std::uint32_t>{2}, std::vector<std::uint32_t>{0}, 0));
  EXPECT_EQ(all_bits(bb),
            "0010"
            "0111"
            "0110"
            "100"
            "00110");

  // Partition order 1: 2 and 2 residuals; the second partition escaped to 4-bit raw values.
  bb = test::writer();
  ASSERT_TRUE(
      write_rice_residual(bb, residual, 0, std::vector<std::uint32_t>{2, 15}, std::vector<std::uint32_t>{0, 4}, 1));
  // Parameter 15 marks the escape. The raw width follows in 5 bits, then 0 and 5 as plain signed
  // 4-bit values without folding.
  EXPECT_EQ(all_bits(bb),
            "0010"
            "0111"
            "0110"
            "1111"
            "00100"
            "0000"
            "0101");

  // An escape of width 0 writes 4 + 5 bits and nothing for its (zero) residuals.
  const std::vector<std::int32_t> zeros(3, 0);
  bb = test::writer();
  ASSERT_TRUE(write_rice_residual(bb, zeros, 0, std::vector<std::uint32_t>{15}, std::vector<std::uint32_t>{0}, 0));
  EXPECT_EQ(all_bits(bb),
            "1111"
            "00000");
}

TEST(WriteRiceResidual, RefusesPartitionsThatWouldLoseResiduals) {
  const std::vector<std::int32_t> residual(7, 1);
  const std::vector<std::uint32_t> parameters(4, 1), raw(4, 0);
  BitBuffer bb = test::writer();
  EXPECT_FALSE(write_rice_residual(bb, residual, 0, parameters, raw, 1));  // 7 does not split in two
  EXPECT_FALSE(write_rice_residual(bb, residual, 0, std::span(parameters).first(1), raw, 2));  // too few parameters
  // An escape of width 0 states that the residuals are zero. These are ones and would be lost, so
  // it is refused. The next call's parameter, 16, does not fit its 4 bits.
  EXPECT_FALSE(write_rice_residual(bb, residual, 0, std::vector<std::uint32_t>{15}, std::vector<std::uint32_t>{0}, 0));
  EXPECT_FALSE(write_rice_residual(bb, residual, 0, std::vector<std::uint32_t>{16}, std::vector<std::uint32_t>{0}, 0));
  // The seven residuals and one warm-up sample make a block of 8, which splits evenly into four
  // partitions of 2. The first gives up one place to the warm-up sample and holds a single
  // residual.
  EXPECT_TRUE(write_rice_residual(bb, residual, 1, parameters, raw, 2));  // 8 samples, the first partition 1
}

}  // namespace
}  // namespace velk
