// The signature's MD5 as the samples come, or batched to a thread of its own. The batches are
// used in a ring, in stream order: the decoding thread fills one while the hashing thread
// works through those handed over before it.
#include "format/signature_hasher.h"
#include "format/allocation.h"
#include "format/thread_start.h"

#include <chrono>
#include <cstring>

namespace velk {

SignatureHasher::~SignatureHasher() { stop(); }

void SignatureHasher::start() {
  stop();
  md5_init(context_);
  deferring_ = false;
  backlog_ = Md5Backlog{};
  std::vector<std::uint8_t>().swap(waiting_);
  if (!threaded_wanted_) return;
  // Without its buffers or its thread the hashing runs inline, to the same digest.
  const bool buffers = allocating([&] {
    for (Batch& batch : batches_) batch.bytes.resize(kBatchBytes);
  });
  if (!buffers) {
    for (Batch& batch : batches_) std::vector<std::uint8_t>().swap(batch.bytes);
    return;
  }
  if (!start_thread(worker_, [this] { work(); })) {
    for (Batch& batch : batches_) std::vector<std::uint8_t>().swap(batch.bytes);
  }
}

Md5Backlog* SignatureHasher::defer_to_backlog() {
  if (threaded()) return nullptr;
  deferring_ = true;
  return &backlog_;
}

std::uint8_t* SignatureHasher::waiting_room(std::size_t bytes) {
  // What waits is hashed first: its bytes are about to be written over.
  md5_drain(backlog_);
  if (bytes > SIZE_MAX - kMd5PackSlack) return nullptr;
  const std::size_t room = bytes + kMd5PackSlack;
  if (waiting_.size() < room) {
    std::vector<std::uint8_t>().swap(waiting_);
    if (!allocating([&] { waiting_.resize(room); })) {
      return nullptr;
    }
  }
  return waiting_.data();
}

bool SignatureHasher::update(std::span<const std::uint8_t> bytes) {
  if (!threaded()) {
    std::uint8_t* out = deferring_ && !bytes.empty() ? waiting_room(bytes.size()) : nullptr;
    if (out == nullptr) {
      md5_drain(backlog_);
      md5_update(context_, bytes);
      return true;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    md5_defer(context_, backlog_, std::span<const std::uint8_t>(out, bytes.size()));
    return true;
  }
  if (bytes.empty()) return true;
  std::uint8_t* out = room_for(bytes.size());
  if (out == nullptr) return false;
  std::memcpy(out, bytes.data(), bytes.size());
  frame_added(bytes.size());
  return true;
}

bool SignatureHasher::accumulate(std::span<const std::int32_t* const> channels, std::size_t samples,
                                 unsigned bytes_per_sample) {
  if (!threaded() && !deferring_) return md5_accumulate(context_, channels, samples, bytes_per_sample);
  if (bytes_per_sample < 1 || bytes_per_sample > 4) return false;
  if (channels.empty() || samples == 0) return true;
  const std::size_t bytes_per_interleaved_sample = channels.size() * bytes_per_sample;
  if (samples > SIZE_MAX / bytes_per_interleaved_sample) return false;
  const std::size_t bytes = samples * bytes_per_interleaved_sample;
  if (!threaded()) {
    std::uint8_t* out = waiting_room(bytes);
    if (out == nullptr) return false;
    md5_pack_samples(channels, samples, bytes_per_sample, out);
    md5_defer(context_, backlog_, std::span<const std::uint8_t>(out, bytes));
    return true;
  }
  std::uint8_t* out = room_for(bytes);
  if (out == nullptr) return false;
  md5_pack_samples(channels, samples, bytes_per_sample, out);
  frame_added(bytes);
  return true;
}

Md5Digest SignatureHasher::finish() {
  if (threaded()) {
    if (batches_[filling_].used > 0) hand_over();
    wait_idle();
    stop();
    for (Batch& batch : batches_) std::vector<std::uint8_t>().swap(batch.bytes);
  }
  md5_drain(backlog_);
  std::vector<std::uint8_t>().swap(waiting_);
  return md5_final(context_);
}

std::uint8_t* SignatureHasher::room_for(std::size_t bytes) {
  // With the packing's slack past the frame's bytes.
  if (bytes > SIZE_MAX - kMd5PackSlack) return nullptr;
  const std::size_t room = bytes + kMd5PackSlack;
  if (batches_[filling_].used > 0 && room > batches_[filling_].bytes.size() - batches_[filling_].used) hand_over();
  Batch& batch = batches_[filling_];
  // A frame bigger than a batch (the widest blocks of many channels) gets a buffer of its size,
  // kept for the frames like it.
  if (batch.bytes.size() < room && !allocating([&] { batch.bytes.resize(room); })) {
    return nullptr;
  }
  return batch.bytes.data() + batch.used;
}

void SignatureHasher::frame_added(std::size_t bytes) {
  Batch& batch = batches_[filling_];
  batch.used += bytes;
  if (++batch.frames >= kBatchFrames) hand_over();
}

namespace {
// About the time the decoding thread takes to fill a batch.
constexpr auto kPolling = std::chrono::microseconds(1500);
}  // namespace

template <typename Ready>
void SignatureHasher::wait_for(Ready ready, std::condition_variable& wake, std::atomic<bool>& sleeping) {
  const auto until = std::chrono::steady_clock::now() + kPolling;
  for (unsigned polls = 1; !ready(); ++polls) {
    if (polls % 256 != 0 || std::chrono::steady_clock::now() < until) continue;
    std::unique_lock lock(mutex_);
    sleeping = true;
    // Checked again under the lock after `sleeping` is set: a side that makes it true after
    // this sees `sleeping` and notifies under the same lock.
    wake.wait(lock, ready);
    sleeping = false;
    return;
  }
}

void SignatureHasher::notify(std::mutex& mutex, std::condition_variable& wake, const std::atomic<bool>& sleeping) {
  if (!sleeping) return;
  { const std::lock_guard lock(mutex); }
  wake.notify_one();
}

void SignatureHasher::hand_over() {
  batches_[filling_].full = true;
  notify(mutex_, batch_full_, worker_sleeping_);
  filling_ = (filling_ + 1) % kBuffers;
  Batch& next = batches_[filling_];
  wait_for([&] { return !next.full; }, batch_free_, filler_sleeping_);
}

void SignatureHasher::wait_idle() {
  for (const Batch& batch : batches_) wait_for([&] { return !batch.full; }, batch_free_, filler_sleeping_);
}

void SignatureHasher::stop() {
  if (!worker_.joinable()) return;
  stopping_ = true;
  { const std::lock_guard lock(mutex_); }
  batch_full_.notify_one();
  worker_.join();
  stopping_ = false;
  for (Batch& batch : batches_) {
    batch.used = 0;
    batch.frames = 0;
    batch.full = false;
  }
  filling_ = 0;
}

void SignatureHasher::work() {
  for (std::size_t next = 0;; next = (next + 1) % kBuffers) {
    Batch& batch = batches_[next];
    wait_for([&] { return batch.full || stopping_; }, batch_full_, worker_sleeping_);
    if (stopping_) return;  // what is left is not wanted: finish() waits for it before stopping
    md5_update(context_, std::span<const std::uint8_t>(batch.bytes.data(), batch.used));
    batch.used = 0;
    batch.frames = 0;
    batch.full = false;
    notify(mutex_, batch_free_, filler_sleeping_);
  }
}

}  // namespace velk
