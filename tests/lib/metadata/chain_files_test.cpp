// The metadata chain on files made by the velk program: every edit leaves a file that `velk -t`
// decodes with a matching MD5 signature, with its audio bytes untouched, and whose blocks read
// back as they were written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "chain_test_support.h"
#include "metadata_test_support.h"
#include "velk/metadata_chain.h"

namespace velk {
namespace {

using testing::Bytes;
using testing::ScratchFolder;
using testing::operator+;
using Status = MetadataChainStatus;

// Moves the iterator onto the first block of the type; false if there is none.
bool find(MetadataIterator& it, MetadataChain& chain, MetadataType type) {
  // Starts over from the chain's first block, wherever the iterator stood before. The type is
  // tested before each step, so the first block can match as well; next() returns false on the
  // last one and ends the search.
  it.init(chain);
  while (it.get_block_type() != type) {
    if (!it.next()) return false;
  }
  return true;
}

// Empties the list and appends the new texts one by one; the vendor string is left alone, so the
// block's length changes just by the comments. A failing ASSERT leaves this function but not its
// caller.
void replace_tags(MetadataChain& chain, const std::vector<std::string>& comments) {
  MetadataIterator it;
  ASSERT_TRUE(find(it, chain, MetadataType::VORBIS_COMMENT));
  StreamMetadata& block = *it.get_block();
  ASSERT_TRUE(comments_resize(block, 0));
  for (const std::string& text : comments) {
    VorbisCommentEntry entry = testing::entry_of(text);
    ASSERT_TRUE(comments_append(block, entry, true));
  }
}

// A sheet of 396 + 2 * 36 + 12 = 480 bytes: two tracks, of which the first has one index. EXPECT
// is used because gtest's ASSERT macros return without a value and so need a void function.
std::unique_ptr<StreamMetadata> cue_sheet() {
  auto block = block_new(MetadataType::CUESHEET);
  auto& sheet = std::get<CueSheet>(block->data);
  sheet.lead_in = 88200;
  sheet.is_cd = true;
  EXPECT_TRUE(cue_sheet_insert_blank_track(*block, 0));
  EXPECT_TRUE(cue_sheet_insert_blank_track(*block, 1));
  sheet.tracks[0].number = 1;
  sheet.tracks[1].number = 170;
  sheet.tracks[1].offset = 29988;
  EXPECT_TRUE(cue_sheet_insert_index(*block, 0, 0, {0, 1}));
  return block;
}

// One edit of a freshly made file, with the kind of write it must lead to.
struct Edit {
  const char* what;
  std::string options;  // for velk
  std::function<void(MetadataChain&)> apply;
  // Handed both to needs_full_rewrite() and to write(); the two must get the same value, or the
  // prediction would not be about the write that follows.
  bool use_padding;
  // True if the file must be patched where it lies and keep its size, false if it must be
  // rewritten with a different size.
  bool in_place;
};

// The edits below look for a VORBIS_COMMENT and a SEEKTABLE block, so these options have to
// produce both.
const std::string kTagged = "-T ARTIST=someone -T TITLE=something -S 10x";

TEST(MetadataChainFiles, EditRoundTrips) {
  // Far longer than the 300 bytes of padding asked for in the case that uses it, so that case
  // cannot stay in place.
  const std::string many_tags(5000, 'x');
  const Edit edits[] = {
      {"tags replaced by tags as long", kTagged,
       [](MetadataChain& c) {
         // Upper case for lower case: each comment keeps its number of bytes, so the padding is
         // not touched.
         replace_tags(c, {"ARTIST=SOMEONE", "TITLE=SOMETHING"});
       },
       true, true},
      {"tags grown into the padding", kTagged + " -P 300",
       [](MetadataChain& c) { replace_tags(c, {"ARTIST=" + std::string(200, 'a')}); }, true, true},
      {"tags grown past the padding", kTagged + " -P 300",
       [&](MetadataChain& c) {
         replace_tags(c, {"COMMENT=" + many_tags, "ARTIST=a"});
       },
       true, false},
      {"tags grown with no padding", kTagged + " --no-padding",
       [](MetadataChain& c) { replace_tags(c, {"ARTIST=" + std::string(50, 'a')}); }, true, false},
      {"tags shrunk into the padding", kTagged, [](MetadataChain& c) { replace_tags(c, {"A=b"}); }, true, true},
      {"tags shrunk without padding rules", kTagged, [](MetadataChain& c) { replace_tags(c, {"A=b"}); }, false, false},
      {"seek table replaced by padding", kTagged,
       [](MetadataChain& c) {
         MetadataIterator it;
         ASSERT_TRUE(find(it, c, MetadataType::SEEKTABLE));
         // True puts padding of the same length where the table was. The metadata keeps its size,
         // which is why this goes in place even without the padding rules.
         ASSERT_TRUE(it.delete_block(true));
       },
       false, true},
      {"seek table deleted", kTagged,
       [](MetadataChain& c) {
         MetadataIterator it;
         ASSERT_TRUE(find(it, c, MetadataType::SEEKTABLE));
         // False takes the block out altogether. The metadata gets shorter and, with the padding
         // rules off, nothing may absorb the difference, so the file is rewritten.
         ASSERT_TRUE(it.delete_block(false));
       },
       false, false},
      {"cue sheet and application inserted into the padding", kTagged,
       [](MetadataChain& c) {
         MetadataIterator it;
         ASSERT_TRUE(find(it, c, MetadataType::VORBIS_COMMENT));
         auto sheet = cue_sheet();
         // After the insertion the iterator stands on the cue sheet, so the application block
         // inserted before it ends up between the tags and the sheet. Together they take 4 + 480
         // and 4 + 4 bytes, 492 in all, out of the padding.
         ASSERT_TRUE(it.insert_block_after(sheet));
         auto application = block_new(MetadataType::APPLICATION);
         std::get<Application>(application->data).id = {'t', 'e', 's', 't'};
         ASSERT_TRUE(it.insert_block_before(application));
       },
       true, true},
      {"padding moved to the end", kTagged,
       [](MetadataChain& c) {
         MetadataIterator it;
         ASSERT_TRUE(find(it, c, MetadataType::SEEKTABLE));
         ASSERT_TRUE(it.delete_block(true));
         // The padding left by the seek table joins the padding at the end. Bytes only move within
         // the metadata, so the total is unchanged and the write stays in place.
         c.move_padding_to_end();
       },
       false, true},
      {"last padding deleted", kTagged,
       [](MetadataChain& c) {
         MetadataIterator it;
         ASSERT_TRUE(find(it, c, MetadataType::PADDING));
         ASSERT_TRUE(it.delete_block(false));
       },
       false, false},
  };
  const ScratchFolder folder("chain_edits");
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    const std::string file = folder / "edited.velk";
    // Made anew for each edit under the same name, so no edit sees the result of the one before.
    ASSERT_TRUE(testing::make_velk_file(folder, "edited.velk", edit.options));
    const Bytes before = testing::read_file(file);
    const Bytes audio = testing::audio_part(before);
    // Two empty audio parts would compare equal and prove nothing.
    ASSERT_FALSE(audio.empty());

    MetadataChain chain;
    ASSERT_TRUE(chain.read(file));
    edit.apply(chain);
    // Asked after the edit and before the write, because a write makes the chain describe the file
    // it has just written.
    EXPECT_EQ(chain.needs_full_rewrite(edit.use_padding), !edit.in_place);
    ASSERT_TRUE(chain.write(edit.use_padding, false))
        << MetadataChainStatusString[static_cast<unsigned>(chain.status())];

    const Bytes after = testing::read_file(file);
    // The size tells the two kinds of write apart here, as each rewriting edit in the table also
    // changes the length of the metadata.
    EXPECT_EQ(after.size() == before.size(), edit.in_place);
    EXPECT_EQ(testing::audio_part(after), audio);
    EXPECT_TRUE(testing::velk_test_passes(file));
    {
      // A chain holds the file's lock until it is written or goes.
      MetadataChain reread;
      ASSERT_TRUE(reread.read(file));
      // Compares with the chain after its write, so the padding rules must have changed the blocks
      // in memory just as they did in the file.
      EXPECT_TRUE(testing::same_blocks(testing::clones_of(reread), testing::clones_of(chain)));
    }
    // A rewrite must leave no temporary file behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"edited.velk", "edited.velk.wav"}));
    // Written once more, nothing changes.
    ASSERT_TRUE(chain.write(true, false));
    // Holds also for the edits written without the padding rules: with no change in length since
    // the last write, those rules have nothing to do.
    EXPECT_EQ(testing::read_file(file), after);
  }
}

TEST(MetadataChainFiles, Id3v2TagBeforeTheStream) {
  const ScratchFolder folder("chain_id3");
  const std::string file = folder / "tagged.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "tagged.velk", kTagged + " --no-padding"));
  // An ID3v2 header of 10 bytes and its body. The last four header bytes give the body's size with
  // 7 bits each, so 0, 0, 1, 0 means 1 * 128 = 128 bytes.
  const Bytes tag = testing::text_bytes("ID3") + Bytes{4, 0, 0, 0, 0, 1, 0} + Bytes(128, 0);
  const Bytes stream = testing::read_file(file);
  testing::write_file(file, tag + stream);

  MetadataChain chain;
  ASSERT_TRUE(chain.read(file));
  // With no padding in the file, this growth forces a rewrite, which has to carry the tag over to
  // the new file.
  replace_tags(chain, {"ARTIST=" + std::string(1000, 'z')});
  ASSERT_TRUE(chain.write(true, false));
  const Bytes after = testing::read_file(file);
  // 10 header bytes and 128 of body, unchanged at the front.
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 138), tag);
  EXPECT_EQ(testing::audio_part(after), testing::audio_part(stream));
  EXPECT_TRUE(testing::velk_test_passes(file));
}

TEST(MetadataChainFiles, RewriteKeepsPermissionsAndOnRequestTimes) {
  const ScratchFolder folder("chain_stats");
  const std::string file = folder / "kept.velk";
  for (const bool preserve : {false, true}) {
    SCOPED_TRACE(preserve);
    ASSERT_TRUE(testing::make_velk_file(folder, "kept.velk", kTagged + " --no-padding"));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Access time first, then modification time, as utimensat() expects. The small nanosecond
    // parts show whether times are kept in full or just to the second.
    const struct timespec times[2] = {{1000000000, 5}, {1100000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    MetadataChain chain;
    ASSERT_TRUE(chain.read(file));
    replace_tags(chain, {"ARTIST=" + std::string(100, 'p')});
    // Permissions and times are at risk when a new file replaces the old one, so the test makes
    // sure that this path is taken.
    ASSERT_TRUE(chain.needs_full_rewrite(true));
    // The times are those the file has when it is written (reading it may have moved its
    // access time).
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(chain.write(true, preserve));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission bits, including
    // set-user-ID, set-group-ID and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Without the request the modification time has to move on from the old one; with it, it has
    // to stay.
    EXPECT_EQ(status.st_mtim.tv_sec == 1100000000, preserve);
    if (preserve) {
      EXPECT_EQ(status.st_atim.tv_sec, before.st_atim.tv_sec);
      EXPECT_EQ(status.st_mtim.tv_nsec, 7);
    }
    EXPECT_TRUE(testing::velk_test_passes(file));
  }
}

TEST(MetadataChainFiles, WholeFileRewriteEvenWhenTheBlocksFit) {
  const ScratchFolder folder("chain_whole");
  const std::string file = folder / "whole.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "whole.velk", kTagged));
  const Bytes before = testing::read_file(file);
  struct stat original {};
  // Taken for the inode number, which shows later whether the path leads to another file.
  ASSERT_EQ(::stat(file.c_str(), &original), 0);

  MetadataChain chain;
  ASSERT_TRUE(chain.read(file));
  // As long as before: write() would go in place.
  replace_tags(chain, {"ARTIST=SOMEONE", "TITLE=SOMETHING"});
  // Makes sure the replacement below comes from the call itself and not from blocks that no longer
  // fit.
  ASSERT_FALSE(chain.needs_full_rewrite(true));
  ASSERT_TRUE(chain.write_whole_file(false)) << MetadataChainStatusString[static_cast<unsigned>(chain.status())];
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // A new file took the old one's place; the padding was left as it was.
  EXPECT_NE(status.st_ino, original.st_ino);
  const Bytes after = testing::read_file(file);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(testing::audio_part(after), testing::audio_part(before));
  EXPECT_TRUE(testing::velk_test_passes(file));
  MetadataChain reread;
  ASSERT_TRUE(reread.read(file));
  EXPECT_TRUE(testing::same_blocks(testing::clones_of(reread), testing::clones_of(chain)));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"whole.velk", "whole.velk.wav"}));

  // A chain that did not read is never written.
  MetadataChain failed;
  EXPECT_FALSE(failed.read(folder / "missing.velk"));
  // The failed read leaves nothing that may be written, and the call reports that instead of
  // making a file.
  EXPECT_FALSE(failed.write_whole_file(false));
  EXPECT_EQ(failed.status(), Status::ILLEGAL_INPUT);
}

// One chain goes through all the cases, so a read has to clear what an earlier failure left
// behind.
TEST(MetadataChainFiles, NamedFileErrors) {
  const ScratchFolder folder("chain_names");
  MetadataChain chain;
  EXPECT_FALSE(chain.read(folder / "missing.velk"));
  EXPECT_EQ(chain.status(), Status::ERROR_OPENING_FILE);
  EXPECT_FALSE(chain.write(true, false));
  EXPECT_EQ(chain.status(), Status::ILLEGAL_INPUT);
  // Twelve bytes that exist and can be read but do not start with the stream marker: the file
  // opens, and the contents are what is refused.
  testing::write_file(folder / "wave.velk", testing::text_bytes("RIFF0000WAVE"));
  EXPECT_FALSE(chain.read(folder / "wave.velk"));
  EXPECT_EQ(chain.status(), Status::NOT_A_VELK_FILE);
  // A chain read by name is not written through callbacks.
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", ""));
  ASSERT_TRUE(chain.read(folder / "a.velk"));
  testing::MemoryFile memory;
  EXPECT_FALSE(chain.write_via_callbacks(true, memory.callbacks()));
  EXPECT_EQ(chain.status(), Status::READ_WRITE_MISMATCH);
  Bytes copy;
  // Nothing was edited, so a full rewrite would also be the wrong kind of write; the mismatch
  // between file name and callbacks is reported first.
  EXPECT_FALSE(chain.write_via_callbacks_with_temp(true, memory.callbacks(), testing::appender(copy)));
  EXPECT_EQ(chain.status(), Status::READ_WRITE_MISMATCH);
}

}  // namespace
}  // namespace velk
