// Memory that runs out on request, for the tests that fail every allocation of a piece of work
// in turn. It replaces the test program's operator new, so one source of a program includes
// it, and no other.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace velk::test {

// How many allocations succeed before one fails; -1: none fails.
inline long allocations_before_failure = -1;

// Within its scope no allocation fails or counts: for what an attempt sets up.
class AllocationsSucceed {
 public:
  AllocationsSucceed() : left_(allocations_before_failure) { allocations_before_failure = -1; }
  ~AllocationsSucceed() { allocations_before_failure = left_; }
  AllocationsSucceed(const AllocationsSucceed&) = delete;
  AllocationsSucceed& operator=(const AllocationsSucceed&) = delete;

 private:
  long left_;
};

// Runs `attempt` (which returns whether it went through) with the nth allocation failing, for
// n = 0, 1, ... until it goes through or `give_up` attempts failed; calls `failed` after each
// failure. The number of attempts that failed.
template <typename Attempt, typename Failed>
long at_every_allocation(Attempt attempt, Failed failed, long give_up = 20000) {
  for (long n = 0; n < give_up; ++n) {
    allocations_before_failure = n;
    const bool done = attempt();
    allocations_before_failure = -1;
    if (done) return n;
    failed(n);
  }
  return give_up;
}

}  // namespace velk::test

// Kept out of line, so that the compiler does not pair them with malloc and free at call sites.
[[gnu::noinline]] void* operator new(std::size_t size) {
  long& left = velk::test::allocations_before_failure;
  if (left == 0) throw std::bad_alloc();
  if (left > 0) --left;
  if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* pointer) noexcept { std::free(pointer); }
[[gnu::noinline]] void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
