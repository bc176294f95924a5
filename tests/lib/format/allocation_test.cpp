// Running out of memory as a value: the work's own result comes through, a failed allocation
// becomes false, none or null, and what the work did before it stays done.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "format/allocation.h"
#include "format/thread_start.h"

namespace velk {
namespace {

// What operator new throws when it has nothing to give.
[[noreturn]] void run_out() { throw std::bad_alloc(); }

TEST(Allocation, AllocatingReportsWhetherTheWorkRanOut) {
  std::vector<int> values;
  EXPECT_TRUE(allocating([&] { values.assign(3, 7); }));
  EXPECT_EQ(values, (std::vector<int>{7, 7, 7}));
  EXPECT_FALSE(allocating([&] {
    values.push_back(8);
    run_out();
  }));
  EXPECT_EQ(values, (std::vector<int>{7, 7, 7, 8}));  // what it changed stays changed
  // A length that the allocator refuses is the same fault.
  EXPECT_FALSE(allocating([] { throw std::bad_array_new_length(); }));
}

TEST(Allocation, AllocatingValueGivesTheResultOrNone) {
  EXPECT_EQ(allocating_value([] { return std::string("kept"); }), std::optional<std::string>("kept"));
  EXPECT_EQ(allocating_value([]() -> int { run_out(); }), std::nullopt);
  // A result that can only move, and a false result, are results like any other.
  const std::optional<std::unique_ptr<int>> owned = allocating_value([] { return std::make_unique<int>(5); });
  ASSERT_TRUE(owned && *owned);
  EXPECT_EQ(**owned, 5);
  EXPECT_EQ(allocating_value([] { return false; }), std::optional<bool>(false));
  // Work that may give nothing of its own keeps that apart from running out only when asked.
  const auto nothing = [] { return std::optional<int>(); };
  EXPECT_EQ(allocating_value(nothing), std::optional<std::optional<int>>(std::optional<int>()));
  EXPECT_EQ(allocating_value(nothing).value_or(std::nullopt), std::nullopt);
}

struct NeedsMemory {
  explicit NeedsMemory(bool available) {
    if (!available) run_out();
  }
};

TEST(Allocation, MakeUniqueOrNullIsNullWhenConstructionRunsOut) {
  EXPECT_NE(make_unique_or_null<NeedsMemory>(true), nullptr);
  EXPECT_EQ(make_unique_or_null<NeedsMemory>(false), nullptr);
  const auto text = make_unique_or_null<std::string>(3, 'x');
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "xxx");
}

// A body whose copy into the new thread's state throws what the thread's start may throw.
template <typename Fault>
struct FailingBody {
  FailingBody() = default;
  FailingBody(FailingBody&&) { throw Fault(); }
  void operator()() const {}
};

struct NoThread : std::system_error {
  NoThread() : std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)) {}
};

TEST(Allocation, StartThreadRunsTheBodyOrLeavesTheThreadAlone) {
  std::atomic<bool> ran = false;
  std::thread thread;
  ASSERT_TRUE(start_thread(thread, [&] { ran = true; }));
  thread.join();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(start_thread(thread, FailingBody<std::bad_alloc>()));
  EXPECT_FALSE(thread.joinable());
  EXPECT_FALSE(start_thread(thread, FailingBody<NoThread>()));
  EXPECT_FALSE(thread.joinable());
}

}  // namespace
}  // namespace velk
