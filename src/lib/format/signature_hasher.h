// The decoded audio's MD5 signature, worked out either as the samples come or on a thread of
// its own. The thread is fed in batches (up to kBatchFrames frames' bytes a wake-up, in a few
// buffers that are reused), so that it costs the decoding thread about one copy of the bytes
// and memory stays the same whatever the stream's length. Either side that finds nothing to do
// polls for a short while before it sleeps: a thread woken for every batch tends to be woken
// on the CPU of the thread that woke it, on a busy machine, and the two then take turns.
//
// Usage: set_threaded() before start(); start() before each signature; then any mix of update()
// and accumulate() in stream order; finish() gives the digest (and stops the thread).
// The hashing thread touches nothing but the buffers handed to it and its MD5 context.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "format/md5.h"

namespace velk {

class SignatureHasher {
 public:
  static constexpr unsigned kBatchFrames = 32;
  static constexpr std::size_t kBatchBytes = std::size_t{512} << 10;  // a batch closes early above this
  static constexpr std::size_t kBuffers = 4;

  SignatureHasher() = default;
  ~SignatureHasher();
  SignatureHasher(const SignatureHasher&) = delete;
  SignatureHasher& operator=(const SignatureHasher&) = delete;

  // From the next start(): hash on a thread of its own.
  void set_threaded(bool value) { threaded_wanted_ = value; }
  // Whether the hashing really runs on its own thread (it runs inline when the thread or its
  // buffers could not be had).
  bool threaded() const { return worker_.joinable(); }

  // Starts a new signature: whatever was hashed is dropped.
  void start();
  // Until the next start(): the bytes of each frame, once packed, wait in the backlog
  // returned for the caller's loops to hash a block at a time while they decode the next
  // frame (see Md5Backlog); what they leave is hashed with the next frame or by finish().
  // Null, and nothing changes, when the hashing has a thread of its own.
  Md5Backlog* defer_to_backlog();
  // One frame's bytes in the signature's layout. False when a buffer cannot be grown for it.
  [[nodiscard]] bool update(std::span<const std::uint8_t> bytes);
  // One frame's samples, packed as the signature takes them (see md5_accumulate).
  [[nodiscard]] bool accumulate(std::span<const std::int32_t* const> channels, std::size_t samples,
                                unsigned bytes_per_sample);
  // The digest of everything since start(); the thread is stopped.
  Md5Digest finish();

 private:
  struct Batch {
    std::vector<std::uint8_t> bytes;  // capacity kBatchBytes, or one frame's bytes if more
    std::size_t used = 0;
    unsigned frames = 0;
    std::atomic<bool> full = false;  // handed to the hashing thread, which sets it back once hashed
  };

  // Waits until ready() holds: polls, then sleeps on `wake` with `sleeping` set, so that the
  // other side knows to notify.
  template <typename Ready>
  void wait_for(Ready ready, std::condition_variable& wake, std::atomic<bool>& sleeping);
  static void notify(std::mutex& mutex, std::condition_variable& wake, const std::atomic<bool>& sleeping);

  [[nodiscard]] std::uint8_t* room_for(std::size_t bytes);  // in the batch being filled
  void frame_added(std::size_t bytes);
  void hand_over();  // the batch being filled, to the thread; then waits for the next one
  void wait_idle();
  void stop();
  void work();

  // Without the thread, the last frame's bytes wait in waiting_ with backlog_ over them.
  [[nodiscard]] std::uint8_t* waiting_room(std::size_t bytes);

  Md5Context context_;
  bool deferring_ = false;
  Md5Backlog backlog_;
  std::vector<std::uint8_t> waiting_;
  bool threaded_wanted_ = false;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable batch_full_;
  std::condition_variable batch_free_;
  std::array<Batch, kBuffers> batches_;
  std::atomic<bool> worker_sleeping_ = false;
  std::atomic<bool> filler_sleeping_ = false;
  std::size_t filling_ = 0;  // the batch the decoding thread fills
  std::atomic<bool> stopping_ = false;
};

}  // namespace velk
