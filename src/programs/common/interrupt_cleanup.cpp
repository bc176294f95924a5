#include "common/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

#include "velk/threads.h"

namespace velk::program {

namespace {

// Read by the signal handler, on whichever thread takes the signal: fixed buffers, one for each
// thread that may write a file at once, and lock-free flags.
constexpr std::size_t kSlots = kMaxThreads + 1;
struct Slot {
  std::array<char, PATH_MAX> path{};
  std::atomic<bool> named{false};
  std::atomic<bool> taken{false};
};
std::array<Slot, kSlots> g_slots;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

std::atomic<int> g_holds{0};
std::atomic<int> g_deferred_signal{0};

constexpr std::array<int, 3> kCleanedUpSignals = {SIGINT, SIGTERM, SIGHUP};

void remove_named_files() {
  for (Slot& slot : g_slots) {
    if (slot.named.load(std::memory_order_acquire)) ::unlink(slot.path.data());
  }
}

extern "C" void remove_outputs_and_end(int signal_number) {
  if (g_holds.load() > 0) {
    g_deferred_signal.store(signal_number);
    return;
  }
  remove_named_files();
  // The usual ending for the signal, so that a calling shell sees what happened.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The calling thread's slot, given back when the thread ends; null when every one is taken.
class ThreadSlot {
 public:
  Slot* get() {
    if (slot_ != nullptr) return slot_;
    for (Slot& slot : g_slots) {
      bool expected = false;
      if (slot.taken.compare_exchange_strong(expected, true)) return slot_ = &slot;
    }
    return nullptr;
  }
  ~ThreadSlot() {
    if (slot_ == nullptr) return;
    slot_->named.store(false);
    slot_->taken.store(false);
  }

 private:
  Slot* slot_ = nullptr;
};
thread_local ThreadSlot t_slot;

}  // namespace

void install_interrupt_cleanup() {
  for (const int signal_number : kCleanedUpSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_outputs_and_end;
    ::sigemptyset(&action.sa_mask);
    for (const int other : kCleanedUpSignals) ::sigaddset(&action.sa_mask, other);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void set_file_to_remove_on_interrupt(const char* path) {
  Slot* slot = t_slot.get();
  if (slot == nullptr) return;  // cannot be named: left to the user
  slot->named.store(false, std::memory_order_release);
  const std::size_t length = std::strlen(path);
  if (length >= slot->path.size()) return;
  std::memcpy(slot->path.data(), path, length + 1);
  slot->named.store(true, std::memory_order_release);
}

void clear_file_to_remove_on_interrupt() {
  Slot* slot = t_slot.get();
  if (slot != nullptr) slot->named.store(false, std::memory_order_release);
}

InterruptsHeld::InterruptsHeld() {
  sigset_t held;
  ::sigemptyset(&held);
  for (const int signal_number : kCleanedUpSignals) ::sigaddset(&held, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  g_holds.fetch_add(1);
}

InterruptsHeld::~InterruptsHeld() {
  const bool last = g_holds.fetch_sub(1) == 1;
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  if (!last) return;
  const int deferred = g_deferred_signal.exchange(0);
  if (deferred != 0) remove_outputs_and_end(deferred);
}

}  // namespace velk::program
