#include "program/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>

namespace velk::program {

namespace {

// Read by the signal handler, so a fixed buffer and a flag it can test atomically.
std::array<char, PATH_MAX> g_file_to_remove{};
volatile sig_atomic_t g_have_file_to_remove = 0;

constexpr std::array<int, 3> kCleanedUpSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_output_and_end(int signal_number) {
  if (g_have_file_to_remove != 0) ::unlink(g_file_to_remove.data());
  // The usual ending for the signal, so that a calling shell sees what happened.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
  for (const int signal_number : kCleanedUpSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_output_and_end;
    ::sigemptyset(&action.sa_mask);
    for (const int other : kCleanedUpSignals) ::sigaddset(&action.sa_mask, other);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void set_file_to_remove_on_interrupt(const char* path) {
  g_have_file_to_remove = 0;
  const std::size_t length = std::strlen(path);
  if (length >= g_file_to_remove.size()) return;  // cannot be named: left to the user
  std::memcpy(g_file_to_remove.data(), path, length + 1);
  g_have_file_to_remove = 1;
}

void clear_file_to_remove_on_interrupt() { g_have_file_to_remove = 0; }

InterruptsHeld::InterruptsHeld() {
  sigset_t held;
  ::sigemptyset(&held);
  for (const int signal_number : kCleanedUpSignals) ::sigaddset(&held, signal_number);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace velk::program
