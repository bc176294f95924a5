// Reading one subframe. Constant and verbatim samples go straight to the channel's output; a
// predicted subframe leaves its warm-up and residual in the Frame record for restore_channels,
// which rebuilds the samples once the whole frame has been read. Parameters that contradict
// each other or the block (wasted bits as wide as the sample, a sample wider than 32 bits, a
// predictor order above the block size, a negative LPC shift) are lost sync: the reader stops
// before it copies anything.
#include <algorithm>

#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {
constexpr unsigned kMaxSubframeBits = 32;
}  // namespace

bool StreamDecoderCore::read_subframe(unsigned channel, unsigned bits, bool full_decode) {
  std::uint32_t header_byte = 0;
  if (!input_.read_bits(header_byte, 8)) return false;
  Subframe& subframe = frame_.subframes[channel];

  subframe.wasted_bits = 0;
  if (header_byte & 0x01) {
    std::uint32_t count = 0;
    if (!input_.read_unary(count)) return false;
    // At least one bit of every sample must be left, and the shift back must stay inside the
    // 32-bit sample (the side channel of 32-bit audio has 33 bits).
    if (std::uint64_t{count} + 1 >= std::min(bits, kMaxSubframeBits)) {
      abandon_frame(StreamDecoderErrorStatus::LOST_SYNC);
      return true;
    }
    subframe.wasted_bits = count + 1;
    bits -= subframe.wasted_bits;
  }
  const unsigned type = header_byte & 0xFE;
  if (type & 0x80 || bits > kMaxSubframeBits) {
    abandon_frame(StreamDecoderErrorStatus::LOST_SYNC);
    return true;
  }

  bool read = false;
  if (type == kSubframeHeaderConstant) {
    read = read_subframe_constant(channel, bits, full_decode);
  } else if (type == kSubframeHeaderVerbatim) {
    read = read_subframe_verbatim(channel, bits, full_decode);
  } else if (type >= kSubframeHeaderFixed && type <= (kSubframeHeaderFixed | (kMaxFixedOrder << 1))) {
    read = read_subframe_fixed(channel, bits, (type >> 1) & 0x07);
  } else if (type >= kSubframeHeaderLpc) {
    read = read_subframe_lpc(channel, bits, ((type >> 1) & 0x1F) + 1);
  } else {
    state_ = StreamDecoderState::UNPARSEABLE_STREAM;
    return false;
  }
  if (!read) return false;
  subframe_bits_[channel] = bits;
  return true;
}

bool StreamDecoderCore::read_subframe_constant(unsigned channel, unsigned bits, bool full_decode) {
  Subframe& subframe = frame_.subframes[channel];
  subframe.type = SubframeType::CONSTANT;
  if (!input_.read_signed_bits(subframe.constant.value, bits)) return false;
  if (full_decode) std::fill_n(output_[channel].begin(), frame_.header.blocksize, subframe.constant.value);
  return true;
}

bool StreamDecoderCore::read_subframe_verbatim(unsigned channel, unsigned bits, bool full_decode) {
  Subframe& subframe = frame_.subframes[channel];
  subframe.type = SubframeType::VERBATIM;
  const std::size_t n = frame_.header.blocksize;
  std::int32_t* const data = residual_[channel].data();
  if (!input_.read_signed_block(std::span<std::int32_t>(data, n), bits)) return false;
  subframe.verbatim.data = std::span<const std::int32_t>(data, n);
  if (full_decode) std::copy_n(data, n, output_[channel].begin());
  return true;
}

bool StreamDecoderCore::read_subframe_fixed(unsigned channel, unsigned bits, unsigned order) {
  Subframe& subframe = frame_.subframes[channel];
  subframe.type = SubframeType::FIXED;
  SubframeFixed& fixed = subframe.fixed;
  fixed.order = order;
  const std::uint32_t n = frame_.header.blocksize;
  if (order > n) {
    abandon_frame(StreamDecoderErrorStatus::LOST_SYNC);
    return true;
  }
  for (unsigned i = 0; i < order; ++i)
    if (!input_.read_signed_bits(fixed.warmup[i], bits)) return false;

  return read_residual_coding(channel, order, fixed.entropy_coding_method, fixed.residual);
}

bool StreamDecoderCore::read_subframe_lpc(unsigned channel, unsigned bits, unsigned order) {
  Subframe& subframe = frame_.subframes[channel];
  subframe.type = SubframeType::LPC;
  SubframeLpc& lpc = subframe.lpc;
  lpc.order = order;
  const std::uint32_t n = frame_.header.blocksize;
  if (order > n) {
    abandon_frame(StreamDecoderErrorStatus::LOST_SYNC);
    return true;
  }
  for (unsigned i = 0; i < order; ++i)
    if (!input_.read_signed_bits(lpc.warmup[i], bits)) return false;

  std::uint32_t precision_code = 0;
  if (!input_.read_bits(precision_code, kSubframeLpcQlpCoeffPrecisionBits)) return false;
  if (precision_code == (1u << kSubframeLpcQlpCoeffPrecisionBits) - 1) {
    abandon_frame(StreamDecoderErrorStatus::LOST_SYNC);
    return true;
  }
  lpc.qlp_coeff_precision = precision_code + 1;
  if (!input_.read_signed_bits(lpc.quantization_level, kSubframeLpcQlpShiftBits)) return false;
  if (lpc.quantization_level < 0) {
    abandon_frame(StreamDecoderErrorStatus::LOST_SYNC);
    return true;
  }
  for (unsigned i = 0; i < order; ++i)
    if (!input_.read_signed_bits(lpc.qlp_coeff[i], lpc.qlp_coeff_precision)) return false;

  return read_residual_coding(channel, order, lpc.entropy_coding_method, lpc.residual);
}

bool StreamDecoderCore::read_residual_coding(unsigned channel, unsigned order, EntropyCodingMethod& method,
                                             std::span<const std::int32_t>& residual) {
  std::uint32_t coding = 0;
  if (!input_.read_bits(coding, kEntropyCodingMethodTypeBits)) return false;
  if (coding != static_cast<std::uint32_t>(EntropyCodingMethodType::PARTITIONED_RICE)) {
    state_ = StreamDecoderState::UNPARSEABLE_STREAM;
    return false;
  }
  std::uint32_t partition_order = 0;
  if (!input_.read_bits(partition_order, kRicePartitionOrderBits)) return false;
  method.type = EntropyCodingMethodType::PARTITIONED_RICE;
  method.partition_order = partition_order;
  method.contents = &partition_parameters_[channel];
  if (!read_partitioned_rice(channel, order, partition_order)) return false;
  residual = std::span<const std::int32_t>(residual_[channel].data(), frame_.header.blocksize - order);
  return true;
}

}  // namespace velk
