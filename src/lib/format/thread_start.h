// Starting a thread as a value, for the layers that do the work themselves when none can be had.
#pragma once

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "format/allocation.h"

namespace velk {

// Starts `body` on `thread`. False, leaving `thread` as it was, when the system gives no thread
// or memory for its state runs out.
template <typename Body>
[[nodiscard]] bool start_thread(std::thread& thread, Body&& body) noexcept {
  const std::optional<bool> started = allocating_value([&] {
    try {
      thread = std::thread(std::forward<Body>(body));
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  });
  return started.value_or(false);
}

}  // namespace velk
