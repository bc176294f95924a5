// Memory running out at every allocation of storing the gain tags, in a block and in a file:
// each attempt that meets it says "memory allocation error" (or the chain's name for it), the
// file keeps every byte, and nothing is thrown. The test program's operator new fails on
// request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/chain_test_support.h"
#include "metadata/metadata_test_support.h"
#include "support/failing_allocation.h"
#include "velk/metadata_chain.h"
#include "velk/replaygain.h"

namespace velk {
namespace {

using testing::Bytes;

constexpr const char* kMemoryError = "memory allocation error";

bool is_memory_error(const char* error) {
  const std::string text = error != nullptr ? error : "(none)";
  return text == kMemoryError ||
         text == MetadataChainStatusString[static_cast<unsigned>(MetadataChainStatus::MEMORY_ALLOCATION_ERROR)];
}

TEST(ReplayGainAllocationFailure, StoringTheTagsInABlock) {
  std::unique_ptr<StreamMetadata> block;
  const char* error = nullptr;
  const long failures = test::at_every_allocation(
      [&] {
        {
          const test::AllocationsSucceed setting_up;
          block = testing::comments_block({"ARTIST=a", "REPLAYGAIN_TRACK_GAIN=+1.00 dB"});
        }
        return (error = replaygain_store_all(*block, -3.5f, 0.5f, -4.25f, 0.75f)) == nullptr;
      },
      [&](long n) { EXPECT_TRUE(is_memory_error(error)) << n << ": " << error; });
  EXPECT_GE(failures, 4);  // a text and an entry for each of the four tags at least
  EXPECT_EQ(testing::comment_texts(*block),
            (std::vector<std::string>{"ARTIST=a", "REPLAYGAIN_TRACK_PEAK=0.50000000", "REPLAYGAIN_TRACK_GAIN=-3.50 dB",
                                      "REPLAYGAIN_ALBUM_PEAK=0.75000000", "REPLAYGAIN_ALBUM_GAIN=-4.25 dB"}));
}

// Within the padding the tags are written in place; without any the file is written again.
TEST(ReplayGainAllocationFailure, StoringTheTagsInAFile) {
  for (const std::uint32_t padding : {1000u, 0u}) {
    SCOPED_TRACE(::testing::Message() << "padding " << padding);
    testing::ScratchFolder folder("oom_gain");
    const std::string file = folder / "in.velk";
    const Bytes before = testing::tagged_stream(padding, testing::audio_bytes(5000));
    testing::write_file(file, before);
    const char* error = nullptr;
    const long failures = test::at_every_allocation(
        [&] { return (error = replaygain_store_title_in_file(file, -2.0f, 0.25f, false)) == nullptr; },
        [&](long n) {
          EXPECT_TRUE(is_memory_error(error)) << n << ": " << error;
          EXPECT_EQ(testing::read_file(file), before) << n;
          EXPECT_EQ(folder.names(), std::vector<std::string>{"in.velk"}) << n;
        });
    EXPECT_GE(failures, 3);
    MetadataChain chain;
    ASSERT_TRUE(chain.read(file));
    double gain = 0, peak = 0;
    MetadataIterator it;
    it.init(chain);
    while (it.get_block_type() != MetadataType::VORBIS_COMMENT) ASSERT_TRUE(it.next());
    ASSERT_TRUE(replaygain_read_gain(*it.get_block(), false, gain, peak));
    EXPECT_EQ(gain, -2.0);
    EXPECT_EQ(peak, 0.25);
    EXPECT_EQ(testing::audio_part(testing::read_file(file)), testing::audio_part(before));
  }
}

}  // namespace
}  // namespace velk
