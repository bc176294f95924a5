/*
 * Hashes lent samples with MD5 on a background thread, through a ring of pieces tracked by running
 * counts where hashed_ <= handed_ <= lent_. lend fills a slot without locking, and wake publishes
 * it by raising handed_ under the mutex, which lets run take it. A successful start must come
 * before lend, and finish or stop joins the thread.
 */
#include "encoder/md5_thread.h"
#include "format/allocation.h"

#include <algorithm>

#include "encoder/background_thread.h"

namespace velk {

bool Md5Thread::start(unsigned bytes_per_sample, std::uint32_t blocksize, std::size_t pieces) {
  stop();
  bytes_per_sample_ = bytes_per_sample;
  batch_samples_ = blocksize * kBlocksPerBatch;
  if (!allocating([&] { pieces_.assign(std::max<std::size_t>(pieces, 1), Piece{}); })) {
    return false;
  }
  lent_ = handed_ = hashed_ = 0;
  unwoken_samples_ = 0;
  ending_ = dropping_ = failed_ = false;
  md5_init(md5_);
  return start_background_thread(thread_, [this] { run(); });
}

void Md5Thread::lend(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  // With 3 slots, piece 4 goes into slot 1 over piece 1, so piece 1 must be hashed by then.
  Piece& piece = pieces_[lent_ % pieces_.size()];
  piece.channel_count = std::min(channels.size(), piece.channels.size());
  std::copy_n(channels.begin(), piece.channel_count, piece.channels.begin());
  piece.samples = samples;
  ++lent_;
  unwoken_samples_ += samples;
  if (unwoken_samples_ >= batch_samples_) wake();
}

void Md5Thread::wake() {
  unwoken_samples_ = 0;
  {
    const std::lock_guard lock(mutex_);
    handed_ = lent_;
  }
  changed_.notify_all();
}

void Md5Thread::wait_hashed(std::uint64_t count) {
  std::unique_lock lock(mutex_);
  if (hashed_ >= count) return;
  // A part-filled batch has not been handed over, so waiting without this would never end; wake
  // locks the mutex itself, hence the unlock. count must not exceed lent_.
  if (handed_ < count) {
    lock.unlock();
    wake();
    lock.lock();
  }
  changed_.wait(lock, [&] { return hashed_ >= count; });
}

void Md5Thread::run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return hashed_ < handed_ || ending_; });
    if (dropping_ || hashed_ == handed_) return;  // ending, with nothing left to hash
    const Piece piece = pieces_[hashed_ % pieces_.size()];
    lock.unlock();
    // After a failure the remaining pieces still count as hashed, so wait_hashed returns.
    if (!failed_) {
      failed_ =
          !md5_accumulate(md5_, std::span(piece.channels).first(piece.channel_count), piece.samples, bytes_per_sample_);
    }
    lock.lock();
    ++hashed_;
    lock.unlock();
    changed_.notify_all();
  }
}

std::optional<Md5Digest> Md5Thread::finish() {
  if (!thread_.joinable()) return std::nullopt;
  {
    const std::lock_guard lock(mutex_);
    handed_ = lent_;
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // The join lets failed_ and md5_ be read without the lock.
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
