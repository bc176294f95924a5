// How many threads a run uses: what -j asked for, or with 0 the CPUs this process may run on.
#pragma once

namespace velk::program {

inline constexpr unsigned kMaxThreads = 64;      // the most -j takes
inline constexpr unsigned kMaxAutoThreads = 16;  // the most -j 0 picks

// `requested` as given, or for 0 the CPUs available to the process (at least 1, at most
// kMaxAutoThreads).
unsigned thread_count(unsigned requested);

}  // namespace velk::program
