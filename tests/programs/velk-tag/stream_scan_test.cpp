// Seek points found for a file already encoded: the frames the decoder walks, and the targets
// resolved against them, which must give the very points the encoder filled in.
#include "tag/stream_scan.h"

#include <gtest/gtest.h>

#include "metadata/chain_test_support.h"
#include "common/console.h"
#include "velk/metadata_chain.h"
#include "velk/replaygain.h"

namespace velk::tag {
namespace {

using velk::testing::ScratchFolder;

TEST(StreamScan, ResolvingTargets) {
  // Each frame is its first sample, its offset and its number of samples. The frames cover samples
  // 0 to 99, 100 to 199 and 200 to 249.
  const std::vector<FrameSpan> frames = {{0, 0, 100}, {100, 40, 100}, {200, 90, 50}};
  SeekTable targets;
  // The targets sit on both sides of the frame limits: 99 still belongs to the first frame, 100
  // starts the second and 249 is the last sample of all. A target becomes the frame that holds it,
  // so 0 and 99 give the same point, and both copies are kept.
  for (const std::uint64_t sample : {0, 99, 100, 150, 249, 250, 10000}) targets.points.push_back({sample, 0, 0});
  targets.points.push_back(kPlaceholderSeekPoint);
  const SeekTable resolved = resolve_seek_points(targets, frames);
  const std::vector<SeekPoint> expected = {{0, 0, 100},    {0, 0, 100},   {100, 40, 100},
                                           {100, 40, 100}, {200, 90, 50}, kPlaceholderSeekPoint};
  EXPECT_EQ(resolved.points, expected);  // 250 and 10000 lie past the last sample
  // Without frames no real target can be resolved, so each is dropped and the placeholder alone
  // remains.
  EXPECT_TRUE(resolve_seek_points(targets, {}).points == std::vector<SeekPoint>{kPlaceholderSeekPoint});
}

SeekTable seek_table_of(const std::string& file) {
  MetadataChain chain;
  EXPECT_TRUE(chain.read(file));
  MetadataIterator it;
  it.init(chain);
  // The iterator already stands on the first block after init, so the block is examined before
  // moving on. The table is returned by value because the chain that holds it ends with this
  // function.
  do {
    if (it.get_block_type() == MetadataType::SEEKTABLE) return std::get<SeekTable>(it.get_block()->data);
  } while (it.next());
  ADD_FAILURE() << "no seek table";
  return {};
}

StreamInfo stream_info_of(const std::string& file) {
  MetadataChain chain;
  EXPECT_TRUE(chain.read(file));
  MetadataIterator it;
  it.init(chain);
  // STREAMINFO comes first in a stream, so no search is needed. If another kind of block stood
  // there, std::get would throw.
  return std::get<StreamInfo>(it.get_block()->data);
}

TEST(StreamScan, FramesAsTheEncoderFilledTheSeekTable) {
  const ScratchFolder folder("tag_scan");
  // The options vary the block size and the way points are requested, by count, by sample number
  // and by spacing, so the targets fall at different places within the frames.
  for (const char* options : {"-b 4608 -S 7x -S 12345", "-b 1152 -S 0.1s", "-l 0 -b 192 -S 25x"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", options, 44100));
    const std::string file = folder / "a.velk";
    const StreamInfo info = stream_info_of(file);
    const std::optional<StreamScan> scan = scan_stream(file, "a.velk", info, nullptr);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->total_samples, info.total_samples);
    ASSERT_FALSE(scan->frames.empty());
    // Offsets count from the first frame, not from the start of the file, as they do in a seek
    // table.
    EXPECT_EQ(scan->frames.front().offset, 0u);
    // Every point the encoder filled is the one its sample number resolves to.
    const SeekTable table = seek_table_of(file);
    // A nearly empty table would let the comparison below pass without showing much.
    ASSERT_GT(table.points.size(), 3u);
    SeekTable targets;
    // Only the sample number is carried over. The offset and frame size must be found again from
    // the scanned frames, and the result has to equal the encoder's table point by point.
    for (const SeekPoint& point : table.points) targets.points.push_back({point.sample_number, 0, 0});
    EXPECT_EQ(resolve_seek_points(targets, scan->frames).points, table.points);
  }
}

TEST(StreamScan, MeasuresAsItDecodes) {
  const ScratchFolder folder("tag_scan_gain");
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", "", 44100));
  const std::string file = folder / "a.velk";
  ReplayGain gain;
  // The title has to be started before the scan, because the scan passes the decoded samples to
  // this object as it goes. The result is read afterwards.
  ASSERT_EQ(gain.begin_title(44100), ReplayGainTitleStatus::OK);
  ASSERT_TRUE(scan_stream(file, "a.velk", stream_info_of(file), &gain));
  const ReplayGainResult title = gain.title_result();
  EXPECT_GT(title.peak, 0.0f);
  EXPECT_LE(title.peak, 1.0f);
  EXPECT_NE(title.gain, kGainAnalysisNoWindows);
}

TEST(StreamScan, RefusesDamage) {
  const ScratchFolder folder("tag_scan_damage");
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", "", 44100));
  const std::string file = folder / "a.velk";
  const StreamInfo info = stream_info_of(file);
  testing::Bytes bytes = testing::read_file(file);
  // One flipped bit near the end leaves the file's length and its metadata as they were, so the
  // damage can be noticed only by decoding that far. The stream information was read before the
  // change.
  bytes[bytes.size() - 100] ^= 0x10;
  testing::write_file(file, bytes);
  program::set_verbosity(0);
  EXPECT_FALSE(scan_stream(file, "a.velk", info, nullptr));
  // A STREAMINFO that does not describe the frames.
  ASSERT_TRUE(testing::make_velk_file(folder, "b.velk", "", 44100));
  StreamInfo other = stream_info_of(folder / "b.velk");
  // The file itself is intact here. The scan must fail because the channel count it is given
  // disagrees with the frames.
  other.channels = 1;
  EXPECT_FALSE(scan_stream(folder / "b.velk", "b.velk", other, nullptr));
  program::set_verbosity(2);
}

}  // namespace
}  // namespace velk::tag
