/*
 * Hashes samples on a second thread through a ring of batches. start() sizes the batches and
 * launches run(); add() copies samples into the current batch and hand_over() passes it on once
 * full; finish() flushes the partial batch, joins the thread and completes the digest. The
 * counters handed_ and hashed_ decide which side owns a batch, and mutex_ guards their exchange,
 * so sample data is copied and hashed outside the lock.
 */
#include "encoder/md5_thread.h"
#include "format/allocation.h"

#include <algorithm>

#include "encoder/background_thread.h"
#include "velk/format.h"

namespace velk {

bool Md5Thread::start(unsigned channels, unsigned bytes_per_sample, std::uint32_t blocksize) {
  stop();
  bytes_per_sample_ = bytes_per_sample;
  // With a blocksize of 4096 this gives 4096 * 32 = 131072, exactly the cap; the outer max keeps
  // room for one whole block.
  capacity_ = std::max(blocksize, std::min(blocksize * kBlocksPerBatch, kMostBatchSamples));
  if (!allocating([&] {
    for (Batch& batch : batches_) {
      batch.channels.assign(channels, std::vector<std::int32_t>(capacity_));
      batch.samples = 0;
    }
  })) {
    // Swapping with an empty vector releases the memory, which clear() would keep.
    for (Batch& batch : batches_) std::vector<std::vector<std::int32_t>>().swap(batch.channels);
    return false;
  }
  handed_ = hashed_ = 0;
  ending_ = dropping_ = failed_ = false;
  md5_init(md5_);
  return start_background_thread(thread_, [this] { run(); });
}

void Md5Thread::add(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  std::uint32_t taken = 0;
  while (taken < samples) {
    Batch& batch = batches_[handed_ % kBatches];
    // A block may straddle two batches: with 72 places left, 4096 samples go in as 72 and then
    // 4024.
    const std::uint32_t count = std::min(capacity_ - batch.samples, samples - taken);
    for (std::size_t c = 0; c < batch.channels.size(); ++c)
      std::copy_n(channels[c] + taken, count, batch.channels[c].data() + batch.samples);
    batch.samples += count;
    taken += count;
    if (batch.samples == capacity_) hand_over();
  }
}

// Only the caller changes handed_, so it reads it without the lock.
void Md5Thread::hand_over() {
  std::unique_lock lock(mutex_);
  ++handed_;
  if (hashed_ + 1 == handed_) changed_.notify_all();  // the thread was idle
  // The next batch to fill must be hashed first.
  changed_.wait(lock, [this] { return handed_ - hashed_ < kBatches; });
  lock.unlock();
  // The wait above ensures the thread has finished with this slot, so it can be reset without the
  // lock.
  batches_[handed_ % kBatches].samples = 0;
}

void Md5Thread::run() {
  std::array<const std::int32_t*, kMaxChannels> pointers{};
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return hashed_ < handed_ || ending_; });
    if (dropping_ || hashed_ == handed_) return;  // ending, with nothing left to hash
    Batch& batch = batches_[hashed_ % kBatches];
    lock.unlock();
    // After a failure batches are still counted as hashed, or a caller waiting in hand_over()
    // would never wake.
    if (!failed_) {
      const std::size_t channels = batch.channels.size();
      for (std::size_t c = 0; c < channels; ++c) pointers[c] = batch.channels[c].data();
      failed_ = !md5_accumulate(md5_, std::span(pointers).first(channels), batch.samples, bytes_per_sample_);
    }
    lock.lock();
    ++hashed_;
    // A full ring holds kBatches unhashed batches, so dropping to 3 of 4 is the moment a blocked
    // caller can go on.
    const bool caller_waits = handed_ - hashed_ == kBatches - 1;
    lock.unlock();
    if (caller_waits) changed_.notify_all();
  }
}

std::optional<Md5Digest> Md5Thread::finish() {
  if (!thread_.joinable()) return std::nullopt;
  if (batches_[handed_ % kBatches].samples > 0) hand_over();
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // The join makes failed_ and md5_ readable here without the lock.
  if (failed_) return std::nullopt;
  return md5_final(md5_);
}

void Md5Thread::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = dropping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

}  // namespace velk
