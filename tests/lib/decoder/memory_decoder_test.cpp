// decode_from_memory over streams a FileEncoder wrote: the samples, the blocks and the
// signature check, and what a damaged or cut stream gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_signal.h"
#include "velk/file_encoder.h"
#include "velk/memory_decoder.h"
#include "velk/metadata.h"

namespace velk {
namespace {

using Channels = std::vector<std::vector<std::int32_t>>;

// Encodes through a real file, since the encoder is given a filename here, then reads the bytes
// back and deletes the file. Only the first two channels are used, and the second must be at least
// as long as the first, whose size is the count passed on. The checks are non-fatal, so after a
// failure the caller still gets whatever bytes were read.
std::vector<std::uint8_t> encoded(const Channels& signal) {
  // A name of this process and test alone: tests run side by side, and other test runs too.
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                     ("memory_decoder_" + std::to_string(::getpid()) + "_" + test + ".velk");
  FileEncoder encoder;
  EncoderSettings settings{.mid_side = true, .channels = 2, .blocksize = 1152, .max_lpc_order = 8};
  std::unique_ptr<StreamMetadata> padding = block_new(MetadataType::PADDING);
  padding->length = 10;
  // A plain pointer only: the unique_ptr above stays the owner and keeps the block alive until the
  // function returns.
  StreamMetadata* blocks[] = {padding.get()};
  EXPECT_TRUE(encoder.set_filename(path.string()) && encoder.set_settings(settings) && encoder.set_metadata(blocks));
  EXPECT_EQ(encoder.init(), FileEncoderState::OK);
  std::vector<const std::int32_t*> channels = {signal[0].data(), signal[1].data()};
  EXPECT_TRUE(encoder.encode_channels(channels, static_cast<std::uint32_t>(signal[0].size())));
  // Must come before the read below: the encoder is still in scope there, so its destructor cannot
  // have completed the file.
  EXPECT_TRUE(encoder.finish());
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

TEST(DecodeFromMemory, GivesBackTheSamplesTheBlocksAndTheSignatureCheck) {
  const Channels signal = test::make_signal(test::SignalKind::music, {44100, 16, 2}, 5000, 3);
  const std::vector<std::uint8_t> stream = encoded(signal);
  unsigned frames = 0;
  const DecodedStream decoded = decode_from_memory(stream, [&](const Frame&) { ++frames; });
  EXPECT_TRUE(decoded.completed);
  EXPECT_EQ(decoded.state, StreamDecoderState::END_OF_STREAM);
  EXPECT_EQ(decoded.samples, signal);
  // 5000 samples in blocks of 1152 make four full frames (4608 samples) and a short one of 392.
  EXPECT_EQ(frames, 5u);
  // Fatal on failure, because the next line dereferences the optional.
  ASSERT_TRUE(decoded.stream_info);
  EXPECT_EQ(decoded.stream_info->total_samples, 5000u);
  ASSERT_EQ(decoded.blocks.size(), 2u);  // the encoder's tags, then the padding
  EXPECT_EQ(decoded.blocks[1].type, MetadataType::PADDING);
  EXPECT_TRUE(decoded.errors.empty());
  EXPECT_EQ(decoded.signature_matches, std::optional<bool>(true));
}

TEST(DecodeFromMemory, ADamagedSignatureACutAndNoStreamAtAll) {
  const Channels signal = test::make_signal(test::SignalKind::noise, {44100, 16, 2}, 3000, 4);
  std::vector<std::uint8_t> stream = encoded(signal);

  // A copy, so that the cut further down starts from the undamaged stream.
  std::vector<std::uint8_t> damaged = stream;
  damaged[30] ^= 0x01;  // in the stored signature
  const DecodedStream mismatch = decode_from_memory(damaged);
  // A wrong signature does not fail the decode: it completes with the right samples, and only
  // signature_matches tells of it.
  EXPECT_TRUE(mismatch.completed);
  EXPECT_EQ(mismatch.samples, signal);
  EXPECT_EQ(mismatch.signature_matches, std::optional<bool>(false));

  stream.resize(stream.size() - 100);  // inside the last frame
  const DecodedStream cut = decode_from_memory(stream);
  EXPECT_FALSE(cut.completed);
  // This tests that the optional is empty: a cut stream gives no verdict, unlike the mismatch
  // above, which holds a value of false.
  EXPECT_FALSE(cut.signature_matches);
  // 3000 samples are two blocks of 1152 and a last one of 696, which the cut loses entirely.
  EXPECT_EQ(cut.samples[0].size(), 2304u);  // the two whole frames before the cut

  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'};
  const DecodedStream nothing = decode_from_memory(text);
  EXPECT_FALSE(nothing.completed);
  EXPECT_FALSE(nothing.stream_info);
  // The outer vector is empty, so there are not even channels without samples.
  EXPECT_TRUE(nothing.samples.empty());
}

}  // namespace
}  // namespace velk
