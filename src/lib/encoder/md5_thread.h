// The MD5 signature of the input on a thread of its own. The encoder lends it the samples of
// each job of blocks, in stream order, and keeps them unchanged until they are hashed; the thread
// is woken once about 32 blocks are waiting (waking it per frame costs most of what it saves).
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "format/md5.h"
#include "velk/format.h"

namespace velk {

class Md5Thread {
 public:
  // Blocks the thread is woken for.
  static constexpr std::uint32_t kBlocksPerBatch = 32;

  Md5Thread() = default;
  Md5Thread(const Md5Thread&) = delete;
  Md5Thread& operator=(const Md5Thread&) = delete;
  ~Md5Thread() { stop(); }

  // Room for `pieces` lent pieces at once; starts the thread. False when memory or a thread
  // cannot be had; the caller hashes the samples itself then.
  [[nodiscard]] bool start(unsigned bytes_per_sample, std::uint32_t blocksize, std::size_t pieces);
  // Lends `samples` samples of every channel, which follow those lent before. At most `pieces`
  // may be lent and not hashed (see wait_hashed).
  void lend(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  std::uint64_t lent() const { return lent_; }
  // Waits until the first `count` pieces lent are hashed, so that their samples can change.
  void wait_hashed(std::uint64_t count);
  // Hashes what is left, ends the thread and gives the digest; nothing when the hashing ran out
  // of memory.
  [[nodiscard]] std::optional<Md5Digest> finish();
  // Ends the thread, dropping what it has not hashed.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  struct Piece {
    std::array<const std::int32_t*, kMaxChannels> channels{};
    std::size_t channel_count = 0;
    std::uint32_t samples = 0;
  };

  void wake();  // hands the pieces lent so far to the thread
  void run();

  unsigned bytes_per_sample_ = 2;
  std::uint32_t batch_samples_ = 0;  // lent samples that wake the thread
  std::vector<Piece> pieces_;        // a ring: piece n at n % size
  std::uint64_t lent_ = 0;           // the caller's
  std::uint32_t unwoken_samples_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t handed_ = 0;  // pieces the thread may hash
  std::uint64_t hashed_ = 0;
  bool ending_ = false;
  bool dropping_ = false;  // ending without hashing what is left
  bool failed_ = false;    // md5_accumulate ran out of memory
  Md5Context md5_;         // the thread's from start to finish
  std::thread thread_;
};

}  // namespace velk
