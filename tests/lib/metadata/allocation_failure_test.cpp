// Memory running out at every allocation of a chain's read and write, a simple iterator's
// start and an iterator's insert: each fails with MEMORY_ALLOCATION_ERROR, leaves the file and
// the chain as they were, and never crashes or leaks. The test program's operator new fails
// on request.
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "metadata_test_support.h"
#include "support/failing_allocation.h"
#include "velk/metadata_chain.h"
#include "velk/metadata_simple_iterator.h"

namespace velk {
namespace {

using test::allocations_before_failure;
using testing::Bytes;
using testing::ScratchFolder;

constexpr long kGiveUp = 10000;

// Each failure checked by `failed`; the number of attempts that failed, which must end.
template <typename Attempt, typename Failed>
long at_every_allocation(Attempt attempt, Failed failed) {
  const long failures = test::at_every_allocation(
      attempt,
      [&](long n) {
        SCOPED_TRACE(n);
        failed();
      },
      kGiveUp);
  EXPECT_LT(failures, kGiveUp) << "never succeeded";
  return failures;
}

Bytes original_stream() { return testing::tagged_stream(100, testing::audio_bytes(3000)); }

TEST(MetadataAllocationFailure, ReadingAChain) {
  ScratchFolder folder("oom_read");
  const std::string file = folder / "in.velk";
  testing::write_file(file, original_stream());
  MetadataChain chain;
  const long failures =
      at_every_allocation([&] { return chain.read(file); },
                          [&] { EXPECT_EQ(chain.status(), MetadataChainStatus::MEMORY_ALLOCATION_ERROR); });
  EXPECT_GE(failures, 3);  // the name, the lock, a block at least
  EXPECT_EQ(testing::shapes_of(chain).size(), 3u);

  testing::MemoryFile memory(original_stream());
  const MetadataIoCallbacks callbacks = memory.callbacks();
  EXPECT_GE(at_every_allocation([&] { return chain.read_via_callbacks(callbacks); },
                                [&] { EXPECT_EQ(chain.status(), MetadataChainStatus::MEMORY_ALLOCATION_ERROR); }),
            3);
  EXPECT_EQ(testing::shapes_of(chain).size(), 3u);
}

StreamMetadata* tags_of(MetadataChain& chain) {
  MetadataIterator it;
  it.init(chain);
  while (it.get_block_type() != MetadataType::VORBIS_COMMENT) {
    if (!it.next()) return nullptr;
  }
  return it.get_block();
}

// The tags grow by `added` bytes: within the padding the file is written in place, beyond it
// it is written again whole.
void check_write(std::size_t added) {
  ScratchFolder folder("oom_write");
  const std::string file = folder / "in.velk";
  const Bytes before = original_stream();
  testing::write_file(file, before);
  const std::string comment = "COMMENT=" + std::string(added, 'x');
  long failures = 0;
  for (long n = 0;; ++n) {
    ASSERT_LT(n, kGiveUp);
    MetadataChain chain;
    ASSERT_TRUE(chain.read(file));
    VorbisCommentEntry entry = testing::entry_of(comment);
    ASSERT_TRUE(tags_of(chain) != nullptr && comments_append(*tags_of(chain), entry, false));
    allocations_before_failure = n;
    const bool written = chain.write(true, false);
    allocations_before_failure = -1;
    if (written) break;
    SCOPED_TRACE(n);
    EXPECT_EQ(chain.status(), MetadataChainStatus::MEMORY_ALLOCATION_ERROR);
    EXPECT_EQ(testing::read_file(file), before);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.velk"});  // no temporary file left
    ++failures;
  }
  EXPECT_GE(failures, 1);
  EXPECT_EQ(testing::audio_part(testing::read_file(file)), testing::audio_part(before));
  MetadataChain reread;
  ASSERT_TRUE(reread.read(file));
  ASSERT_NE(tags_of(reread), nullptr);
  EXPECT_EQ(testing::comment_texts(*tags_of(reread)), (std::vector<std::string>{"ARTIST=a", "TITLE=t", comment}));
}

TEST(MetadataAllocationFailure, WritingInPlace) { check_write(20); }

TEST(MetadataAllocationFailure, WritingTheWholeFile) { check_write(4000); }

TEST(MetadataAllocationFailure, StartingASimpleIterator) {
  ScratchFolder folder("oom_simple");
  const std::string file = folder / "in.velk";
  testing::write_file(file, original_stream());
  MetadataSimpleIterator iterator;
  EXPECT_GE(
      at_every_allocation([&] { return iterator.init(file, false, true); },
                          [&] { EXPECT_EQ(iterator.status(), MetadataSimpleIteratorStatus::MEMORY_ALLOCATION_ERROR); }),
      2);  // the name, the lock
  EXPECT_EQ(iterator.get_block_type(), MetadataType::STREAMINFO);
}

TEST(MetadataAllocationFailure, InsertingABlock) {
  testing::MemoryFile memory(original_stream());
  MetadataChain chain;
  ASSERT_TRUE(chain.read_via_callbacks(memory.callbacks()));
  const std::vector<testing::BlockShape> shapes = testing::shapes_of(chain);
  MetadataIterator it;
  it.init(chain);
  std::unique_ptr<StreamMetadata> block = block_new(MetadataType::APPLICATION);
  ASSERT_NE(block, nullptr);
  StreamMetadata* const given = block.get();
  EXPECT_GE(at_every_allocation([&] { return it.insert_block_after(block); },
                                [&] {
                                  EXPECT_EQ(block.get(), given);  // still the caller's
                                  EXPECT_EQ(testing::shapes_of(chain), shapes);
                                }),
            1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(testing::shapes_of(chain).size(), shapes.size() + 1);
}

}  // namespace
}  // namespace velk
