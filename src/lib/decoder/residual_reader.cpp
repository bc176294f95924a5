// Reading a partitioned Rice residual into the channel's residual array.
#include <algorithm>

#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {
constexpr std::uint32_t kMinPartitionCapacityOrder = 6;
}  // namespace

bool StreamDecoderCore::read_partitioned_rice(unsigned channel, unsigned order, unsigned partition_order) {
  const std::uint32_t n = frame_.header.blocksize;
  const std::uint32_t partitions = 1u << partition_order;
  const std::uint32_t partition_length = partition_order > 0 ? n >> partition_order : n - order;
  // The partitions must cover the block exactly, and the first must hold the warm-up.
  const bool fits =
      partition_order > 0 ? (partition_length >= order && partition_length * partitions == n) : n >= order;
  if (!fits) {
    abandon_frame(StreamDecoderErrorStatus::LOST_SYNC);
    return true;
  }

  RiceContents& contents = partition_parameters_[channel];
  if (!rice_contents_reserve(contents, std::max(kMinPartitionCapacityOrder, std::uint32_t{partition_order}))) {
    state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
    return false;
  }

  // The backlog of the signature holds about a frame of its bytes, a step of the hash a byte:
  // the restore takes a step a sample, so that wider samples need more steps a code here.
  const unsigned steps_per_code = frame_.header.bits_per_sample > 16 ? 2 : 1;
  std::int32_t* values = residual_[channel].data();
  for (std::uint32_t partition = 0; partition < partitions; ++partition) {
    std::uint32_t parameter = 0;
    if (!input_.read_bits(parameter, kRiceParameterBits)) return false;
    contents.parameters[partition] = parameter;
    const std::uint32_t count = partition == 0 && partition_order > 0 ? partition_length - order : partition_length;
    if (parameter < kRiceEscapeParameter) {
      contents.raw_bits[partition] = 0;
      if (!input_.read_rice_block(std::span<std::int32_t>(values, count), parameter, backlog_, steps_per_code))
        return false;
    } else {
      std::uint32_t raw_bits = 0;
      if (!input_.read_bits(raw_bits, kRiceRawBitsBits)) return false;
      contents.raw_bits[partition] = raw_bits;
      if (!input_.read_signed_block(std::span<std::int32_t>(values, count), raw_bits)) return false;
    }
    values += count;
  }
  return true;
}

}  // namespace velk
