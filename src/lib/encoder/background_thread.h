// Threads the encoder starts for itself: they take none of the process's signals, which stay
// with the threads the program made, so that a handler never runs on a coding thread.
#pragma once

#include <functional>
#include <thread>

namespace velk {

// Starts `body` on `thread`. False, leaving `thread` unjoinable, when no thread can be had; the
// caller then does the work itself.
[[nodiscard]] bool start_background_thread(std::thread& thread, std::function<void()> body);

}  // namespace velk
