// The MD5 signature of the input on a thread of its own. The encoder copies the samples of each
// block into a batch; a full batch (about 32 blocks) is handed to the hashing thread while the
// encoder fills the next one, so that the thread wakes once per batch, not once per frame. A
// few batches in a ring take up the unevenness of both sides.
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

namespace velk {

class Md5Thread {
 public:
  // Blocks a batch holds: waking the thread per block costs most of what it saves.
  static constexpr std::uint32_t kBlocksPerBatch = 32;
  // A batch holds at most this many samples per channel unless one block is longer.
  static constexpr std::uint32_t kMostBatchSamples = 1u << 17;
  static constexpr std::size_t kBatches = 4;

  Md5Thread() = default;
  Md5Thread(const Md5Thread&) = delete;
  Md5Thread& operator=(const Md5Thread&) = delete;
  ~Md5Thread() { stop(); }

  // Sizes both batches and starts the thread. False when memory or a thread cannot be had;
  // the caller hashes the samples itself then.
  [[nodiscard]] bool start(unsigned channels, unsigned bytes_per_sample, std::uint32_t blocksize);
  // Takes `samples` samples of every channel, in stream order. Waits while the thread is still
  // hashing the other batch.
  void add(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  // Hashes what is left, ends the thread and gives the digest; nothing when the hashing ran out
  // of memory.
  [[nodiscard]] std::optional<Md5Digest> finish();
  // Ends the thread, dropping what it has not hashed.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  struct Batch {
    std::vector<std::vector<std::int32_t>> channels;
    std::uint32_t samples = 0;
  };

  void hand_over();  // the batch being filled goes to the thread
  void run();

  unsigned bytes_per_sample_ = 2;
  std::uint32_t capacity_ = 0;  // samples per channel of a batch
  std::array<Batch, kBatches> batches_;  // a ring: the caller fills handed_ % kBatches

  std::mutex mutex_;
  std::condition_variable changed_;
  // Batches handed over and hashed so far; the thread's are those from hashed_ to handed_.
  std::uint64_t handed_ = 0;
  std::uint64_t hashed_ = 0;
  bool ending_ = false;
  bool dropping_ = false;  // ending without hashing what is left
  bool failed_ = false;  // md5_accumulate ran out of memory
  Md5Context md5_;  // the thread's from start to finish
  std::thread thread_;
};

}  // namespace velk
