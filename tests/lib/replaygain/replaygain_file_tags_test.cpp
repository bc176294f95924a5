// The ReplayGain tags stored into finished files: in place into the padding the encoder
// reserves for them, a VORBIS_COMMENT block made for a file without one, the file's mode given
// back whether the write worked or not, and the chain's reason when it cannot be done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "metadata/chain_test_support.h"
#include "velk/metadata.h"
#include "velk/metadata_chain.h"
#include "velk/replaygain.h"

namespace velk {
namespace {

using testing::Bytes;
using testing::ScratchFolder;
using testing::operator+;

// The comments of the file's first VORBIS_COMMENT block (and its vendor string first), and the
// shapes of all its blocks.
struct FileBlocks {
  std::vector<std::string> comments;
  std::vector<testing::BlockShape> shapes;
};

FileBlocks blocks_of(const std::string& file) {
  FileBlocks result;
  MetadataChain chain;
  EXPECT_TRUE(chain.read(file));
  result.shapes = testing::shapes_of(chain);
  MetadataIterator it;
  it.init(chain);
  do {
    if (it.get_block_type() == MetadataType::VORBIS_COMMENT) {
      const auto& comments = std::get<VorbisComment>(it.get_block()->data);
      result.comments.emplace_back(comments.vendor_string.view());
      for (const VorbisCommentEntry& entry : comments.comments) result.comments.emplace_back(entry.view());
      break;
    }
  } while (it.next());
  return result;
}

struct stat status_of(const std::string& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status;
}

constexpr const char* kVendor = "reference libVELK 1.1.2 20050205";

TEST(ReplayGainFileTags, WrittenInPlaceIntoTheReservedPadding) {
  const ScratchFolder folder("rg_in_place");
  const std::string file = folder / "a.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", "-P 148 -T ARTIST=someone"));
  const Bytes before = testing::read_file(file);
  const struct stat made = status_of(file);

  // Title then album, as the program stores them; then both again, as the widest texts
  // (-24601.00 dB): the 148 bytes take all four even so.
  ASSERT_EQ(replaygain_store_title_in_file(file, -7.03f, 0.5f, true), nullptr);
  ASSERT_EQ(replaygain_store_album_in_file(file, 1.25f, 0.875f, true), nullptr);
  EXPECT_EQ(blocks_of(file).comments,
            (std::vector<std::string>{kVendor, "ARTIST=someone", "REPLAYGAIN_TRACK_PEAK=0.50000000",
                                      "REPLAYGAIN_TRACK_GAIN=-7.03 dB", "REPLAYGAIN_ALBUM_PEAK=0.87500000",
                                      "REPLAYGAIN_ALBUM_GAIN=+1.25 dB"}));
  ASSERT_EQ(replaygain_store_all_in_file(file, kGainAnalysisNoWindows, 1.0f, kGainAnalysisNoWindows, 1.0f, true),
            nullptr);
  const FileBlocks tagged = blocks_of(file);
  EXPECT_EQ(tagged.comments,
            (std::vector<std::string>{kVendor, "ARTIST=someone", "REPLAYGAIN_TRACK_PEAK=1.00000000",
                                      "REPLAYGAIN_TRACK_GAIN=-24601.00 dB", "REPLAYGAIN_ALBUM_PEAK=1.00000000",
                                      "REPLAYGAIN_ALBUM_GAIN=-24601.00 dB"}));
  ASSERT_FALSE(tagged.shapes.empty());
  EXPECT_EQ(tagged.shapes.back(), (testing::BlockShape{MetadataType::PADDING, 0, true}));

  // The same file, its audio untouched: no rewrite through a copy.
  const Bytes after = testing::read_file(file);
  const struct stat written = status_of(file);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(written.st_ino, made.st_ino);
  EXPECT_EQ(testing::audio_part(after), testing::audio_part(before));
  EXPECT_TRUE(testing::velk_test_passes(file));
}

TEST(ReplayGainFileTags, AFileWithoutCommentsGetsABlockAfterItsLast) {
  const ScratchFolder folder("rg_new_block");
  const Bytes audio = testing::audio_bytes(300);
  const Bytes stream_info = testing::block_bytes(false, 0, testing::stream_info_contents());
  const std::vector<std::string> expected = {kVendor, "REPLAYGAIN_TRACK_PEAK=0.25000000",
                                             "REPLAYGAIN_TRACK_GAIN=+3.14 dB"};
  using Shape = testing::BlockShape;

  // Behind a PADDING block, which then moves to the end and gives up the bytes.
  const std::string padded = folder / "padded.velk";
  testing::write_file(padded, testing::stream_of({stream_info, testing::block_bytes(true, 1, Bytes(200))}, audio));
  ASSERT_EQ(replaygain_store_title_in_file(padded, 3.14159f, 0.25f, false), nullptr);
  FileBlocks blocks = blocks_of(padded);
  EXPECT_EQ(blocks.comments, expected);
  ASSERT_EQ(blocks.shapes.size(), 3u);
  EXPECT_EQ(blocks.shapes[1].type, MetadataType::VORBIS_COMMENT);
  EXPECT_EQ(blocks.shapes[2].type, MetadataType::PADDING);
  EXPECT_TRUE(blocks.shapes[2].is_last);
  EXPECT_EQ(testing::read_file(padded).size(), 4 + (4 + 34) + (4 + 200) + audio.size());
  EXPECT_EQ(testing::audio_part(testing::read_file(padded)), audio);

  // Alone after STREAMINFO: the file grows by the block.
  const std::string bare = folder / "bare.velk";
  testing::write_file(bare,
                      testing::stream_of({testing::block_bytes(true, 0, testing::stream_info_contents())}, audio));
  ASSERT_EQ(replaygain_store_title_in_file(bare, 3.14159f, 0.25f, false), nullptr);
  blocks = blocks_of(bare);
  EXPECT_EQ(blocks.comments, expected);
  ASSERT_EQ(blocks.shapes.size(), 2u);
  EXPECT_EQ(blocks.shapes[0], (Shape{MetadataType::STREAMINFO, 34, false}));
  EXPECT_EQ(blocks.shapes[1].type, MetadataType::VORBIS_COMMENT);
  EXPECT_TRUE(blocks.shapes[1].is_last);
  EXPECT_EQ(testing::audio_part(testing::read_file(bare)), audio);
}

TEST(ReplayGainFileTags, AReadOnlyFileHasItsModeBackWhateverTheWriteDid) {
  const ScratchFolder folder("rg_mode");
  const std::string file = folder / "a.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", "-P 148"));
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ASSERT_EQ(replaygain_store_title_in_file(file, -1.0f, 0.5f, true), nullptr);
  EXPECT_EQ(blocks_of(file).comments.size(), 3u);
  struct stat status = status_of(file);
  EXPECT_EQ(status.st_mode & 07777, 0444u);
  EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);

  // A comment block so near the largest length that the tags would pass it: the write fails
  // once the file was made writable, and it is read-only again, as it was.
  const std::string full = folder / "full.velk";
  const std::string comment = "X=" + std::string(kMaxMetadataLength - 40 - 4 - 2 - 40, 'x');
  testing::write_file(
      full, testing::stream_of({testing::block_bytes(false, 0, testing::stream_info_contents()),
                                testing::block_bytes(true, 4, testing::vorbis_comment_contents(kVendor, {comment}))},
                               testing::audio_bytes(100)));
  const Bytes before = testing::read_file(full);
  ASSERT_EQ(::chmod(full.c_str(), 0444), 0);
  EXPECT_STREQ(replaygain_store_title_in_file(full, -1.0f, 0.5f, true), "VELK__METADATA_CHAIN_STATUS_ILLEGAL_INPUT");
  status = status_of(full);
  EXPECT_EQ(status.st_mode & 07777, 0444u);
  EXPECT_EQ(testing::read_file(full), before);
}

TEST(ReplayGainFileTags, WhatCannotBeTaggedSaysWhyAndStaysAsItWas) {
  const ScratchFolder folder("rg_refused");
  const std::string ogg = folder / "a.ogg";
  const Bytes ogg_bytes = testing::text_bytes("OggS") + testing::audio_bytes(200);
  testing::write_file(ogg, ogg_bytes);
  EXPECT_STREQ(replaygain_store_title_in_file(ogg, 0.0f, 0.0f, true), "VELK__METADATA_CHAIN_STATUS_NOT_A_VELK_FILE");
  EXPECT_STREQ(replaygain_store_album_in_file(ogg, 0.0f, 0.0f, true), "VELK__METADATA_CHAIN_STATUS_NOT_A_VELK_FILE");
  EXPECT_EQ(testing::read_file(ogg), ogg_bytes);
  EXPECT_STREQ(replaygain_store_title_in_file(folder / "missing.velk", 0.0f, 0.0f, true),
               "VELK__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"a.ogg"});
}

}  // namespace
}  // namespace velk
