// What an interrupted run leaves: on SIGINT, SIGTERM and SIGHUP the output file this run is
// still writing is removed before the process ends with the signal's usual status.
#pragma once

#include <signal.h>

namespace velk::program {

// Installs the handlers; a signal that the run was started with ignored stays ignored.
void install_interrupt_cleanup();

// The temporary file being written now (at most one at a time), or none.
void set_file_to_remove_on_interrupt(const char* path);
void clear_file_to_remove_on_interrupt();

// While one lives, SIGINT, SIGTERM and SIGHUP wait: for the moment between creating a file
// and naming it for removal, when an interrupt would leave it behind.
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
