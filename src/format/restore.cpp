/*
 * Rebuilds samples from a residual by adding back a prediction made from the samples before each
 * one. fixed_restore() uses built-in integer coefficients for orders 0 to 4, while lpc_restore()
 * and lpc_restore_wide() take theirs from the caller and pick a routine compiled for the order
 * from a table. In each case signal must already hold the first `order` samples, and the output
 * follows them, one sample per residual value. Each result feeds the next prediction, so the
 * samples have to be computed in order.
 */
#include "format/restore.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace velk {

namespace {
// Wrap-around arithmetic on 32-bit samples.
inline std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
// Sums are formed as unsigned, where overflow wraps instead of being undefined, and turned back to
// signed here.
inline std::int32_t s(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// One routine per order: with the order known at compile time the sum is unrolled and the
// coefficients stay in registers, several times faster than a loop over the order. Up to
// kRegisterHistory the last samples stay in registers too, so that the newest one goes straight
// into the next prediction instead of through memory. What is left is one product per
// coefficient and sample, and the processor has one multiplier for them.
constexpr std::size_t kRegisterHistory = 16;

// Keeps only the low 32 bits of the sum, so the prediction is right only if the full sum fits a
// signed 32-bit value. With 16384 * 200000 = 3276800000 it would come out negative; such input
// needs the wide routine.
template <std::size_t Order>
void lpc_restore_order(const std::int32_t* residual, std::ptrdiff_t n, const std::int32_t* qlp_coeff, int shift,
                       std::int32_t* data) {
  std::array<std::uint32_t, Order> coeff;
  for (std::size_t j = 0; j < Order; ++j) coeff[j] = u(qlp_coeff[j]);
  if constexpr (Order <= kRegisterHistory) {
    std::array<std::uint32_t, Order> history;  // history[0] is the newest sample
    // Reads the Order samples that precede data, so data[-1] becomes history[0] and data[-Order]
    // the last entry.
    for (std::size_t j = 0; j < Order; ++j) history[j] = u(data[-static_cast<std::ptrdiff_t>(j) - 1]);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      std::uint32_t sum = 0;
      for (std::size_t j = Order; j-- > 0;) sum += coeff[j] * history[j];
      // The sum must be signed before the shift so that negative predictions round down: -5 >> 1
      // is -3. With coefficients {2, -1}, history {13, 10}, shift 1 and residual 1, the sum is 16,
      // the prediction 8 and the sample 9.
      const std::uint32_t sample = u(residual[i]) + u(s(sum) >> shift);
      data[i] = s(sample);
      // Runs from the oldest entry down, since going the other way would copy the newest sample
      // into every place.
      for (std::size_t j = Order - 1; j > 0; --j) history[j] = history[j - 1];
      history[0] = sample;
    }
  } else {
    // Orders above kRegisterHistory read earlier samples back from data, including those this loop
    // has just written.
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      std::uint32_t sum = 0;
      for (std::size_t j = 0; j < Order; ++j) sum += coeff[j] * u(data[i - static_cast<std::ptrdiff_t>(j) - 1]);
      data[i] = s(u(residual[i]) + u(s(sum) >> shift));
    }
  }
}

// The same recurrence with a 64-bit sum, for predictions whose sum does not fit 32 bits before the
// shift.
template <std::size_t Order>
void lpc_restore_wide_order(const std::int32_t* residual, std::ptrdiff_t n, const std::int32_t* qlp_coeff, int shift,
                            std::int32_t* data) {
  std::array<std::int64_t, Order> coeff;
  for (std::size_t j = 0; j < Order; ++j) coeff[j] = qlp_coeff[j];
  // Products of 32-bit values cannot overflow 64 bits; their sum wraps as unsigned.
  if constexpr (Order <= kRegisterHistory) {
    std::array<std::int64_t, Order> history;  // history[0] is the newest sample
    for (std::size_t j = 0; j < Order; ++j) history[j] = data[-static_cast<std::ptrdiff_t>(j) - 1];
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      std::uint64_t sum = 0;
      for (std::size_t j = Order; j-- > 0;) sum += static_cast<std::uint64_t>(coeff[j] * history[j]);
      // The shift is done at full width and only then cut to 32 bits; cutting first would lose the
      // high bits that the shift brings down.
      const auto prediction = static_cast<std::uint32_t>(static_cast<std::int64_t>(sum) >> shift);
      const std::int32_t sample = s(u(residual[i]) + prediction);
      data[i] = sample;
      for (std::size_t j = Order - 1; j > 0; --j) history[j] = history[j - 1];
      history[0] = sample;
    }
  } else {
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      std::uint64_t sum = 0;
      for (std::size_t j = 0; j < Order; ++j)
        sum += static_cast<std::uint64_t>(coeff[j] * data[i - static_cast<std::ptrdiff_t>(j) - 1]);
      const auto prediction = static_cast<std::uint32_t>(static_cast<std::int64_t>(sum) >> shift);
      data[i] = s(u(residual[i]) + prediction);
    }
  }
}

using LpcRoutine = void (*)(const std::int32_t*, std::ptrdiff_t, const std::int32_t*, int, std::int32_t*);

constexpr std::size_t kMaxOrder = 32;

template <std::size_t... Orders>
constexpr std::array<LpcRoutine, kMaxOrder> narrow_routines(std::index_sequence<Orders...>) {
  // The sequence runs from 0 to 31, so entry k holds the routine for order k + 1.
  return {&lpc_restore_order<Orders + 1>...};
}
template <std::size_t... Orders>
constexpr std::array<LpcRoutine, kMaxOrder> wide_routines(std::index_sequence<Orders...>) {
  return {&lpc_restore_wide_order<Orders + 1>...};
}

constexpr auto kNarrowRoutines = narrow_routines(std::make_index_sequence<kMaxOrder>());
constexpr auto kWideRoutines = wide_routines(std::make_index_sequence<kMaxOrder>());

// Orders outside 1 to 32 are not in the format; they get the plain loop all the same.
template <typename Sum>
void lpc_restore_any_order(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                           std::span<std::int32_t> signal) {
  // With order 0 the inner loop adds nothing and the residual is copied unchanged.
  const auto order = static_cast<std::ptrdiff_t>(qlp_coeff.size());
  std::int32_t* data = signal.data() + order;
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(residual.size()); ++i) {
    Sum sum = 0;
    for (std::ptrdiff_t j = 0; j < order; ++j)
      sum += static_cast<Sum>(std::int64_t{qlp_coeff[static_cast<std::size_t>(j)]} * data[i - j - 1]);
    using Signed = std::make_signed_t<Sum>;
    const auto prediction = static_cast<std::uint32_t>(static_cast<Signed>(sum) >> shift);
    data[i] = s(u(residual[static_cast<std::size_t>(i)]) + prediction);
  }
}

// Sum serves only the fallback loop, so it has to match the width of the table passed in: 32 bits
// with kNarrowRoutines, 64 bits with kWideRoutines.
template <typename Sum>
void restore_with(const std::array<LpcRoutine, kMaxOrder>& routines, std::span<const std::int32_t> residual,
                  std::span<const std::int32_t> qlp_coeff, int shift, std::span<std::int32_t> signal) {
  const std::size_t order = qlp_coeff.size();
  // This test must come before the lookup, as order - 1 would wrap for order 0 and an order above
  // 32 would read past the table.
  if (order == 0 || order > kMaxOrder) return lpc_restore_any_order<Sum>(residual, qlp_coeff, shift, signal);
  routines[order - 1](residual.data(), static_cast<std::ptrdiff_t>(residual.size()), qlp_coeff.data(), shift,
                      signal.data() + order);
}
}  // namespace

// Each case extends a polynomial through the last `order` samples and adds the residual. An order
// above 4 writes nothing.
void fixed_restore(std::span<const std::int32_t> residual, unsigned order, std::span<std::int32_t> signal) {
  const auto n = static_cast<std::ptrdiff_t>(residual.size());
  std::int32_t* data = signal.data() + order;
  const std::int32_t* r = residual.data();
  switch (order) {
    case 0:
      for (std::ptrdiff_t i = 0; i < n; ++i) data[i] = r[i];
      break;
    case 1:
      for (std::ptrdiff_t i = 0; i < n; ++i) data[i] = s(u(r[i]) + u(data[i - 1]));
      break;
    case 2:
      // Continues a straight line: after 10 and 13 with residual 1, the sample is 1 + 2 * 13 - 10
      // = 17.
      for (std::ptrdiff_t i = 0; i < n; ++i) data[i] = s(u(r[i]) + 2 * u(data[i - 1]) - u(data[i - 2]));
      break;
    case 3:
      // Continues a parabola: after 4, 9 and 16 with residual 0, it gives 3 * (16 - 9) + 4 = 25.
      for (std::ptrdiff_t i = 0; i < n; ++i)
        data[i] = s(u(r[i]) + 3 * (u(data[i - 1]) - u(data[i - 2])) + u(data[i - 3]));
      break;
    case 4:
      // Continues a cubic: after 1, 8, 27 and 64 with residual 0, it gives 4 * (64 + 8) - 6 * 27 -
      // 1 = 125.
      for (std::ptrdiff_t i = 0; i < n; ++i)
        data[i] = s(u(r[i]) + 4 * (u(data[i - 1]) + u(data[i - 3])) - 6 * u(data[i - 2]) - u(data[i - 4]));
      break;
    default:
      break;
  }
}

void lpc_restore(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                 std::span<std::int32_t> signal) {
  restore_with<std::uint32_t>(kNarrowRoutines, residual, qlp_coeff, shift, signal);
}

void lpc_restore_wide(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                      std::span<std::int32_t> signal) {
  restore_with<std::uint64_t>(kWideRoutines, residual, qlp_coeff, shift, signal);
}

}  // namespace velk
