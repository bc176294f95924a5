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

// The two trailing flags are the byte order and sign requests. They are false here, yet 8-bit WAVE
// still comes out unsigned, because the container decides.
OutputFormat wave(unsigned bits, unsigned channels, std::uint32_t rate = 44100) {
  return make_output_format(Container::WAVE, bits, channels, rate, false, false);
}

OutputFormat aiff(unsigned bits, unsigned channels, std::uint32_t rate = 44100) {
  return make_output_format(Container::AIFF, bits, channels, rate, false, false);
}

TEST(OutputFormat, ContainerDecidesByteOrderAndSign) {
  EXPECT_TRUE(wave(8, 1).unsigned_samples);
  EXPECT_FALSE(wave(16, 1).unsigned_samples);
  EXPECT_FALSE(wave(24, 1).big_endian);
  EXPECT_FALSE(aiff(8, 1).unsigned_samples);
  EXPECT_TRUE(aiff(16, 1).big_endian);
  // RAW takes both flags as given, and has no header at all.
  const OutputFormat raw = make_output_format(Container::RAW, 16, 2, 8000, true, true);
  EXPECT_TRUE(raw.big_endian);
  EXPECT_TRUE(raw.unsigned_samples);
  EXPECT_TRUE(container_header(raw, 100).bytes.empty());
}

TEST(WaveHeader, SixteenBitStereo) {
  const ContainerHeader header = wave_header(wave(16, 2), 1000);
  // Sizes are little-endian: 1000 samples of 4 bytes give 4000 (0x0FA0), and the RIFF size is 36
  // more, 4036 (0x0FC4), since it leaves out the first 8 of the 44 header bytes.
  const Bytes expected = {'R', 'I', 'F', 'F', 0xC4, 0x0F, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                          16,  0,   0,   0,   1,    0,    2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
                          4,   0,   16,  0,   'd',  'a',  't', 'a', 0xA0, 0x0F, 0, 0};
  EXPECT_EQ(header.bytes, expected);  // byte rate 176400, block alignment 4, data 4000
  EXPECT_EQ(header.positions.container_size, 4u);
  EXPECT_EQ(header.positions.data_size, 40u);
  // This header stores no count of frames, so there is no position to patch.
  EXPECT_FALSE(header.positions.frame_count);
}

TEST(WaveHeader, OddDataCountsThePadByteInTheRiffSizeOnly) {
  const ContainerHeader header = wave_header(wave(8, 1), 7);
  ASSERT_EQ(header.bytes.size(), kWaveHeaderLength);
  // Seven data bytes plus one pad byte make 8, added to the 36 header bytes counted by the RIFF
  // size. Both values fit in the low byte of their little-endian field, so one byte is enough to
  // check.
  EXPECT_EQ(header.bytes[4], 36 + 8);
  EXPECT_EQ(header.bytes[40], 7);
}

TEST(AiffHeader, EightBitMono) {
  const ContainerHeader header = aiff_header(aiff(8, 1), 7);
  // Fields are big-endian. The FORM size is 54: 46 header bytes after its own first 8, plus 7 data
  // bytes and a pad byte. The SSND size is 15: its 8 bytes of offset and block size plus the 7
  // data bytes, without the pad.
  const Bytes expected = {'F', 'O', 'R', 'M', 0, 0, 0, 54, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18,
                          0, 1, 0, 0, 0, 7, 0, 8, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,
                          'S', 'S', 'N', 'D', 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(header.bytes, expected);
  EXPECT_EQ(header.positions.container_size, 4u);
  EXPECT_EQ(header.positions.frame_count, 22u);
  EXPECT_EQ(header.positions.data_size, 42u);
}

TEST(AiffHeader, ExtendedRateIsTheInverseOfTheReader) {
  // The list runs from the smallest nonzero rate to the largest 32-bit value, each sent through
  // the writer and back through the input side's reader.
  for (const std::uint32_t rate : {1u, 2u, 8000u, 22050u, 44100u, 48000u, 96000u, 655350u, 0xFFFFFFFFu}) {
    const auto bytes = extended_rate_bytes(rate);
    std::uint8_t raw[10];
    std::copy(bytes.begin(), bytes.end(), raw);
    std::uint32_t decoded = 0;
    ASSERT_TRUE(encode::decode_extended_rate(raw, decoded)) << rate;
    EXPECT_EQ(decoded, rate);
  }
  // Zero has no leading one bit to normalise, so it is encoded as ten zero bytes and checked apart
  // from the round trip.
  EXPECT_EQ(extended_rate_bytes(0), (std::array<std::uint8_t, 10>{}));
}

struct LimitCase {
  Container container;
  unsigned bits;
  unsigned channels;
  // Counted per channel: 715827876 samples of 24-bit stereo take 6 bytes each, 4294967256 in all.
  std::uint64_t largest_fitting;  // samples
};

TEST(ContainerLimits, DataPadAndHeaderMustFitTheSizeFields) {
  // The 32-bit size field holds at most 4294967295. WAVE adds 36 header bytes, leaving 4294967259,
  // but that is odd and its pad byte would overflow, so 4294967258 is the limit. AIFF adds 46,
  // which leaves 4294967248 in the same way.
  const LimitCase cases[] = {
      {Container::WAVE, 8, 1, 4294967258},   // odd data would need a pad byte past the limit
      {Container::WAVE, 16, 1, 2147483629},  // 4294967258 bytes
      {Container::WAVE, 24, 2, 715827876},   // 4294967256 bytes
      {Container::AIFF, 8, 1, 4294967248},
      {Container::AIFF, 16, 2, 1073741812},  // 4294967248 bytes
  };
  for (const LimitCase& c : cases) {
    const OutputFormat format = make_output_format(c.container, c.bits, c.channels, 44100, false, false);
    EXPECT_TRUE(container_sizes_fit(format, c.largest_fitting)) << c.bits << "/" << c.channels;
    EXPECT_FALSE(container_sizes_fit(format, c.largest_fitting + 1)) << c.bits << "/" << c.channels;
    // Guards against wrap-around in 64 bits: for one-byte samples, adding the pad byte would give
    // 0 and the header 36, which would seem to fit.
    EXPECT_FALSE(container_sizes_fit(format, ~std::uint64_t{0}));
  }
}

class SizePatch : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time from sharing a file.
  std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                ("velk_size_patch_" + std::to_string(::getpid()) + ".out");
  void TearDown() override { std::filesystem::remove(path_); }

  // The stream closes on return, so the bytes are in the file before the patch opens it.
  void write(const Bytes& bytes) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes read() {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SizePatch, RewritesTheHeaderAsIfTheCountHadBeenKnown) {
  // With 11 samples these formats give 99, 11 and 110 data bytes, covering odd sizes with a pad
  // byte and an even one.
  for (const OutputFormat& format : {wave(24, 3), aiff(8, 1), aiff(16, 5)}) {
    const std::uint64_t samples = 11;
    const Bytes audio(container_data_size(format, samples) + (container_data_size(format, samples) & 1), 0x5A);
    // Starts from a header written for zero samples, as when the length is not known yet. After
    // patching, the whole file must equal one whose header had the true count, so a stray write
    // into the audio shows too.
    Bytes file = container_header(format, 0).bytes;
    file.insert(file.end(), audio.begin(), audio.end());
    write(file);
    ASSERT_TRUE(patch_container_sizes(path_.string(), format, container_header(format, 0).positions, samples));
    Bytes expected = container_header(format, samples).bytes;
    expected.insert(expected.end(), audio.begin(), audio.end());
    EXPECT_EQ(read(), expected) << container_name(format.container) << " " << format.channels;
  }
}

TEST_F(SizePatch, MissingFileIsReported) {
  // Nothing has written the file in this test, so opening it must fail. TearDown still works,
  // since removing a missing path is not an error.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(patch_container_sizes(path_.string(), wave(16, 2), wave_header(wave(16, 2), 0).positions, 5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR, couldn't open file " + path_.string() + " while fixing up WAVE chunk size\n");
}

}  // namespace
}  // namespace velk::decode
