#include "format/restore.h"

#include <cstddef>

namespace velk {

namespace {
// Wrap-around arithmetic on 32-bit samples.
inline std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
inline std::int32_t s(std::uint32_t v) { return static_cast<std::int32_t>(v); }
}  // namespace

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
      for (std::ptrdiff_t i = 0; i < n; ++i) data[i] = s(u(r[i]) + 2 * u(data[i - 1]) - u(data[i - 2]));
      break;
    case 3:
      for (std::ptrdiff_t i = 0; i < n; ++i)
        data[i] = s(u(r[i]) + 3 * (u(data[i - 1]) - u(data[i - 2])) + u(data[i - 3]));
      break;
    case 4:
      for (std::ptrdiff_t i = 0; i < n; ++i)
        data[i] = s(u(r[i]) + 4 * (u(data[i - 1]) + u(data[i - 3])) - 6 * u(data[i - 2]) - u(data[i - 4]));
      break;
    default:
      break;
  }
}

void lpc_restore(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                 std::span<std::int32_t> signal) {
  const auto n = static_cast<std::ptrdiff_t>(residual.size());
  const auto order = static_cast<std::ptrdiff_t>(qlp_coeff.size());
  std::int32_t* data = signal.data() + order;
  const std::int32_t* coeff = qlp_coeff.data();
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint32_t sum = 0;
    for (std::ptrdiff_t j = 0; j < order; ++j) sum += u(coeff[j]) * u(data[i - j - 1]);
    data[i] = s(u(residual[i]) + u(s(sum) >> shift));
  }
}

void lpc_restore_wide(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                      std::span<std::int32_t> signal) {
  const auto n = static_cast<std::ptrdiff_t>(residual.size());
  const auto order = static_cast<std::ptrdiff_t>(qlp_coeff.size());
  std::int32_t* data = signal.data() + order;
  const std::int32_t* coeff = qlp_coeff.data();
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    std::uint64_t sum = 0;
    for (std::ptrdiff_t j = 0; j < order; ++j)
      sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(coeff[j]) * data[i - j - 1]);
    const auto prediction = static_cast<std::uint32_t>(static_cast<std::int64_t>(sum) >> shift);
    data[i] = s(u(residual[i]) + prediction);
  }
}

}  // namespace velk
