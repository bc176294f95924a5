// What one input file contributes to its encoded stream, in samples: what is skipped, what is
// read and encoded, what sector alignment carries to the next file or pads with silence.
#pragma once

#include <cstdint>
#include <optional>

namespace velk::encode {

// One CD-DA sector of 16-bit stereo.
inline constexpr std::uint64_t kSamplesPerSector = 588;

struct SamplePlanInput {
  std::optional<std::uint64_t> input_samples;  // whole samples of the sound data; none: unknown
  std::uint64_t reservoir = 0;                 // samples carried in from the file before (sector alignment)
  std::uint64_t skip = 0;                      // below input_samples when that is known and above 0
  std::uint64_t until = 0;                     // absolute, above skip and at most the samples in the input; 0: none
  bool sector_align = false;                   // --sector-align: no skip and no until
  bool last_file = false;
};

struct SamplePlan {
  std::uint64_t skip = 0;               // samples of the data passed over first
  std::uint64_t reservoir_fed = 0;      // reservoir samples encoded ahead of the data
  std::uint64_t reservoir_kept = 0;     // reservoir samples that stay for the next file
  std::optional<std::uint64_t> read;    // data samples to encode; none: to the end of the input
  std::uint64_t carry = 0;              // data samples then read into the reservoir, after the kept ones
  std::uint64_t zero_pad = 0;           // samples of silence appended (last file only)
  std::uint64_t samples_to_encode = 0;  // 0 when unknown
};

// The samples in the input as the until position is checked against: the data and the
// reservoir; 0 when the length is unknown.
std::uint64_t samples_in_input(const SamplePlanInput& input);

SamplePlan plan_samples(const SamplePlanInput& input);

}  // namespace velk::encode
