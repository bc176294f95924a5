/*
 * Turns one array of samples per channel into interleaved rows of the caller's type.
 * copy_samples() picks a conversion from the target's kind, scaling and width and hands it to
 * interleave(), which walks the samples. No state is kept between calls, so a caller fills an
 * array in parts by passing the next row each time.
 */
#include "sample_copy.h"

namespace velk::python {

namespace {

// Each plane must hold from + count samples and the array row + count rows; neither is checked
// here. With 3 channels and row 2, writing starts at value 6, and the i-th sample copied from
// channel 1 lands at 7 + 3 * i.
template <typename T, typename Convert>
void interleave(const SampleTarget& target, std::size_t row, std::span<const std::int32_t* const> planes,
                std::size_t from, std::size_t count, Convert convert) {
  const std::size_t channels = target.channels;
  T* out = static_cast<T*>(target.data) + row * channels;
  if (channels == 2) {  // the common case, without the inner loop
    const std::int32_t* left = planes[0] + from;
    const std::int32_t* right = planes[1] + from;
    for (std::size_t i = 0; i < count; ++i) {
      out[2 * i] = convert(left[i]);
      out[2 * i + 1] = convert(right[i]);
    }
    return;
  }
  for (std::size_t c = 0; c < channels; ++c) {
    const std::int32_t* in = planes[c] + from;
    T* column = out + c;
    for (std::size_t i = 0; i < count; ++i) column[i * channels] = convert(in[i]);
  }
}

// Shifts in unsigned arithmetic: a damaged stream's values may be out of its width.
std::int32_t shift_left(std::int32_t value, unsigned by) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << by);
}

}  // namespace

void copy_samples(const SampleTarget& target, std::size_t row, std::span<const std::int32_t* const> planes,
                  std::size_t from, std::size_t count) {
  const unsigned bits = target.bits;
  switch (target.kind) {
    case SampleKind::FLOAT64: {
      // For 16 bits the scale is 1/32768: -32768 becomes -1.0 and 16384 becomes 0.5. The 64-bit
      // one leaves room for the shift by 31 that 32-bit samples need.
      const double scale = target.scaled ? 1.0 / static_cast<double>(std::uint64_t{1} << (bits - 1)) : 1.0;
      interleave<double>(target, row, planes, from, count,
                         [scale](std::int32_t v) { return static_cast<double>(v) * scale; });
      return;
    }
    case SampleKind::FLOAT32: {
      // Exact up to 24 bits: the value fits the significand and the scale is a power of two.
      const double scale = target.scaled ? 1.0 / static_cast<double>(std::uint64_t{1} << (bits - 1)) : 1.0;
      interleave<float>(target, row, planes, from, count,
                        [scale](std::int32_t v) { return static_cast<float>(static_cast<double>(v) * scale); });
      return;
    }
    case SampleKind::INT32: {
      const unsigned by = target.scaled ? 32 - bits : 0;
      interleave<std::int32_t>(target, row, planes, from, count, [by](std::int32_t v) { return shift_left(v, by); });
      return;
    }
    case SampleKind::INT16: {
      // Unscaled values come here whatever their width, with a shift of 0; scaled 12-bit ones move
      // up by 4, so 2047 becomes 32752.
      if (!target.scaled || bits <= 16) {
        const unsigned by = target.scaled ? 16 - bits : 0;
        interleave<std::int16_t>(target, row, planes, from, count,
                                 [by](std::int32_t v) { return static_cast<std::int16_t>(shift_left(v, by)); });
      } else {
        // The shift rounds down, not to nearest: the 24-bit value 511 becomes 1, and -1 stays -1.
        const unsigned by = bits - 16;
        interleave<std::int16_t>(target, row, planes, from, count,
                                 [by](std::int32_t v) { return static_cast<std::int16_t>(v >> by); });
      }
      return;
    }
  }
}

}  // namespace velk::python
