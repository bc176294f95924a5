#include "encoder/background_thread.h"

#include <pthread.h>
#include <signal.h>

#include "format/thread_start.h"

namespace velk {

bool start_background_thread(std::thread& thread, std::function<void()> body) {
  // A new thread starts with its creator's signal mask: every signal held while it is made.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  if (::pthread_sigmask(SIG_SETMASK, &all, &previous) != 0) return false;
  const bool started = start_thread(thread, std::move(body));
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace velk
