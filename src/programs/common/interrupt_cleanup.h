// What an interrupted run leaves: on SIGINT, SIGTERM and SIGHUP the output files this run is
// still writing are removed before the process ends with the signal's usual status.
#pragma once

#include <signal.h>

namespace velk::program {

// Installs the handlers; a signal that the run was started with ignored stays ignored.
void install_interrupt_cleanup();

// The temporary file the calling thread is writing now (at most one a thread), or none. Files
// that run at once each write theirs on a thread of its own.
void set_file_to_remove_on_interrupt(const char* path);
void clear_file_to_remove_on_interrupt();

// While one lives on any thread, SIGINT, SIGTERM and SIGHUP wait: for the moment between
// creating a file and naming it for removal, when an interrupt would leave it behind, and for
// a rewrite in place that must not stop halfway. The last to end lets a signal that came in
// the meantime take its course.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace velk::program
