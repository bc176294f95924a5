// How many threads a coder uses. Every class that takes a thread count reads it by this one
// rule, so that a number means the same to the encoders, the decoders and the programs.
#pragma once

#include <optional>

namespace velk {

inline constexpr unsigned kMaxThreads = 64;      // the most any coder takes
inline constexpr unsigned kMaxAutoThreads = 16;  // the most that 0 picks

// The threads to use for `requested`: 1 to kMaxThreads as given; 0 for as many as the CPUs this
// process may run on (at least 1, at most kMaxAutoThreads); nothing for more than kMaxThreads,
// which a setter refuses.
[[nodiscard]] std::optional<unsigned> resolve_threads(unsigned requested) noexcept;

}  // namespace velk
