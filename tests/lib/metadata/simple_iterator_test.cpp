// The simple iterator on files made by the velk program: walking, reading blocks, edits in
// place and by rewrite, the same files as the chain gives for the same edits, and the edits it
// must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "chain_test_support.h"
#include "metadata_test_support.h"
#include "velk/metadata_chain.h"
#include "velk/metadata_simple_iterator.h"

namespace velk {
namespace {

using testing::Bytes;
using testing::ScratchFolder;
using testing::operator+;
using Status = MetadataSimpleIteratorStatus;

// These options give the four blocks the tests count on: STREAMINFO, a seek table, the two tags
// and 300 bytes of padding. The sizes worked out in the tests below depend on them.
const std::string kTagged = "-T ARTIST=someone -T TITLE=something -S 10x -P 300";

// Looks at the current block first and then moves forward only, so a block behind the iterator is
// not found. On failure the iterator has moved on to where next() refused to go further.
bool seek_type(MetadataSimpleIterator& it, MetadataType type) {
  while (it.get_block_type() != type) {
    if (!it.next()) return false;
  }
  return true;
}

// The block's length is 70 + artist_length: 8 bytes for the vendor length and the comment count,
// 32 for the vendor string, 4 + 7 + artist_length for the artist and 4 + 15 for the title. A
// length of 7 thus matches the tags in the file, and tests choose other values to grow or shrink
// them by a known amount.
std::unique_ptr<StreamMetadata> tags_block(std::size_t artist_length) {
  return testing::comments_block({"ARTIST=" + std::string(artist_length, 'a'), "TITLE=something"});
}

std::unique_ptr<StreamMetadata> application_block(std::size_t data_length) {
  auto block = block_new(MetadataType::APPLICATION);
  std::get<Application>(block->data).id = {'a', 'p', 'p', '1'};
  Bytes data(data_length, 'z');
  EXPECT_TRUE(application_set_data(*block, data, true));
  return block;
}

TEST(MetadataSimpleIterator, WalksTheBlocksTheChainReads) {
  const ScratchFolder folder("simple_walk");
  const std::string file = folder / "a.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", kTagged));
  MetadataChain chain;
  ASSERT_TRUE(chain.read(file));
  const auto blocks = testing::clones_of(chain);
  ASSERT_EQ(blocks.size(), 4u);

  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(file, true, false));
  EXPECT_FALSE(it.is_writable());
  // init() leaves the iterator on the first block, so there is nothing before it.
  EXPECT_FALSE(it.prev());
  std::vector<std::unique_ptr<StreamMetadata>> walked;
  // The first block must be read before the first next(), or STREAMINFO would be missing from the
  // list.
  do {
    walked.push_back(it.get_block());
    ASSERT_NE(walked.back(), nullptr);
    EXPECT_EQ(it.get_block_type(), walked.back()->type);
  } while (it.next());
  // Running off the end makes next() return false without setting an error, so the status tells
  // the end of the blocks from a failure.
  EXPECT_EQ(it.status(), Status::OK);
  EXPECT_TRUE(testing::same_blocks(walked, blocks));
  // Back to the start, block by block.
  for (std::size_t i = blocks.size() - 1; i-- > 0;) {
    // The failed next() left the iterator on the last block, so the first step back reaches
    // blocks[2]; with four blocks, i runs through 2, 1 and 0.
    ASSERT_TRUE(it.prev());
    auto block = it.get_block();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block_equal(*block, *blocks[i]));
  }
  EXPECT_FALSE(it.prev());
  // The refused prev() did not move the iterator.
  EXPECT_EQ(it.get_block_type(), MetadataType::STREAMINFO);
}

// One edit made with each interface on a copy of the same file.
struct TwinEdit {
  const char* what;
  std::function<void(MetadataChain&)> chain_edit;
  // Passed to chain.write() as its padding choice; the simple iterator gets its own choice within
  // simple_edit.
  bool chain_padding;
  std::function<void(MetadataSimpleIterator&)> simple_edit;
  // Whether the file should keep its size, which is how the test tells an edit in place from a
  // rewrite.
  bool in_place;
};

TEST(MetadataSimpleIterator, GivesTheFilesTheChainGives) {
  // The file's blocks: STREAMINFO, SEEKTABLE, VORBIS_COMMENT (77 bytes, as tags_block(7)),
  // PADDING (300).
  const TwinEdit edits[] = {
      {"tags grown into the padding",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         // A new iterator stands on STREAMINFO, so two steps pass the seek table and reach the
         // tags.
         ASSERT_TRUE(it.next() && it.next());
         auto tags = tags_block(100);
         ASSERT_TRUE(it.set_block(tags));
       },
       true,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::VORBIS_COMMENT));
         // The tags grow from 77 to 170 bytes, and the padding gives up those 93 bytes, going from
         // 300 to 207.
         ASSERT_TRUE(it.set_block(*tags_block(100), true));
       },
       true},
      {"tags grown by all of the padding",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         ASSERT_TRUE(it.next() && it.next());
         // The padding block occupies 304 bytes: 300 of contents and a 4-byte header. Growing by
         // exactly that much uses up the header too, so the padding block disappears and the file
         // still keeps its size.
         auto tags = tags_block(7 + 304);
         ASSERT_TRUE(it.set_block(tags));
       },
       true,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::VORBIS_COMMENT));
         ASSERT_TRUE(it.set_block(*tags_block(7 + 304), true));
       },
       true},
      {"tags grown past the padding",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         ASSERT_TRUE(it.next() && it.next());
         auto tags = tags_block(2000);
         ASSERT_TRUE(it.set_block(tags));
       },
       true,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::VORBIS_COMMENT));
         // Growth of 1993 bytes is more than the 304 that the padding block can yield, so the file
         // must be rewritten even though padding is allowed.
         ASSERT_TRUE(it.set_block(*tags_block(2000), true));
       },
       false},
      {"tags shrunk without padding rules",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         ASSERT_TRUE(it.next() && it.next());
         auto tags = tags_block(1);
         ASSERT_TRUE(it.set_block(tags));
       },
       false,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::VORBIS_COMMENT));
         // Without the padding rules the 6 bytes saved are not filled, and the file becomes
         // shorter.
         ASSERT_TRUE(it.set_block(*tags_block(1), false));
       },
       false},
      {"seek table replaced by padding",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         ASSERT_TRUE(it.next());
         ASSERT_TRUE(it.delete_block(true));
       },
       false,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::SEEKTABLE));
         // Padding of the same size takes the seek table's place, so nothing after it moves. The
         // iterator steps back to the block before the deleted one.
         ASSERT_TRUE(it.delete_block(true));
         EXPECT_EQ(it.get_block_type(), MetadataType::STREAMINFO);
       },
       true},
      {"seek table deleted",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         ASSERT_TRUE(it.next());
         ASSERT_TRUE(it.delete_block(false));
       },
       false,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::SEEKTABLE));
         ASSERT_TRUE(it.delete_block(false));
         EXPECT_EQ(it.get_block_type(), MetadataType::STREAMINFO);
       },
       false},
      {"application inserted into the padding",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         ASSERT_TRUE(it.next() && it.next());
         auto application = application_block(50);
         ASSERT_TRUE(it.insert_block_after(application));
       },
       true,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::VORBIS_COMMENT));
         // The new block needs 58 bytes: a 4-byte header, the 4-byte id and 50 of data. They come
         // out of the padding that follows, and the iterator moves on to the new block.
         ASSERT_TRUE(it.insert_block_after(*application_block(50), true));
         EXPECT_EQ(it.get_block_type(), MetadataType::APPLICATION);
       },
       true},
      {"application inserted after the last block",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         // Runs to the last block; the failed next() leaves the iterator there.
         while (it.next()) {
         }
         auto application = application_block(50);
         ASSERT_TRUE(it.insert_block_after(application));
       },
       false,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::PADDING));
         // Padding is allowed here but no block follows the insertion point to give up space, so
         // the file grows.
         ASSERT_TRUE(it.insert_block_after(*application_block(50), true));
         EXPECT_EQ(it.get_block_type(), MetadataType::APPLICATION);
         // The new block has to take over the mark of the last block from the padding.
         EXPECT_FALSE(it.next());
       },
       false},
      {"last block deleted",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         while (it.next()) {
         }
         ASSERT_TRUE(it.delete_block(false));
       },
       false,
       [](MetadataSimpleIterator& it) {
         ASSERT_TRUE(seek_type(it, MetadataType::PADDING));
         ASSERT_TRUE(it.delete_block(false));
         EXPECT_EQ(it.get_block_type(), MetadataType::VORBIS_COMMENT);
         // The tags are now the last block and must be marked so, or a reader would take audio for
         // another header.
         EXPECT_FALSE(it.next());
       },
       false},
      {"STREAMINFO edited in place",
       [](MetadataChain& c) {
         MetadataIterator it;
         it.init(c);
         // The chain's iterator hands out the block held by the chain, so this change reaches the
         // file with chain.write().
         std::get<StreamInfo>(it.get_block()->data).md5sum.fill(0);
       },
       false,
       [](MetadataSimpleIterator& it) {
         // Here get_block() gives the caller a block of its own; changing it does nothing to the
         // file until set_block() writes it back.
         auto info = it.get_block();
         ASSERT_NE(info, nullptr);
         std::get<StreamInfo>(info->data).md5sum.fill(0);
         ASSERT_TRUE(it.set_block(*info, true));
       },
       true},
  };
  const ScratchFolder folder("simple_twins");
  ASSERT_TRUE(testing::make_velk_file(folder, "original.velk", kTagged));
  const Bytes original = testing::read_file(folder / "original.velk");
  const Bytes audio = testing::audio_part(original);
  for (const TwinEdit& edit : edits) {
    SCOPED_TRACE(edit.what);
    const std::string by_chain = folder / "chain.velk";
    const std::string by_simple = folder / "simple.velk";
    // Both files start from the original bytes in each round, so no case builds on the edits of
    // another.
    testing::write_file(by_chain, original);
    testing::write_file(by_simple, original);

    MetadataChain chain;
    ASSERT_TRUE(chain.read(by_chain));
    edit.chain_edit(chain);
    ASSERT_TRUE(chain.write(edit.chain_padding, false));
    {
      // The iterator lives only in this scope, so it is destroyed before the file is read back and
      // compared.
      MetadataSimpleIterator it;
      ASSERT_TRUE(it.init(by_simple, false, false));
      ASSERT_TRUE(it.is_writable());
      edit.simple_edit(it);
      EXPECT_EQ(it.status(), Status::OK);
    }
    const Bytes edited = testing::read_file(by_simple);
    EXPECT_EQ(edited, testing::read_file(by_chain));
    EXPECT_EQ(edited.size() == original.size(), edit.in_place);
    // A rewrite shifts the audio within the file but must not alter a byte of it.
    EXPECT_EQ(testing::audio_part(edited), audio);
    EXPECT_TRUE(testing::velk_test_passes(by_simple));
    // The exact list of names shows that a rewrite leaves no temporary file behind.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"chain.velk", "original.velk", "original.velk.wav", "simple.velk"}));
  }
}

TEST(MetadataSimpleIterator, ShrunkBlocksLeavePaddingBehind) {
  const ScratchFolder folder("simple_shrink");
  const std::string file = folder / "a.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", kTagged));
  const Bytes before = testing::read_file(file);
  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(file, false, false));
  ASSERT_TRUE(seek_type(it, MetadataType::VORBIS_COMMENT));
  auto tags = it.get_block();
  const std::uint32_t old_length = tags->length;
  auto shorter = tags_block(1);
  const std::uint32_t new_length = shorter->length;
  ASSERT_TRUE(it.set_block(*shorter, true));
  // The block handed in must not be marked as last, since padding still follows it.
  EXPECT_FALSE(shorter->is_last);
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.get_block_type(), MetadataType::PADDING);
  // The tags shrink from 77 to 71 bytes. Of the 6 bytes freed, 4 go to the header of a new padding
  // block, which leaves 2 for its contents.
  EXPECT_EQ(it.get_block()->length, old_length - new_length - 4);
  ASSERT_TRUE(it.next());
  // The old padding is still a block of its own; the new one was not merged with it.
  EXPECT_EQ(it.get_block()->length, 300u);
  EXPECT_FALSE(it.next());
  // Shrunk by 1 to 3 bytes there is no room for a header: the file is rewritten.
  ASSERT_TRUE(it.prev() && it.prev());
  auto slightly = testing::comments_block({"ARTIST=a", "TITLE=somethi"});
  ASSERT_EQ(slightly->length, new_length - 2);
  ASSERT_TRUE(it.set_block(*slightly, true));
  // The first edit kept the file size, so only these 2 bytes are missing. The small padding block
  // after the tags is not stretched to take them up.
  EXPECT_EQ(testing::read_file(file).size(), before.size() - 2);
  EXPECT_EQ(testing::audio_part(testing::read_file(file)), testing::audio_part(before));
  EXPECT_TRUE(testing::velk_test_passes(file));
}

TEST(MetadataSimpleIterator, RefusesWhatItMustNot) {
  const ScratchFolder folder("simple_refuse");
  const std::string file = folder / "a.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", kTagged));
  const Bytes before = testing::read_file(file);

  // An iterator without a file must fail cleanly on each call and report the missing init() as
  // illegal input.
  MetadataSimpleIterator unopened;
  EXPECT_FALSE(unopened.next());
  EXPECT_EQ(unopened.get_block(), nullptr);
  EXPECT_EQ(unopened.status(), Status::ILLEGAL_INPUT);

  MetadataSimpleIterator reader;
  ASSERT_TRUE(reader.init(file, true, false));
  auto info = reader.get_block();
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(reader.set_block(*info, true));
  EXPECT_EQ(reader.status(), Status::NOT_WRITABLE);
  EXPECT_FALSE(reader.insert_block_after(*application_block(1), true));
  EXPECT_EQ(reader.status(), Status::NOT_WRITABLE);
  // Leaves STREAMINFO first, because deleting that block is refused for another reason; on the
  // seek table only the read-only mode can be the cause.
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.delete_block(true));
  EXPECT_EQ(reader.status(), Status::NOT_WRITABLE);

  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(file, false, false));
  auto padding = block_new(MetadataType::PADDING);
  // The order matters: all but the last case run with the iterator on STREAMINFO, while the last
  // one steps to the seek table and leaves it there.
  const struct {
    const char* what;
    std::function<bool()> edit;
  } cases[] = {
      {"STREAMINFO replaced by another type", [&] { return it.set_block(*padding, true); }},
      {"STREAMINFO deleted", [&] { return it.delete_block(true); }},
      {"STREAMINFO inserted", [&] { return it.insert_block_after(*info, true); }},
      {"a block whose length says something else",
       [&] {
         auto application = application_block(3);
         // The length no longer agrees with the id and the 3 bytes of data. Written as it is, the
         // header would send a reader to the wrong place for the next block.
         application->length = 6;
         return it.insert_block_after(*application, false);
       }},
      {"another type replaced by STREAMINFO", [&] { return it.next() && it.set_block(*info, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.edit());
    EXPECT_EQ(it.status(), Status::ILLEGAL_INPUT);
  }
  // The refusals must come before any write, so the file is still the same byte for byte.
  EXPECT_EQ(testing::read_file(file), before);
  EXPECT_EQ(it.get_block_type(), MetadataType::SEEKTABLE);

  EXPECT_FALSE(it.init(folder / "missing.velk", false, false));
  EXPECT_EQ(it.status(), Status::ERROR_OPENING_FILE);
  // Audio bytes with no metadata ahead of them: the file opens, but its start is not that of a
  // velk file.
  testing::write_file(folder / "noise.velk", testing::audio_bytes(100));
  EXPECT_FALSE(it.init(folder / "noise.velk", false, false));
  EXPECT_EQ(it.status(), Status::NOT_A_VELK_FILE);
}

TEST(MetadataSimpleIterator, DamagedBlocks) {
  using testing::block_bytes;
  const ScratchFolder folder("simple_damaged");
  const std::string file = folder / "damaged.velk";
  // A comment count that runs past its block, then a header of type 127.
  testing::write_file(
      file, testing::stream_of({block_bytes(false, 0, testing::stream_info_contents()),
                                block_bytes(false, 4, testing::little_endian_32(0) + testing::little_endian_32(9)),
                                block_bytes(true, 127, Bytes(3))},
                               testing::audio_bytes(100)));
  MetadataSimpleIterator it;
  // init() succeeds because the damage lies further on and is met only when the iterator gets
  // there.
  ASSERT_TRUE(it.init(file, false, false));
  // The header of the comment block is sound, so moving to it works; the fault shows only when its
  // contents are parsed.
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.get_block(), nullptr);
  EXPECT_EQ(it.status(), Status::BAD_METADATA);
  // Here the header itself is bad, so the step is refused, with a status that sets it apart from
  // the normal end of the blocks.
  EXPECT_FALSE(it.next());
  EXPECT_EQ(it.status(), Status::BAD_METADATA);
  // Still on the block before: its neighbours are where they were.
  EXPECT_EQ(it.get_block_type(), MetadataType::VORBIS_COMMENT);
  ASSERT_TRUE(it.prev());
  // An error is not final: the iterator can go back and read a sound block again.
  EXPECT_NE(it.get_block(), nullptr);
}

TEST(MetadataSimpleIterator, KeepsTimesWhenAsked) {
  const ScratchFolder folder("simple_times");
  const std::string file = folder / "a.velk";
  ASSERT_TRUE(testing::make_velk_file(folder, "a.velk", kTagged));
  const struct timespec times[2] = {{1200000000, 0}, {1200000000, 0}};
  // Sets an old time before the iterator opens the file, so a write that fails to restore it would
  // show as a much newer one.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  {
    MetadataSimpleIterator it;
    ASSERT_TRUE(it.init(file, false, true));
    ASSERT_TRUE(seek_type(it, MetadataType::VORBIS_COMMENT));
    // Growing to 3070 bytes goes beyond the padding, while the next edit stays within its block.
    // The two write in different ways, and both must keep the time.
    ASSERT_TRUE(it.set_block(*tags_block(3000), true));  // a rewrite
    ASSERT_TRUE(it.next());
    ASSERT_TRUE(it.set_block(*block_new(MetadataType::PADDING), true));  // in place
  }
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // Checked once the iterator is gone, so that closing the file is covered as well. Only the
  // modification time is compared.
  EXPECT_EQ(status.st_mtim.tv_sec, 1200000000);
  EXPECT_TRUE(testing::velk_test_passes(file));
}

TEST(MetadataSimpleIterator, StatusNames) {
  ASSERT_EQ(MetadataSimpleIteratorStatusString.size(), 17u);
  // The chain's statuses of the callbacks and of its size bound, which the iterator has not,
  // come before those of edit safety.
  constexpr std::size_t kChainOnly = 4;
  const auto first_safety = static_cast<std::size_t>(MetadataSimpleIteratorStatus::FILE_CHANGED);
  // Proves the shift used in the loop: from FILE_CHANGED on, the same status has a number 4 higher
  // in the chain's list.
  ASSERT_EQ(static_cast<std::size_t>(MetadataChainStatus::FILE_CHANGED), first_safety + kChainOnly);
  for (std::size_t i = 0; i < MetadataSimpleIteratorStatusString.size(); ++i) {
    // The same names as the chain's, with the iterator's prefix.
    const std::string chain_name = MetadataChainStatusString[i < first_safety ? i : i + kChainOnly];
    // Cuts off the chain's prefix and puts the iterator's in its place, so a status added to or
    // moved in just one of the lists shows up as a mismatch.
    EXPECT_EQ(std::string(MetadataSimpleIteratorStatusString[i]),
              "VELK__METADATA_SIMPLE_ITERATOR_STATUS_" +
                  chain_name.substr(std::string("VELK__METADATA_CHAIN_STATUS_").size()));
  }
}

}  // namespace
}  // namespace velk
