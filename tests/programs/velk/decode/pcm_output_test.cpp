// Container headers, their size limits and the size fix-up of the decode output.
#include "decode/pcm_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "encode/input_primitives.h"

namespace velk::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The two false arguments are the byte order and sign meant for raw output; WAVE sets its own, as
// the 8-bit case below shows by coming out unsigned.
OutputFormat wave(unsigned bits, unsigned channels, std::uint32_t rate = 44100) {
  return make_output_format(Container::WAVE, bits, channels, rate, false, false);
}

// Here too the last two arguments give way to the container: 16-bit AIFF is big-endian although
// false is passed.
OutputFormat aiff(unsigned bits, unsigned channels, std::uint32_t rate = 44100) {
  return make_output_format(Container::AIFF, bits, channels, rate, false, false);
}

// WAVE is little-endian and unsigned at 8 bits but signed above, while AIFF is big-endian and
// signed at 8 bits as well. Raw output takes both properties from the caller and has no header.
TEST(OutputFormat, ContainerDecidesByteOrderAndSign) {
  EXPECT_TRUE(wave(8, 1).unsigned_samples);
  EXPECT_FALSE(wave(16, 1).unsigned_samples);
  EXPECT_FALSE(wave(24, 1).big_endian);
  EXPECT_FALSE(aiff(8, 1).unsigned_samples);
  EXPECT_TRUE(aiff(16, 1).big_endian);
  const OutputFormat raw = make_output_format(Container::RAW, 16, 2, 8000, true, true);
  EXPECT_TRUE(raw.big_endian);
  EXPECT_TRUE(raw.unsigned_samples);
  EXPECT_TRUE(container_header(raw, 100).bytes.empty());
}

TEST(WaveHeader, SixteenBitStereo) {
  const ContainerHeader header = wave_header(wave(16, 2), 1000);
  // The RIFF size counts what follows its own field: 36 further header bytes and 4000 of data make
  // 4036, stored low byte first as C4 0F.
  const Bytes expected = {'R',  'I', 'F', 'F', 0xC4, 0x0F, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                          ' ',  16,  0,   0,   0,    1,    0,   2,   0,   0x44, 0xAC, 0,    0,   0x10, 0xB1,
                          0x02, 0,   4,   0,   16,   0,    'd', 'a', 't', 'a',  0xA0, 0x0F, 0,   0};
  EXPECT_EQ(header.bytes, expected);  // byte rate 176400, block alignment 4, data 4000
  // These offsets are what patch_container_sizes later writes through, so they must point at the
  // size fields themselves and not at the chunk tags before them. This header has no frame count,
  // hence the empty position.
  EXPECT_EQ(header.positions.container_size, 4u);
  EXPECT_EQ(header.positions.data_size, 40u);
  EXPECT_FALSE(header.positions.frame_count);
}

// Seven bytes of 8-bit mono need one pad byte to end on an even offset. The RIFF size becomes 36 +
// 8 = 44, while the data size stays 7 so that a reader does not take the pad for a sample. Both
// values are below 256, so looking at the lowest byte of each field is enough.
TEST(WaveHeader, OddDataCountsThePadByteInTheRiffSizeOnly) {
  const ContainerHeader header = wave_header(wave(8, 1), 7);
  ASSERT_EQ(header.bytes.size(), kWaveHeaderLength);
  EXPECT_EQ(header.bytes[4], 36 + 8);
  EXPECT_EQ(header.bytes[40], 7);
}

TEST(WaveHeader, ExtensibleWithValidBitsAndTheDefaultChannelMask) {
  OutputFormat format = wave(20, 2, 48000);
  format.wave_extensible = true;
  const ContainerHeader header = wave_header(format, 1000);
  // 1000 samples of 2 channels at 3 bytes are 6000 bytes, 0x1770. The fmt chunk has 40 bytes
  // instead of 16, so the RIFF size is 60 + 6000 = 6060, or 0x17AC, and the data size field moves
  // from offset 40 to 64.
  const Bytes expected = {
      'R',  'I',  'F',  'F',  0xAC, 0x17, 0,    0,    'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',
      40,   0,    0,    0,    0xFE, 0xFF, 2,    0,    0x80, 0xBB, 0,    0,    0x00, 0x65, 0x04, 0,  // 288000 bytes/s
      6,    0,    24,   0,    22,   0,    20,   0,    3,    0,    0,    0,  // 3-byte samples, 20 valid bits, FL|FR
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
      'd',  'a',  't',  'a',  0x70, 0x17, 0,    0};
  EXPECT_EQ(header.bytes, expected);
  EXPECT_EQ(header.bytes.size(), kWaveExtensibleHeaderLength);
  EXPECT_EQ(header.positions.data_size, 64u);
  // The plain header of the same stream names the 24-bit container.
  EXPECT_EQ(wave_header(wave(20, 2, 48000), 1000).bytes[34], 24);
}

// 2^31 samples of 16-bit stereo: 8 GiB of data.
constexpr std::uint64_t kHugeSamples = std::uint64_t{1} << 31;

// The header RF64 output gets for 2^31 samples, 80 bytes long. The two 32-bit size fields hold
// 0xFFFFFFFF to send the reader to the ds64 chunk, whose 64-bit values begin at offset 20. The
// RIFF size there is 0x200000048: 8 GiB and the 72 header bytes after its field.
Bytes rf64_stereo_header() {
  return {'R',  'F',  '6',  '4',  0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'd',  's',  '6',  '4',
          28,   0,    0,    0,    0x48, 0,    0,    0,    2,   0,   0,   0,  // RIFF size: 72 header bytes and the data
          0,    0,    0,    0,    2,    0,    0,    0,                       // data size
          0,    0,    0,    0x80, 0,    0,    0,    0,                       // samples
          0,    0,    0,    0,                                               // no table
          'f',  'm',  't',  ' ',  16,   0,    0,    0,    1,   0,   2,   0,   0x44, 0xAC, 0,    0,
          0x10, 0xB1, 0x02, 0,    4,    0,    16,   0,    'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF};
}

// The bytes of `header` with the ds64 sizes of `samples` 16-bit stereo samples.
Bytes with_ds64_sizes(Bytes header, std::uint64_t samples) {
  // A sample here means one value for both channels, so it takes 4 bytes.
  const std::uint64_t data = samples * 4;
  // The order is that of the ds64 fields: RIFF size, data size, sample count. For 11 samples
  // behind the 80-byte header they are 72 + 44 = 116, 44 and 11.
  const std::uint64_t values[3] = {header.size() - 8 + data, data, samples};
  for (int field = 0; field < 3; ++field) {
    // The fields lie at offsets 20, 28 and 36, low byte first. The 32-bit size fields are left at
    // 0xFFFFFFFF, as the file stays RF64 however small the sizes become.
    for (int k = 0; k < 8; ++k) header[20 + 8 * field + k] = static_cast<std::uint8_t>(values[field] >> (8 * k));
  }
  return header;
}

TEST(WaveHeader, TooLargeForThirtyTwoBitsIsRf64) {
  const ContainerHeader header = wave_header(wave(16, 2), kHugeSamples);
  EXPECT_EQ(header.bytes, rf64_stereo_header());
  EXPECT_EQ(header.positions.ds64, 20u);
  EXPECT_EQ(header.positions.data_size, 76u);
  // One sample fewer than the 32-bit limit stays a plain header.
  EXPECT_EQ(wave_header(wave(16, 2), 1073741814).bytes.size(), kWaveHeaderLength);
  // 1073741815 samples are 4294967260 bytes, and with 36 header bytes the RIFF size would be
  // 4294967296, one more than 32 bits hold. With one sample fewer it is 4294967292 and fits.
  EXPECT_EQ(wave_header(wave(16, 2), 1073741815).bytes.size(), kWaveHeaderLength + kDs64ChunkLength);
}

TEST(AiffHeader, EightBitMono) {
  const ContainerHeader header = aiff_header(aiff(8, 1), 7);
  // The SSND size is 15, its 8 bytes of offset and block size and the 7 samples, without the pad
  // byte. The FORM size does count the pad: 46 + 8 = 54. In the rate, 0x400E is the exponent 15
  // above the bias 0x3FFF, and the mantissa starts with 0xAC44, which is 44100.
  const Bytes expected = {'F', 'O', 'R', 'M', 0,   0,   0, 54, 'A', 'I', 'F',  'F',  'C',  'O',  'M', 'M', 0, 0,
                          0,   18,  0,   1,   0,   0,   0, 7,  0,   8,   0x40, 0x0E, 0xAC, 0x44, 0,   0,   0, 0,
                          0,   0,   'S', 'S', 'N', 'D', 0, 0,  0,   15,  0,    0,    0,    0,    0,   0,   0, 0};
  EXPECT_EQ(header.bytes, expected);
  EXPECT_EQ(header.positions.container_size, 4u);
  EXPECT_EQ(header.positions.frame_count, 22u);
  EXPECT_EQ(header.positions.data_size, 42u);
}

TEST(AiffHeader, ExtendedRateIsTheInverseOfTheReader) {
  // The list runs from the smallest nonzero rate to the largest 32-bit one, so the mantissa is
  // shifted by the full 31 places at one end and by none at the other.
  for (const std::uint32_t rate : {1u, 2u, 8000u, 22050u, 44100u, 48000u, 96000u, 655350u, 0xFFFFFFFFu}) {
    const auto bytes = extended_rate_bytes(rate);
    std::uint8_t raw[10];
    std::copy(bytes.begin(), bytes.end(), raw);
    std::uint32_t decoded = 0;
    ASSERT_TRUE(encode::decode_extended_rate(raw, decoded)) << rate;
    EXPECT_EQ(decoded, rate);
  }
  // Zero has no leading one bit to normalize on and the reader refuses it, so it is checked by its
  // bytes outside the round trip.
  EXPECT_EQ(extended_rate_bytes(0), (std::array<std::uint8_t, 10>{}));
}

// The test tries `largest_fitting` and the count right after it, so the value must be the exact
// edge and not just some count that fits.
struct LimitCase {
  Container container;
  unsigned bits;
  unsigned channels;
  std::uint64_t largest_fitting;  // samples
};

TEST(ContainerLimits, DataPadAndHeaderMustFitTheSizeFields) {
  // In the first case 36 + 4294967258 is 4294967294, which fits. One more sample makes the data
  // odd, its pad brings it to 4294967260, and the sum is 2^32. AIFF has 46 header bytes to count
  // instead of 36, so its edge lies 10 bytes lower.
  const LimitCase cases[] = {
      {Container::WAVE, 8, 1, 4294967258},   // odd data would need a pad byte past the limit
      {Container::WAVE, 16, 1, 2147483629},  // 4294967258 bytes
      {Container::WAVE, 24, 2, 715827876},   // 4294967256 bytes
      {Container::AIFF, 8, 1, 4294967248},  {Container::AIFF, 16, 2, 1073741812},  // 4294967248 bytes
  };
  for (const LimitCase& c : cases) {
    const OutputFormat format = make_output_format(c.container, c.bits, c.channels, 44100, false, false);
    EXPECT_TRUE(sizes_fit_32_bits(format, c.largest_fitting)) << c.bits << "/" << c.channels;
    EXPECT_FALSE(sizes_fit_32_bits(format, c.largest_fitting + 1)) << c.bits << "/" << c.channels;
    // The largest 64-bit count guards against wrapped sums: for 8-bit mono, adding the pad byte
    // alone would give 0, which would look like an empty file that fits.
    EXPECT_FALSE(sizes_fit_32_bits(format, ~std::uint64_t{0}));
    // Beyond the 32-bit sizes WAVE goes on as RF64; AIFF cannot.
    EXPECT_EQ(container_sizes_fit(format, c.largest_fitting + 1), c.container == Container::WAVE);
  }
  OutputFormat extensible = make_output_format(Container::WAVE, 16, 1, 44100, false, false);
  extensible.wave_extensible = true;  // 24 more header bytes that the RIFF size counts
  // The 24 extra bytes cost 12 samples of 2 bytes against the plain 16-bit mono limit of
  // 2147483629. The RIFF size is then 60 + 4294967234 = 4294967294.
  EXPECT_TRUE(sizes_fit_32_bits(extensible, 2147483617));
  EXPECT_FALSE(sizes_fit_32_bits(extensible, 2147483618));
}

// Gives each test a file path that holds the process id, so test runs side by side do not share a
// file. TearDown also serves the test that creates no file, as removing a missing path is no
// error.
class SizePatch : public ::testing::Test {
 protected:
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("velk_size_patch_" + std::to_string(::getpid()) + ".out");
  void TearDown() override { std::filesystem::remove(path_); }

  void write(const Bytes& bytes) {
    // Opening for output truncates the file, so a shorter file written in a later round keeps no
    // tail of the one before.
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes read() {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SizePatch, RewritesTheHeaderAsIfTheCountHadBeenKnown) {
  // The formats cover both pad cases: 11 samples take 99 bytes in the first and 11 in the second,
  // each with a pad byte, and 110 in the third without one.
  for (const OutputFormat& format : {wave(24, 3), aiff(8, 1), aiff(16, 5)}) {
    const std::uint64_t samples = 11;
    // The pad byte has the same nonzero value as the audio, so the final comparison also shows
    // that the patching leaves it alone.
    const Bytes audio(container_data_size(format, samples) + (container_data_size(format, samples) & 1), 0x5A);
    // The header for 0 samples stands for output begun before the length was known. It has the
    // same length as the final one, so the sizes can be rewritten in place without moving the
    // audio.
    Bytes file = container_header(format, 0).bytes;
    file.insert(file.end(), audio.begin(), audio.end());
    write(file);
    ASSERT_TRUE(patch_container_sizes(path_.string(), format, container_header(format, 0).positions, samples));
    Bytes expected = container_header(format, samples).bytes;
    expected.insert(expected.end(), audio.begin(), audio.end());
    EXPECT_EQ(read(), expected) << container_name(format.container) << " " << format.channels;
  }
}

TEST_F(SizePatch, Rf64SizesAreRewrittenInTheDs64Chunk) {
  const Bytes audio(44, 0x5A);  // 11 samples
  Bytes file = rf64_stereo_header();
  file.insert(file.end(), audio.begin(), audio.end());
  write(file);
  // The positions come from the huge header because only that one has a ds64 offset. Patching down
  // to 11 samples does not turn the file back into plain WAVE: the 64-bit fields change and the
  // 32-bit ones keep 0xFFFFFFFF.
  ASSERT_TRUE(patch_container_sizes(path_.string(), wave(16, 2), wave_header(wave(16, 2), kHugeSamples).positions, 11));
  Bytes expected = with_ds64_sizes(rf64_stereo_header(), 11);
  expected.insert(expected.end(), audio.begin(), audio.end());
  EXPECT_EQ(read(), expected);
}

TEST_F(SizePatch, APlainHeaderIsWidenedWhenTheStreamOutgrowsIt) {
  const Bytes audio(4000, 0xA5);
  Bytes file = wave_header(wave(16, 2), 0).bytes;
  file.insert(file.end(), audio.begin(), audio.end());
  write(file);
  SizeFieldPositions positions = wave_header(wave(16, 2), 0).positions;
  // Widening is due only for a plain WAVE header whose sizes no longer fit. 1000 samples fit, and
  // AIFF has no wider form to go to, so the answer there is no even for 8 GiB.
  EXPECT_TRUE(needs_widening(wave(16, 2), positions, kHugeSamples));
  EXPECT_FALSE(needs_widening(wave(16, 2), positions, 1000));
  EXPECT_FALSE(needs_widening(aiff(16, 2), aiff_header(aiff(16, 2), 0).positions, kHugeSamples));
  // The ds64 chunk goes in after the first 12 bytes and pushes the rest back by 36, which takes
  // the data size field from 40 to 76. `positions` is updated along with the file, and the
  // patching below depends on that, since the old offsets would now hit other fields.
  ASSERT_TRUE(widen_to_rf64(path_.string(), "out.wav", positions));
  EXPECT_EQ(positions.ds64, 20u);
  EXPECT_EQ(positions.data_size, 76u);
  EXPECT_FALSE(needs_widening(wave(16, 2), positions, kHugeSamples));
  // The sizes written here are those of the 1000 samples there are.
  ASSERT_TRUE(patch_container_sizes(path_.string(), wave(16, 2), positions, 1000));
  Bytes expected = with_ds64_sizes(rf64_stereo_header(), 1000);
  expected.insert(expected.end(), audio.begin(), audio.end());
  EXPECT_EQ(read(), expected);
}

// Nothing was written to the path, so opening it fails. The call has to return false and name both
// the file and the container's kind of chunk.
TEST_F(SizePatch, MissingFileIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(patch_container_sizes(path_.string(), wave(16, 2), wave_header(wave(16, 2), 0).positions, 5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR, couldn't open file " + path_.string() + " while fixing up WAVE chunk size\n");
}

}  // namespace
}  // namespace velk::decode
