// A VELK stream given to the encoder: decoded, checked against its signature and encoded again
// with the new settings, with its tags, cue sheet and APPLICATION blocks; and input whose
// padding bits below the valid ones are not zero.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "encode/encode_driver_support.h"
#include "encode/pcm_input_support.h"
#include "support/test_signal.h"
#include "velk/file_encoder.h"

namespace velk::encode::test {
namespace {

Channels music(unsigned channels, unsigned bits, std::size_t samples) {
  return velk::test::make_signal(velk::test::SignalKind::music, {44100, bits, channels}, samples, 11);
}

std::unique_ptr<StreamMetadata> comment_block(std::initializer_list<const char*> entries) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  for (const char* text : entries) {
    VorbisCommentEntry entry;
    entry.entry.assign(text, text + std::strlen(text));
    EXPECT_TRUE(comments_append(*block, entry, true));
  }
  return block;
}

// A cue sheet of two tracks and the lead-out, for a stream of `samples` samples.
std::unique_ptr<StreamMetadata> cue_sheet_block(std::uint64_t samples) {
  auto block = block_new(MetadataType::CUESHEET);
  EXPECT_TRUE(cue_sheet_insert_blank_track(*block, 0) && cue_sheet_insert_blank_track(*block, 1) &&
              cue_sheet_insert_blank_track(*block, 2));
  auto& sheet = std::get<CueSheet>(block->data);
  const std::uint64_t offsets[3] = {0, samples / 2, samples};
  const std::uint8_t numbers[3] = {1, 2, 255};
  for (std::uint32_t k = 0; k < 3; ++k) {
    sheet.tracks[k].offset = offsets[k];
    sheet.tracks[k].number = numbers[k];
    if (k < 2) {
      EXPECT_TRUE(cue_sheet_insert_blank_index(*block, k, 0));
      sheet.tracks[k].indices[0].number = 1;
    }
  }
  EXPECT_TRUE(cue_sheet_is_legal(*block, false));
  return block;
}

std::unique_ptr<StreamMetadata> application_block(const char (&id)[5], std::vector<std::uint8_t> data) {
  auto block = block_new(MetadataType::APPLICATION);
  std::copy_n(id, 4, std::get<Application>(block->data).id.begin());
  EXPECT_TRUE(application_set_data(*block, data, true));
  return block;
}

// The stream a user already has: 16-bit stereo at -0 with tags, a cue sheet and two
// APPLICATION blocks.
ByteVector old_stream(const ScratchFolder& folder, const Channels& signal, unsigned bits,
                      std::vector<StreamMetadata*> blocks) {
  const std::string path = folder.file("old.velk");
  FileEncoder encoder;
  EncoderSettings settings{
      .channels = static_cast<unsigned>(signal.size()), .bits_per_sample = bits, .blocksize = 1152};
  if (!encoder.set_filename(path) || !encoder.set_settings(settings) || !encoder.set_metadata(blocks) ||
      encoder.init() != FileEncoderState::OK) {
    ADD_FAILURE() << "encoder did not start";
    return {};
  }
  std::vector<const std::int32_t*> channels;
  for (const auto& channel : signal) channels.push_back(channel.data());
  EXPECT_TRUE(encoder.encode_channels(channels, static_cast<std::uint32_t>(signal[0].size())));
  EXPECT_TRUE(encoder.finish());
  return read_file(path);
}

TEST(Reencode, KeepsTheAudioAndTheBlocksUnderNewSettings) {
  ScratchFolder folder;
  const Channels signal = music(2, 16, 30000);
  auto tags = comment_block({"ARTIST=Someone", "REPLAYGAIN_TRACK_GAIN=-3.10 dB"});
  auto cue = cue_sheet_block(30000);
  auto first = application_block("abcd", {1, 2, 3});
  auto second = application_block("wxyz", {});
  const ByteVector old = old_stream(folder, signal, 16, {cue.get(), tags.get(), first.get(), second.get()});
  const std::string input = folder.write("old.velk", old);

  DriverSetup setup;
  setup.options.encoder.blocksize = 4096;
  // No -S: the seek table is made of the kept cue sheet's index points alone.
  setup.options.seekpoint_specs.clear();
  setup.options.seekpoint_spec_count = 0;
  auto run_tags = comment_block({"COMMENT=recompressed"});
  setup.options.tag_block = run_tags.get();
  const std::string output = folder.file("new.velk");
  const DriverRun run = run_driver(Entry::velk, input, output, setup.options);
  ASSERT_EQ(run.result, 0) << run.messages;
  EXPECT_EQ(run.messages, "");

  const Decoded before = decode_stream(old);
  const Decoded after = decode_stream(read_file(output));
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.samples, signal);
  EXPECT_EQ(after.info->md5sum, before.info->md5sum);
  EXPECT_EQ(after.info->total_samples, 30000u);
  EXPECT_EQ(after.info->max_blocksize, 4096u);
  ASSERT_EQ(block_types(after),
            (std::vector{MetadataType::SEEKTABLE, MetadataType::CUESHEET, MetadataType::VORBIS_COMMENT,
                         MetadataType::APPLICATION, MetadataType::APPLICATION, MetadataType::PADDING}));
  const auto& points = std::get<SeekTable>(after.blocks[0].data).points;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].sample_number, 0u);
  EXPECT_EQ(points[1].sample_number, 12288u);  // the frame holding track 2's index at 15000
  EXPECT_EQ(after.blocks[1].data, cue->data);
  const auto& comments = std::get<VorbisComment>(after.blocks[2].data).comments;
  ASSERT_EQ(comments.size(), 3u);  // the stream's own, then the run's
  EXPECT_EQ(comments[0], std::get<VorbisComment>(tags->data).comments[0]);
  EXPECT_EQ(comments[1], std::get<VorbisComment>(tags->data).comments[1]);
  EXPECT_EQ(comments[2], std::get<VorbisComment>(run_tags->data).comments[0]);
  EXPECT_EQ(after.blocks[3].data, first->data);
  EXPECT_EQ(after.blocks[4].data, second->data);
}

// Widths between whole bytes travel left-justified and come out at their own width; skip and
// until cut the decoded audio as they cut any input.
TEST(Reencode, TwentyBitsAndAnExcerpt) {
  ScratchFolder folder;
  const Channels signal = music(1, 20, 9000);
  auto cue = cue_sheet_block(9000);
  const std::string input = folder.write("old.velk", old_stream(folder, signal, 20, {cue.get()}));
  DriverSetup setup;
  setup.options.skip_spec.samples = 1000;
  setup.options.until_spec = {};
  setup.options.until_spec.samples = 5000;
  const std::string output = folder.file("new.velk");
  const DriverRun run = run_driver(Entry::velk, input, output, setup.options);
  ASSERT_EQ(run.result, 0) << run.messages;
  // The cue sheet describes the whole stream: it would be wrong for a part of it.
  EXPECT_EQ(run.messages, "old.velk: WARNING: the input's cue sheet is not kept: it does not fit an excerpt\n");
  const Decoded after = decode_stream(read_file(output));
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.info->bits_per_sample, 20u);
  EXPECT_EQ(after.samples, slice(signal, 1000, 5000));
  EXPECT_EQ(block_types(after), (std::vector{MetadataType::VORBIS_COMMENT, MetadataType::PADDING}));
}

TEST(Reencode, ADamagedStreamIsNotEncodedAgain) {
  ScratchFolder folder;
  const Channels signal = music(2, 16, 20000);
  const ByteVector old = old_stream(folder, signal, 16, {});
  struct Case {
    const char* what;
    ByteVector bytes;
    const char* message;  // the last line printed
  };
  ByteVector signature = old;
  signature[30] ^= 0x40;  // in the stored MD5 signature
  ByteVector frame = old;
  frame[frame.size() - 2000] ^= 0x10;  // inside a frame near the end
  ByteVector cut = old;
  cut.resize(old.size() / 2);
  const Case cases[] = {
      {"signature", signature, "old.velk: ERROR: MD5 signature mismatch: the decoded audio is not what was encoded\n"},
      {"frame", frame, "old.velk: ERROR during read\n"},
      {"cut", cut, "old.velk: ERROR: MD5 signature mismatch: the decoded audio is not what was encoded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = folder.write("old.velk", c.bytes);
    DriverSetup setup;
    const std::string output = folder.file("new.velk");
    const DriverRun run = run_driver(Entry::velk, input, output, setup.options);
    EXPECT_EQ(run.result, 1);
    ASSERT_GE(run.messages.size(), std::strlen(c.message));
    EXPECT_EQ(run.messages.substr(run.messages.size() - std::strlen(c.message)), c.message) << run.messages;
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// A header that promises 20 valid bits in 24-bit samples whose low bits are used: storing 20
// bits would lose them.
TEST(Reencode, PaddingBitsInUseAreRefused) {
  ScratchFolder folder;
  Bytes wave;
  wave.tag("RIFF").le32(0).tag("WAVE");
  wave_extensible_chunk(wave, 1, 24, 44100, 20, 0x4)
      .tag("data")
      .le32(9)
      .raw({0x00, 0x10, 0x00, 0x30, 0x20, 0x10, 0x01, 0x00, 0x00})
      .zeros(1);
  DriverSetup setup;
  const std::string output = folder.file("a.velk");
  const DriverRun run = run_driver(Entry::wave, folder.write("a.wav", wave.data), output, setup.options);
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.messages.find("a.wav: ERROR: the header gives 20 valid bits in 24-bit samples, but the audio uses the "
                              "bits below them; it cannot be stored as 20 bits without loss\n"),
            std::string::npos)
      << run.messages;
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace velk::encode::test
