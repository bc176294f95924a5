#include "format/restore.h"
#include "format/md5.h"
#include "format/md5_block.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELK_VECTOR_LPC_PAIRS 1
#endif

namespace velk {

namespace {
// Wrap-around arithmetic on 32-bit samples.
inline std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
inline std::int32_t s(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// One routine per order: with the order known at compile time the sum is unrolled and the
// coefficients stay in registers, several times faster than a loop over the order. Up to
// kRegisterHistory the last samples stay in registers too, so that the newest one goes straight
// into the next prediction instead of through memory. What is left is one product per
// coefficient and sample, and the processor has one multiplier for them.
constexpr std::size_t kRegisterHistory = 16;
constexpr std::size_t kNewestLastOrders = 11;

// A value the compiler must not reassociate with what it is added to.
inline std::uint32_t assoc_barrier(std::uint32_t v) {
#if defined(__has_builtin)
#if __has_builtin(__builtin_assoc_barrier)
  return __builtin_assoc_barrier(v);
#endif
#endif
  return v;
}

// A loop of samples beside the steps of the hash (md5_backlog_beside), Routine's sample(i)
// for i from 0 to n - 1: a step before each sample while the backlog has blocks (four steps,
// then four samples), about what the loop can hide of a frame's hash beside the loop of the
// codes. Not where Routine::kBeside is false: the orders whose history is read from memory
// gain nothing from it, or lose.
template <typename Routine>
struct SamplesBeside {
  Routine routine;
  std::ptrdiff_t n;
  std::ptrdiff_t i = 0;
  [[gnu::always_inline]] bool wants_block() const { return n - i >= 64; }
  [[gnu::always_inline]] void operator()() {
    routine.sample(i);
    routine.sample(i + 1);
    routine.sample(i + 2);
    routine.sample(i + 3);
    i += 4;
  }
  [[gnu::always_inline]] void run(Md5Backlog& backlog) {
    if constexpr (Routine::kBeside) md5_backlog_beside<4>(backlog, *this);
    for (; i < n; ++i) routine.sample(i);
  }
};

template <typename Routine>
[[gnu::always_inline]] inline void restore_beside(Md5Backlog& backlog, std::ptrdiff_t n, const Routine& routine) {
  SamplesBeside<Routine> samples{routine, n};
  samples.run(backlog);
}

// The sample of one order with 32-bit sums; the history (history[0] the newest sample) only
// where it is kept in registers.
template <std::size_t Order, bool InRegisters = (Order <= kRegisterHistory)>
struct NarrowOrder {
  static constexpr bool kInRegisters = InRegisters;
  static constexpr bool kBeside = InRegisters;
  std::array<std::uint32_t, Order> coeff;
  std::array<std::uint32_t, InRegisters ? Order : 1> history;
  const std::int32_t* residual;
  std::int32_t* data;
  int shift;

  [[gnu::always_inline]] void sample(std::ptrdiff_t i) {
    if constexpr (InRegisters) {
      std::uint32_t rest = 0;
      for (std::size_t j = Order; j-- > 1;) rest += coeff[j] * history[j];
      // The newest term last, so that only one multiply and one add lie between a sample and
      // the next: left alone, the compiler spreads it over a tree of adds. Past 11 taps the
      // tree is faster.
      const std::uint32_t sum =
          Order <= kNewestLastOrders ? assoc_barrier(rest) + coeff[0] * history[0] : rest + coeff[0] * history[0];
      const std::uint32_t value = u(residual[i]) + u(s(sum) >> shift);
      data[i] = s(value);
      for (std::size_t j = Order - 1; j > 0; --j) history[j] = history[j - 1];
      history[0] = value;
    } else {
      std::uint32_t sum = 0;
      for (std::size_t j = 0; j < Order; ++j) sum += coeff[j] * u(data[i - static_cast<std::ptrdiff_t>(j) - 1]);
      data[i] = s(u(residual[i]) + u(s(sum) >> shift));
    }
  }
};

// The same with 64-bit sums: products of 32-bit values cannot overflow 64 bits; their sum
// wraps as unsigned.
template <std::size_t Order, bool InRegisters = (Order <= kRegisterHistory)>
struct WideOrder {
  static constexpr bool kInRegisters = InRegisters;
  static constexpr bool kBeside = InRegisters;
  std::array<std::int64_t, Order> coeff;
  std::array<std::int64_t, InRegisters ? Order : 1> history;
  const std::int32_t* residual;
  std::int32_t* data;
  int shift;

  [[gnu::always_inline]] void sample(std::ptrdiff_t i) {
    std::uint64_t sum = 0;
    if constexpr (InRegisters) {
      for (std::size_t j = Order; j-- > 0;) sum += static_cast<std::uint64_t>(coeff[j] * history[j]);
    } else {
      for (std::size_t j = 0; j < Order; ++j)
        sum += static_cast<std::uint64_t>(coeff[j] * data[i - static_cast<std::ptrdiff_t>(j) - 1]);
    }
    const auto prediction = static_cast<std::uint32_t>(static_cast<std::int64_t>(sum) >> shift);
    const std::int32_t value = s(u(residual[i]) + prediction);
    data[i] = value;
    if constexpr (InRegisters) {
      for (std::size_t j = Order - 1; j > 0; --j) history[j] = history[j - 1];
      history[0] = value;
    }
  }
};

template <unsigned Order>
struct FixedOrder {
  static constexpr bool kBeside = true;
  const std::int32_t* residual;
  std::int32_t* data;

  [[gnu::always_inline]] void sample(std::ptrdiff_t i) const {
    const std::uint32_t r = u(residual[i]);
    if constexpr (Order == 1) data[i] = s(r + u(data[i - 1]));
    if constexpr (Order == 2) data[i] = s(r + 2 * u(data[i - 1]) - u(data[i - 2]));
    if constexpr (Order == 3) data[i] = s(r + 3 * (u(data[i - 1]) - u(data[i - 2])) + u(data[i - 3]));
    if constexpr (Order == 4)
      data[i] = s(r + 4 * (u(data[i - 1]) + u(data[i - 3])) - 6 * u(data[i - 2]) - u(data[i - 4]));
  }
};

template <typename Routine>
void lpc_restore_order(const std::int32_t* residual, std::ptrdiff_t n, const std::int32_t* qlp_coeff, int shift,
                       std::int32_t* data, Md5Backlog& backlog) {
  Routine routine;
  using Value = typename decltype(routine.coeff)::value_type;
  for (std::size_t j = 0; j < routine.coeff.size(); ++j) routine.coeff[j] = static_cast<Value>(qlp_coeff[j]);
  if constexpr (Routine::kInRegisters) {
    for (std::size_t j = 0; j < routine.history.size(); ++j)
      routine.history[j] = static_cast<Value>(data[-static_cast<std::ptrdiff_t>(j) - 1]);
  }
  routine.residual = residual;
  routine.data = data;
  routine.shift = shift;
  restore_beside(backlog, n, routine);
}

using LpcRoutine = void (*)(const std::int32_t*, std::ptrdiff_t, const std::int32_t*, int, std::int32_t*, Md5Backlog&);

constexpr std::size_t kMaxOrder = 32;

template <std::size_t... Orders>
constexpr std::array<LpcRoutine, kMaxOrder> narrow_routines(std::index_sequence<Orders...>) {
  return {&lpc_restore_order<NarrowOrder<Orders + 1>>...};
}
template <std::size_t... Orders>
constexpr std::array<LpcRoutine, kMaxOrder> wide_routines(std::index_sequence<Orders...>) {
  return {&lpc_restore_order<WideOrder<Orders + 1>>...};
}

constexpr auto kNarrowRoutines = narrow_routines(std::make_index_sequence<kMaxOrder>());
constexpr auto kWideRoutines = wide_routines(std::make_index_sequence<kMaxOrder>());

// Orders outside 1 to 32 are not in the format; they get the plain loop all the same.
template <typename Sum>
void lpc_restore_any_order(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                           std::span<std::int32_t> signal) {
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

#if defined(VELK_VECTOR_LPC_PAIRS)
// Two channels in lanes 0 and 1 of a 128-bit register (Wide: in two 64-bit lanes, the low half
// of each the sample). One routine per order as above; the sum for the next sample without
// its newest term is made while the newest sample is being computed, so that only one
// multiply and one add lie between a sample and the next; written as one sum, the compiler
// would spread the newest term over a tree of adds. 32-bit lanes multiply to the low 32 bits
// of the product, as the narrow routine does; wide ones multiply signed 32-bit samples and
// coefficients to 64 bits, and the sums wrap in 64 bits. AVX2 shifts 64-bit lanes only
// logically, but of a shift by at most 32 only the low 32 bits are kept, and those are the
// same as the arithmetic shift's.
template <std::size_t Order>
struct PairRun {
  __m128i coeff[Order];
  __m128i history[Order];  // history[0] is the newest sample
  __m128i shift;
  __m128i rest;  // the next sum without its newest term
  std::int32_t* x0;
  std::int32_t* x1;
  const std::int32_t* r0;
  const std::int32_t* r1;
  std::ptrdiff_t skip0;
  std::ptrdiff_t skip1;
  std::ptrdiff_t i;
};

template <std::size_t Order, bool Wide>
__attribute__((target("avx2"), always_inline)) inline __m128i pair_product(const PairRun<Order>& r, std::size_t j,
                                                                           const __m128i& history) {
  if constexpr (Wide) return _mm_mul_epi32(r.coeff[j], history);
  return _mm_mullo_epi32(r.coeff[j], history);
}

template <bool Wide>
__attribute__((target("avx2"), always_inline)) inline __m128i pair_add(__m128i x, __m128i y) {
  if constexpr (Wide) return _mm_add_epi64(x, y);
  return _mm_add_epi32(x, y);
}

template <std::size_t Order, bool Wide>
__attribute__((target("avx2"), always_inline)) inline void pair_sample(PairRun<Order>& r) {
  const __m128i sum = pair_add<Wide>(r.rest, pair_product<Order, Wide>(r, 0, r.history[0]));
  r.rest = _mm_setzero_si128();
  for (std::size_t j = 1; j < Order; ++j)
    r.rest = pair_add<Wide>(r.rest, pair_product<Order, Wide>(r, j, r.history[j - 1]));
  constexpr int lane = Wide ? 2 : 1;
  const __m128i residual = _mm_insert_epi32(_mm_cvtsi32_si128(r.r0[r.i - r.skip0]), r.r1[r.i - r.skip1], lane);
  const __m128i prediction = Wide ? _mm_srlv_epi64(sum, r.shift) : _mm_srav_epi32(sum, r.shift);
  const __m128i sample = _mm_add_epi32(residual, prediction);  // wide: only the low halves count
  r.x0[r.i] = _mm_cvtsi128_si32(sample);
  r.x1[r.i] = _mm_extract_epi32(sample, lane);
  for (std::size_t j = Order - 1; j > 0; --j) r.history[j] = r.history[j - 1];
  r.history[0] = sample;
  ++r.i;
}

// Thirty-two samples, two after every four steps of the block in `rounds` (as md5_steps_beside,
// whose work could not be inlined here: it would not have this function's instructions).
template <std::size_t Order, bool Wide, unsigned First = 0>
__attribute__((target("avx2"), always_inline)) inline void pair_samples_beside(PairRun<Order>& r, Md5Rounds& rounds) {
  rounds.steps<First, 4>();
  pair_sample<Order, Wide>(r);
  pair_sample<Order, Wide>(r);
  if constexpr (First + 4 < 64) pair_samples_beside<Order, Wide, First + 4>(r, rounds);
}

template <std::size_t Order, bool Wide>
__attribute__((target("avx2"))) void lpc_restore_two_order(const LpcChannel& a, const LpcChannel& b,
                                                           std::ptrdiff_t start, Md5Backlog& backlog) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.signal.size());
  PairRun<Order> r;
  r.x0 = a.signal.data();
  r.x1 = b.signal.data();
  // residual[i] belongs to signal[i + order], for each channel's own order.
  r.r0 = a.residual.data();
  r.r1 = b.residual.data();
  r.skip0 = static_cast<std::ptrdiff_t>(a.qlp_coeff.size());
  r.skip1 = static_cast<std::ptrdiff_t>(b.qlp_coeff.size());
  const auto coefficient = [](const LpcChannel& channel, std::size_t j) {
    return j < channel.qlp_coeff.size() ? channel.qlp_coeff[j] : 0;  // a lower order: zero taps
  };
  for (std::size_t j = 0; j < Order; ++j) {
    const std::ptrdiff_t back = start - 1 - static_cast<std::ptrdiff_t>(j);
    if constexpr (Wide) {
      r.coeff[j] = _mm_setr_epi32(coefficient(a, j), 0, coefficient(b, j), 0);
      r.history[j] = _mm_setr_epi32(r.x0[back], 0, r.x1[back], 0);
    } else {
      r.coeff[j] = _mm_setr_epi32(coefficient(a, j), coefficient(b, j), 0, 0);
      r.history[j] = _mm_setr_epi32(r.x0[back], r.x1[back], 0, 0);
    }
  }
  r.shift = Wide ? _mm_set_epi64x(b.shift, a.shift) : _mm_setr_epi32(a.shift, b.shift, 0, 0);
  r.rest = _mm_setzero_si128();
  for (std::size_t j = 1; j < Order; ++j)
    r.rest = pair_add<Wide>(r.rest, pair_product<Order, Wide>(r, j, r.history[j]));
  r.i = start;
  while (backlog.blocks() != 0 && n - r.i >= 32) {
    Md5Rounds rounds;
    rounds.start(backlog.state(), backlog.block());
    pair_samples_beside<Order, Wide>(r, rounds);
    rounds.finish(backlog.state());
    backlog.advance();
  }
  while (r.i < n) pair_sample<Order, Wide>(r);
}

using LpcPairRoutine = void (*)(const LpcChannel&, const LpcChannel&, std::ptrdiff_t, Md5Backlog&);

// Beyond these the coefficients and the history no longer fit the registers and the pair is
// slower than one channel after the other.
constexpr std::size_t kMaxPairOrder = 16;
constexpr std::size_t kMaxWidePairOrder = 12;

template <std::size_t... Orders>
constexpr std::array<LpcPairRoutine, kMaxPairOrder> narrow_pair_routines(std::index_sequence<Orders...>) {
  return {&lpc_restore_two_order<Orders + 1, false>...};
}
template <std::size_t... Orders>
constexpr std::array<LpcPairRoutine, kMaxWidePairOrder> wide_pair_routines(std::index_sequence<Orders...>) {
  return {&lpc_restore_two_order<Orders + 1, true>...};
}

constexpr auto kNarrowPairRoutines = narrow_pair_routines(std::make_index_sequence<kMaxPairOrder>());
constexpr auto kWidePairRoutines = wide_pair_routines(std::make_index_sequence<kMaxWidePairOrder>());
#endif

template <typename Sum>
void restore_with(const std::array<LpcRoutine, kMaxOrder>& routines, std::span<const std::int32_t> residual,
                  std::span<const std::int32_t> qlp_coeff, int shift, std::span<std::int32_t> signal,
                  Md5Backlog* backlog) {
  const std::size_t order = qlp_coeff.size();
  if (order == 0 || order > kMaxOrder) return lpc_restore_any_order<Sum>(residual, qlp_coeff, shift, signal);
  Md5Backlog idle;
  routines[order - 1](residual.data(), static_cast<std::ptrdiff_t>(residual.size()), qlp_coeff.data(), shift,
                      signal.data() + order, backlog != nullptr ? *backlog : idle);
}
}  // namespace

void fixed_restore(std::span<const std::int32_t> residual, unsigned order, std::span<std::int32_t> signal,
                   Md5Backlog* backlog) {
  const auto n = static_cast<std::ptrdiff_t>(residual.size());
  std::int32_t* data = signal.data() + order;
  const std::int32_t* r = residual.data();
  Md5Backlog idle;
  Md5Backlog& side = backlog != nullptr ? *backlog : idle;
  switch (order) {
    case 0:
      for (std::ptrdiff_t i = 0; i < n; ++i) data[i] = r[i];
      break;
    case 1:
      restore_beside(side, n, FixedOrder<1>{r, data});
      break;
    case 2:
      restore_beside(side, n, FixedOrder<2>{r, data});
      break;
    case 3:
      restore_beside(side, n, FixedOrder<3>{r, data});
      break;
    case 4:
      restore_beside(side, n, FixedOrder<4>{r, data});
      break;
    default:
      break;
  }
}

void lpc_restore(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                 std::span<std::int32_t> signal, Md5Backlog* backlog) {
  restore_with<std::uint32_t>(kNarrowRoutines, residual, qlp_coeff, shift, signal, backlog);
}

void lpc_restore_wide(std::span<const std::int32_t> residual, std::span<const std::int32_t> qlp_coeff, int shift,
                      std::span<std::int32_t> signal, Md5Backlog* backlog) {
  restore_with<std::uint64_t>(kWideRoutines, residual, qlp_coeff, shift, signal, backlog);
}

bool lpc_restore_two(const LpcChannel& first, const LpcChannel& second, bool wide, Md5Backlog* backlog) {
#if defined(VELK_VECTOR_LPC_PAIRS)
  const std::size_t order0 = first.qlp_coeff.size();
  const std::size_t order1 = second.qlp_coeff.size();
  const std::size_t order = std::max(order0, order1);
  const std::size_t n = first.signal.size();
  if (order0 == 0 || order1 == 0 || order > (wide ? kMaxWidePairOrder : kMaxPairOrder)) return false;
  for (const int shift : {first.shift, second.shift})
    if (shift < 0 || shift > 31) return false;  // outside the format's, and outside what the lanes shift
  if (second.signal.size() != n || n < order) return false;
  if (first.residual.size() != n - order0 || second.residual.size() != n - order1) return false;
  if (!__builtin_cpu_supports("avx2")) return false;
  // The channel of the lower order first restores alone up to where the other one starts.
  for (const LpcChannel* channel : {&first, &second}) {
    const std::size_t own = channel->qlp_coeff.size();
    if (own == order) continue;
    const auto head = channel->residual.first(order - own);
    const auto signal = channel->signal.first(order);
    if (wide)
      lpc_restore_wide(head, channel->qlp_coeff, channel->shift, signal);
    else
      lpc_restore(head, channel->qlp_coeff, channel->shift, signal);
  }
  const LpcPairRoutine routine = wide ? kWidePairRoutines[order - 1] : kNarrowPairRoutines[order - 1];
  Md5Backlog idle;
  routine(first, second, static_cast<std::ptrdiff_t>(order), backlog != nullptr ? *backlog : idle);
  return true;
#else
  (void)first;
  (void)second;
  (void)wide;
  (void)backlog;
  return false;
#endif
}

}  // namespace velk
