// Decoded samples (one array of 32-bit values a channel) into the rows of a caller's array of
// interleaved frames, in one of the four sample types. Scaled, floats take full scale to
// [-1.0, 1.0) and integers take full scale of the stream's width to full scale of theirs (16-bit
// samples read as int32 are shifted left by 16, 24-bit samples read as int16 lose their low 8
// bits); unscaled, the stored values are written as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velk::python {

enum class SampleKind : int { FLOAT64 = 0, FLOAT32 = 1, INT32 = 2, INT16 = 3 };

struct SampleTarget {
  void* data = nullptr;  // rows of `channels` values of `kind`
  SampleKind kind = SampleKind::FLOAT64;
  bool scaled = true;
  unsigned bits = 16;  // of the stream, 1 to 32
  unsigned channels = 1;
};

// Rows [row, row + count) of the target from samples [from, from + count) of every channel.
void copy_samples(const SampleTarget& target, std::size_t row, std::span<const std::int32_t* const> planes,
                  std::size_t from, std::size_t count);

}  // namespace velk::python
