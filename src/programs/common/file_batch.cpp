#include "common/file_batch.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "format/allocation.h"
#include "format/thread_start.h"
#include "common/console.h"

namespace velk::program {

namespace {

// How many files per thread may run or wait finished ahead of the one whose turn it is: one
// long file must not keep the threads idle, and a finished one holds only its messages.
constexpr std::size_t kFilesAheadPerThread = 64;

struct FileRun {
  HeldMessages messages;
  std::thread thread;
  unsigned threads = 1;
  int status = 0;
  bool done = false;
};

// The threads a file starts with: an even share of what is free among the files not started,
// at least one.
unsigned share_of(unsigned free_threads, std::size_t not_started) {
  if (free_threads <= not_started) return 1;
  return static_cast<unsigned>(free_threads / not_started);
}

}  // namespace

int run_files_at_once(std::size_t count, unsigned threads, const FileJob& job) {
  if (threads < 1) threads = 1;
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::unique_ptr<FileRun>> runs(count);
  unsigned free_threads = threads;
  std::size_t next = 0;
  int status = 0;
  bool stopped = false;
  bool thread_refused = false;  // until a file is done, none is started
  const std::size_t ahead = kFilesAheadPerThread * threads;

  std::size_t head = 0;
  // Whether a thread is free for the next file.
  const auto may_start = [&] {
    return !stopped && !thread_refused && next < count && next < head + ahead && free_threads > 0;
  };
  std::unique_lock lock(mutex);
  while (head < count) {
    while (may_start()) {
      auto run = std::make_unique<FileRun>();
      run->threads = share_of(free_threads, count - next);
      run->messages.released = next == head;
      FileRun* const file = run.get();
      const std::size_t index = next;
      auto body = [&, file, index] {
        hold_messages_of_this_thread(&file->messages);
        const std::optional<int> result = allocating_value([&] { return job(index, file->threads); });
        const bool out_of_memory = !result;
        if (out_of_memory) level_print(stderr, 1, "ERROR: out of memory\n");
        hold_messages_of_this_thread(nullptr);
        const std::lock_guard done_lock(mutex);
        // As when the files run one at a time, running out of memory ends the run.
        if (out_of_memory) stopped = true;
        file->status = result.value_or(1);
        file->done = true;
        free_threads += file->threads;
        thread_refused = false;
        finished.notify_all();
      };
      free_threads -= run->threads;
      if (!start_thread(run->thread, body)) {
        // No thread to be had: this file waits for the ones before it and then runs here.
        if (next != head) {
          free_threads += run->threads;
          thread_refused = true;
          break;
        }
        lock.unlock();
        body();
        lock.lock();
      }
      runs[next++] = std::move(run);
    }
    if (runs[head] == nullptr) break;  // stopped before it started
    finished.wait(lock, [&] { return runs[head]->done || may_start(); });
    while (head < count && runs[head] != nullptr && runs[head]->done) {
      if (runs[head]->thread.joinable()) runs[head]->thread.join();
      status |= runs[head]->status;
      runs[head].reset();
      if (++head < count && runs[head] != nullptr) release_held_messages(runs[head]->messages);
    }
  }
  return status;
}

}  // namespace velk::program
