#include "encode/sample_plan.h"

#include <algorithm>

namespace velk::encode {

std::uint64_t samples_in_input(const SamplePlanInput& input) {
  if (!input.input_samples) return 0;
  return *input.input_samples + (input.sector_align ? input.reservoir : 0);
}

SamplePlan plan_samples(const SamplePlanInput& input) {
  SamplePlan plan;
  plan.skip = input.skip;
  // Only sector alignment fills the reservoir.
  const std::uint64_t reservoir = input.sector_align ? input.reservoir : 0;
  if (!input.input_samples) {
    // Nothing is known to subtract from: read whatever comes.
    plan.reservoir_fed = reservoir;
    return plan;
  }
  const std::uint64_t total = *input.input_samples + reservoir;
  const std::uint64_t end = input.until > 0 ? std::min(input.until, total) : total;
  const std::uint64_t available = end - std::min(input.skip, end);
  if (!input.sector_align) {
    plan.read = available;
    plan.samples_to_encode = available;
    return plan;
  }

  const std::uint64_t remainder = available % kSamplesPerSector;
  if (input.last_file) {
    plan.reservoir_fed = reservoir;
    plan.read = available - reservoir;
    plan.zero_pad = remainder > 0 ? kSamplesPerSector - remainder : 0;
    plan.samples_to_encode = available + plan.zero_pad;
  } else if (available >= kSamplesPerSector) {
    // A whole sector or more: the reservoir goes first, the tail stays for the next file.
    plan.reservoir_fed = reservoir;
    plan.samples_to_encode = available - remainder;
    plan.read = plan.samples_to_encode - reservoir;
    plan.carry = remainder;
  } else {
    // Less than a sector with what is carried in: all of it waits for the next file.
    plan.reservoir_kept = reservoir;
    plan.read = 0;
    plan.carry = available - reservoir;
  }
  return plan;
}

}  // namespace velk::encode
