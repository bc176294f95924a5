// The signature hasher on its own thread, or inline with each frame's bytes left in a backlog
// for the decoder's loops, gives the digest of the same bytes hashed in one piece, across batch
// ends, frames wider than a batch, packed samples, blocks taken from the backlog at any point
// and restarts.
#include "format/signature_hasher.h"

#include "format/md5_block.h"
#include "support/test_backlog.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace velk {
namespace {

Md5Digest digest_of(std::span<const std::uint8_t> bytes) { return test::md5_of(bytes); }

std::vector<std::uint8_t> random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(ThreadedSignatureHasher, PiecesOfEverySizeGiveTheWholeDigest) {
  // Pieces from empty to wider than a batch, so that batches close on the frame count, on their
  // size, and for a single piece that needs a buffer of its own.
  const std::vector<std::size_t> sizes = {0, 1,     63, 64, 4608, 16384, 100000, SignatureHasher::kBatchBytes + 17,
                                          5, 333333};
  std::vector<std::uint8_t> all;
  std::vector<std::vector<std::uint8_t>> pieces;
  for (unsigned round = 0; round < 12; ++round)
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      pieces.push_back(random_bytes(sizes[i], round * 100 + static_cast<unsigned>(i)));
      all.insert(all.end(), pieces.back().begin(), pieces.back().end());
    }
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    SignatureHasher hasher;
    hasher.set_threaded(threaded);
    hasher.start();
    EXPECT_EQ(hasher.threaded(), threaded);
    for (const auto& piece : pieces) ASSERT_TRUE(hasher.update(piece));
    EXPECT_EQ(hasher.finish(), digest_of(all));
    EXPECT_FALSE(hasher.threaded());
  }
}

TEST(ThreadedSignatureHasher, PackedSamplesAsMd5Accumulate) {
  std::mt19937 random(7);
  std::array<std::vector<std::int32_t>, 3> channels;
  for (auto& channel : channels) {
    channel.resize(5000);
    for (auto& sample : channel) sample = static_cast<std::int32_t>(random());
  }
  const std::array<const std::int32_t*, 3> pointers = {channels[0].data(), channels[1].data(), channels[2].data()};
  for (unsigned bytes_per_sample = 1; bytes_per_sample <= 4; ++bytes_per_sample) {
    SCOPED_TRACE(bytes_per_sample);
    Md5Context reference;
    md5_init(reference);
    SignatureHasher hasher;
    hasher.set_threaded(true);
    hasher.start();
    for (std::size_t count = 1; count <= 3; ++count) {
      const auto used = std::span<const std::int32_t* const>(pointers).first(count);
      for (const std::size_t samples : {std::size_t{1}, std::size_t{4096}, std::size_t{5000}, std::size_t{0}}) {
        ASSERT_TRUE(md5_accumulate(reference, used, samples, bytes_per_sample));
        ASSERT_TRUE(hasher.accumulate(used, samples, bytes_per_sample));
      }
    }
    EXPECT_FALSE(hasher.accumulate(pointers, 10, 5));
    EXPECT_EQ(hasher.finish(), md5_final(reference));
  }
}

// What a loop does with the backlog: hashes up to `blocks` of its blocks, with no work between
// the steps.
void take_blocks(Md5Backlog& backlog, std::size_t blocks) {
  struct Nothing {
    std::size_t left;
    bool wants_block() { return left-- > 0; }
    void operator()() {}
  } nothing{blocks};
  md5_backlog_beside<4>(backlog, nothing);
}

TEST(DeferredSignatureHasher, BlocksTakenAnywhereGiveTheWholeDigest) {
  std::mt19937 random(11);
  const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 127, 4608, 16384, 100000, 5, 191};
  std::vector<std::uint8_t> all;
  Md5Context reference;
  md5_init(reference);
  std::array<std::vector<std::int32_t>, 2> channels;
  for (auto& channel : channels) channel.resize(5000);
  const std::array<const std::int32_t*, 2> pointers = {channels[0].data(), channels[1].data()};
  SignatureHasher hasher;
  hasher.start();
  Md5Backlog* backlog = hasher.defer_to_backlog();
  ASSERT_NE(backlog, nullptr);
  for (unsigned round = 0; round < 6; ++round) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Raw bytes and packed samples in turn, each followed by none, some or all of the
      // blocks it left waiting.
      if (i % 2 == 0) {
        const auto piece = random_bytes(sizes[i], round * 100 + static_cast<unsigned>(i));
        ASSERT_TRUE(hasher.update(piece));
        md5_update(reference, piece);
      } else {
        const std::size_t samples = sizes[i] % 5000;
        for (auto& channel : channels)
          for (auto& sample : channel) sample = static_cast<std::int32_t>(random());
        const unsigned bytes_per_sample = 1 + round % 4;
        ASSERT_TRUE(hasher.accumulate(pointers, samples, bytes_per_sample));
        ASSERT_TRUE(md5_accumulate(reference, pointers, samples, bytes_per_sample));
      }
      take_blocks(*backlog, random() % 3 == 0 ? SIZE_MAX : random() % 40);
    }
  }
  EXPECT_EQ(hasher.finish(), md5_final(reference));
}

TEST(DeferredSignatureHasher, OnlyWithoutTheThread) {
  const auto bytes = random_bytes(100000, 4);
  SignatureHasher hasher;
  hasher.set_threaded(true);
  hasher.start();
  ASSERT_TRUE(hasher.threaded());
  EXPECT_EQ(hasher.defer_to_backlog(), nullptr);
  ASSERT_TRUE(hasher.update(bytes));
  EXPECT_EQ(hasher.finish(), digest_of(bytes));
  // A restart forgets the backlog: what was waiting is not in the next signature.
  hasher.set_threaded(false);
  hasher.start();
  ASSERT_NE(hasher.defer_to_backlog(), nullptr);
  ASSERT_TRUE(hasher.update(bytes));
  hasher.start();
  ASSERT_TRUE(hasher.update(std::span(bytes).first(1000)));
  EXPECT_EQ(hasher.finish(), digest_of(std::span(bytes).first(1000)));
}

// The backlog on its own: the known digest of a message longer than a block, deferred in
// pieces that start and end anywhere in a block, with blocks taken between them.
TEST(Md5Backlog, KnownDigestInPieces) {
  const std::string message = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const Md5Digest expected = {0x57, 0xed, 0xf4, 0xa2, 0x2b, 0xe3, 0xc9, 0x55,
                              0xac, 0x49, 0xda, 0x2e, 0x21, 0x07, 0xb6, 0x7a};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
  for (std::size_t split = 0; split <= message.size(); ++split) {
    Md5Context context;
    md5_init(context);
    Md5Backlog backlog;
    md5_defer(context, backlog, std::span(bytes, split));
    take_blocks(backlog, 1);
    md5_defer(context, backlog, std::span(bytes + split, message.size() - split));
    take_blocks(backlog, 1);
    md5_drain(backlog);
    EXPECT_EQ(md5_final(context), expected) << split;
  }
}

TEST(ThreadedSignatureHasher, StartDropsWhatWasHashed) {
  const auto dropped = random_bytes(3 * SignatureHasher::kBatchBytes, 1);
  const auto kept = random_bytes(40000, 2);
  SignatureHasher hasher;
  hasher.set_threaded(true);
  hasher.start();
  for (std::size_t at = 0; at < dropped.size(); at += 9000)
    ASSERT_TRUE(hasher.update(std::span(dropped).subspan(at, std::min<std::size_t>(9000, dropped.size() - at))));
  hasher.start();
  ASSERT_TRUE(hasher.update(kept));
  EXPECT_EQ(hasher.finish(), digest_of(kept));
}

// Destroyed with batches still queued: the thread stops without the digest being asked for.
TEST(ThreadedSignatureHasher, DestroyedWhileHashing) {
  const auto bytes = random_bytes(SignatureHasher::kBatchBytes, 3);
  SignatureHasher hasher;
  hasher.set_threaded(true);
  hasher.start();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(hasher.update(bytes));
}

}  // namespace
}  // namespace velk
