#include "velk/threads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace velk {

std::optional<unsigned> resolve_threads(unsigned requested) noexcept {
  if (requested > kMaxThreads) return std::nullopt;
  if (requested != 0) return requested;
  // The affinity mask, not the machine's CPU count, so that a run pinned to some CPUs (taskset,
  // a container) does not start more threads than it can run at once.
  cpu_set_t set;
  CPU_ZERO(&set);
  int available = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (available <= 0) available = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(static_cast<unsigned>(std::max(available, 1)), 1u, kMaxAutoThreads);
}

}  // namespace velk
