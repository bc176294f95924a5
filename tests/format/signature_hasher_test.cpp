// The signature hasher on its own thread gives the digest of the same bytes hashed in one piece,
// across batch ends, frames wider than a batch, packed samples and restarts.
#include "format/signature_hasher.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace velk {
namespace {

Md5Digest digest_of(std::span<const std::uint8_t> bytes) {
  Md5Context context;
  md5_init(context);
  md5_update(context, bytes);
  return md5_final(context);
}

std::vector<std::uint8_t> random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(ThreadedSignatureHasher, PiecesOfEverySizeGiveTheWholeDigest) {
  // Pieces from empty to wider than a batch, so that batches close on the frame count, on their
  // size, and for a single piece that needs a buffer of its own.
  const std::vector<std::size_t> sizes = {0,     1,    63,   64,    4608, 16384, 100000,
                                          SignatureHasher::kBatchBytes + 17, 5, 333333};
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
