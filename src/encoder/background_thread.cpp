#include "encoder/background_thread.h"

#include <pthread.h>
#include <signal.h>

#include <new>
#include <system_error>

namespace velk {

bool start_background_thread(std::thread& thread, std::function<void()> body) {
  // A new thread starts with its creator's signal mask: every signal held while it is made.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  if (::pthread_sigmask(SIG_SETMASK, &all, &previous) != 0) return false;
  bool started = true;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace velk
