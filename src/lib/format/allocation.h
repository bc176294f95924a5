// The one place where running out of memory turns from an exception into a value, so that no
// exception leaves the library and every failed allocation is an ordinary result.
#pragma once

#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace velk {

// Runs `work`; false when it ran out of memory (what it changed until then stays changed).
template <typename Work>
[[nodiscard]] bool allocating(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// What `work` returns, or none when it ran out of memory: for work that ends early with a
// result of its own, as in `allocating_value(read).value_or(Status::MEMORY_ALLOCATION_ERROR)`.
template <typename Work>
[[nodiscard]] std::optional<std::invoke_result_t<Work>> allocating_value(Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// std::make_unique, or null when memory runs out.
template <typename T, typename... Args>
[[nodiscard]] std::unique_ptr<T> make_unique_or_null(Args&&... args) noexcept {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace velk
