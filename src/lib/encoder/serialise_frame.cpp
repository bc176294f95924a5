/*
 * Turns a FrameHeader, its subframes and their residuals into bits appended to a BitBuffer.
 * write_frame_header resolves its values to codes first, then writes them with the frame number,
 * tails and CRC-8. write_subframe picks the writer for the subframe's type, and the predictive
 * types pass their residual through write_residual to write_rice_residual. Some tests run only
 * after bits have gone out, so a false return can leave a partial record.
 */
#include "encoder/serialise_frame.h"

#include <optional>

#include "encoder/serialise_fields.h"
#include "format/bit_math.h"
#include "format/frame_header_codes.h"

namespace velk {

namespace {

// The code goes into the fixed part of the header, but the tail only after the frame number, so
// both are kept until then.
struct HeaderCode {
  unsigned code = 0;
  unsigned tail_bits = 0;  // 0: no tail
  std::uint32_t tail = 0;
};

// A variable-blocksize stream's reader takes the size from a tail only, so a frame numbered by
// its first sample always carries one.
std::optional<HeaderCode> blocksize_code(std::uint32_t blocksize, bool tail_only) {
  if (!tail_only) {
    if (const auto code = code_naming(kBlockSizeOfCode, blocksize)) return HeaderCode{*code};
  }
  // Tails hold the size less one, so zero is refused before the subtraction can wrap. 256 becomes
  // 255 and still fits 8 bits, 257 becomes 256 and needs 16, and 65536 becomes 65535, the largest
  // 16-bit tail.
  if (blocksize == 0 || blocksize > kMaxFrameBlockSize) return std::nullopt;
  if (blocksize <= 256) return HeaderCode{kBlockSizeCodeByteTail, 8, blocksize - 1};
  return HeaderCode{kBlockSizeCodeWordTail, 16, blocksize - 1};
}

std::optional<HeaderCode> sample_rate_code(std::uint32_t rate, bool streamable_subset) {
  if (const auto code = code_naming(kSampleRateOfCode, rate)) return HeaderCode{*code};
  // 255000 becomes 255, the largest 8-bit tail; 96010 is no multiple of 1000 and goes on to the
  // next form as 9601.
  if (rate <= 255000 && rate % 1000 == 0) return HeaderCode{kSampleRateCodeKilohertzTail, 8, rate / 1000};
  if (rate % 10 == 0) {
    if (rate / 10 > 0xFFFF) return std::nullopt;
    return HeaderCode{kSampleRateCodeTensOfHertzTail, 16, rate / 10};
  }
  // Rates that get here are not multiples of ten. 44101 fits the 16-bit tail as it is; 96001 does
  // not, and outside the subset its code refers the reader to STREAMINFO.
  if (rate <= 65535) return HeaderCode{kSampleRateCodeHertzTail, 16, rate};
  if (streamable_subset) return std::nullopt;
  return HeaderCode{kSampleRateCodeFromStreamInfo};
}

std::optional<unsigned> channel_assignment_code(const FrameHeader& header) {
  if (header.channel_assignment == ChannelAssignment::INDEPENDENT) {
    if (header.channels < 1 || header.channels > kMaxChannels) return std::nullopt;
    return header.channels - 1;
  }
  // The side codes imply a pair of channels, so another count would contradict the code.
  if (header.channels != 2) return std::nullopt;
  switch (header.channel_assignment) {
    case ChannelAssignment::LEFT_SIDE:
      return kChannelCodeLeftSide;
    case ChannelAssignment::RIGHT_SIDE:
      return kChannelCodeRightSide;
    case ChannelAssignment::MID_SIDE:
      return kChannelCodeMidSide;
    default:
      return std::nullopt;
  }
}

// A width with no code of its own is not a failure: the header then refers to the width in
// STREAMINFO.
unsigned sample_size_code(unsigned bits_per_sample) {
  return code_naming(kSampleSizeOfCode, bits_per_sample).value_or(kSampleSizeCodeFromStreamInfo);
}

// Frame numbers take at most 31 bits, sample numbers 36.
bool frame_number_fits(const FrameHeader& header) {
  const unsigned bits = header.number_type == FrameNumberType::FRAME_NUMBER ? 31 : 36;
  return header.number < (std::uint64_t{1} << bits);
}

// The cast to 32 bits loses nothing because write_frame_header runs frame_number_fits first, which
// holds a FRAME_NUMBER below 2^31.
bool write_frame_number(const FrameHeader& header, BitBuffer& bb) {
  if (header.number_type == FrameNumberType::FRAME_NUMBER)
    return bb.write_utf8_u32(static_cast<std::uint32_t>(header.number));
  return bb.write_utf8_u64(header.number);
}

// The low bit of the type byte flags wasted bits, so callers pass it clear. With 3 wasted bits the
// flag is set and a unary 2 follows.
bool write_subframe_header(BitBuffer& bb, unsigned type_byte, unsigned wasted_bits) {
  if (!bb.write_bits(type_byte | (wasted_bits > 0 ? 1u : 0u), 8)) return false;
  return wasted_bits == 0 || bb.write_unary(wasted_bits - 1);
}

bool write_samples(BitBuffer& bb, std::span<const std::int32_t> samples, unsigned bits) {
  return bb.write_signed_block(samples, bits);
}

bool write_residual(BitBuffer& bb, const EntropyCodingMethod& method, std::span<const std::int32_t> residual,
                    std::uint32_t residual_count, std::uint32_t predictor_order) {
  if (!write_entropy_coding_method(bb, method)) return false;
  if (method.type != EntropyCodingMethodType::PARTITIONED_RICE) return true;
  // Checked before first() and the dereference below, which need a long enough span and a non-null
  // pointer. The method's own bits are already written by now.
  if (method.contents == nullptr || residual.size() < residual_count) return false;
  return write_rice_residual(bb, residual.first(residual_count), predictor_order, method.contents->parameters,
                             method.contents->raw_bits, method.partition_order);
}

}  // namespace

bool write_frame_header(const FrameHeader& header, bool streamable_subset, BitBuffer& bb) {
  const auto block = blocksize_code(header.blocksize, header.number_type == FrameNumberType::SAMPLE_NUMBER);
  const auto rate = sample_rate_code(header.sample_rate, streamable_subset);
  const auto channels = channel_assignment_code(header);
  if (!block || !rate || !channels || !frame_number_fits(header)) return false;

  // The && chain fixes the field order and stops at the first failure. write_crc8 has to be
  // evaluated last, when the bytes it covers are in the buffer. A code without a tail has tail and
  // tail_bits 0, which passes write_field's range test.
  return bb.write_bits(kFrameHeaderSync, kFrameHeaderSyncBits) && bb.write_bits(0, kFrameHeaderReservedBits) &&
         bb.write_bits(block->code, kFrameHeaderBlockSizeBits) &&
         bb.write_bits(rate->code, kFrameHeaderSampleRateBits) &&
         bb.write_bits(*channels, kFrameHeaderChannelAssignmentBits) &&
         bb.write_bits(sample_size_code(header.bits_per_sample), kFrameHeaderBitsPerSampleBits) &&
         bb.write_bits(0, kFrameHeaderZeroPadBits) && write_frame_number(header, bb) &&
         write_field(bb, block->tail, block->tail_bits) && write_field(bb, rate->tail, rate->tail_bits) &&
         bb.write_bits(bb.write_crc8(), kFrameHeaderCrcBits);
}

bool write_constant_subframe(const SubframeConstant& subframe, unsigned sbps, unsigned wasted_bits, BitBuffer& bb) {
  return sbps <= 32 && write_subframe_header(bb, kSubframeHeaderConstant, wasted_bits) &&
         bb.write_signed_bits(subframe.value, sbps);
}

bool write_verbatim_subframe(const SubframeVerbatim& subframe, std::uint32_t blocksize, unsigned sbps,
                             unsigned wasted_bits, BitBuffer& bb) {
  return sbps <= 32 && subframe.data.size() >= blocksize &&
         write_subframe_header(bb, kSubframeHeaderVerbatim, wasted_bits) &&
         write_samples(bb, subframe.data.first(blocksize), sbps);
}

bool write_fixed_subframe(const SubframeFixed& subframe, std::uint32_t residual_count, unsigned sbps,
                          unsigned wasted_bits, BitBuffer& bb) {
  // The order cuts the warm-up array and enters the type byte, so it is bounded first. Order 2
  // contributes 2 << 1 = 4, leaving the low bit to the wasted-bits flag.
  if (sbps > 32 || subframe.order > kMaxFixedOrder) return false;
  return write_subframe_header(bb, kSubframeHeaderFixed | (subframe.order << 1), wasted_bits) &&
         write_samples(bb, std::span(subframe.warmup).first(subframe.order), sbps) &&
         write_residual(bb, subframe.entropy_coding_method, subframe.residual, residual_count, subframe.order);
}

bool write_lpc_subframe(const SubframeLpc& subframe, std::uint32_t residual_count, unsigned sbps, unsigned wasted_bits,
                        BitBuffer& bb) {
  const unsigned order = subframe.order;
  const unsigned precision = subframe.qlp_coeff_precision;
  // Order and precision are stored less one, so zero is refused. Order 8 enters the type byte as 7
  // << 1 = 14. Precision 15 is written as 14; 16 would give 15, which FLAC reserves.
  if (sbps > 32 || order < 1 || order > kMaxLpcOrder || precision < 1 || precision >= 16) return false;
  if (subframe.quantization_level < kMinQlpShift || subframe.quantization_level > kMaxQlpShift) return false;
  const auto coefficients = std::span(subframe.qlp_coeff).first(order);
  // Coefficients are written in exactly `precision` bits, so a wider one would not read back as
  // itself.
  for (const std::int32_t c : coefficients)
    if (silog2(c) > precision) return false;

  return write_subframe_header(bb, kSubframeHeaderLpc | ((order - 1) << 1), wasted_bits) &&
         write_samples(bb, std::span(subframe.warmup).first(order), sbps) &&
         bb.write_bits(precision - 1, kSubframeLpcQlpCoeffPrecisionBits) &&
         bb.write_signed_bits(subframe.quantization_level, kSubframeLpcQlpShiftBits) &&
         write_samples(bb, coefficients, precision) &&
         write_residual(bb, subframe.entropy_coding_method, subframe.residual, residual_count, order);
}

bool write_entropy_coding_method(BitBuffer& bb, const EntropyCodingMethod& method) {
  if (!write_field(bb, static_cast<std::uint32_t>(method.type), kEntropyCodingMethodTypeBits)) return false;
  if (method.type != EntropyCodingMethodType::PARTITIONED_RICE) return true;
  return write_field(bb, method.partition_order, kRicePartitionOrderBits);
}

bool write_rice_residual(BitBuffer& bb, std::span<const std::int32_t> residual, std::uint32_t predictor_order,
                         std::span<const std::uint32_t> parameters, std::span<const std::uint32_t> raw_bits,
                         std::uint32_t partition_order) {
  if (partition_order > kMaxRicePartitionOrder) return false;
  const std::size_t partitions = std::size_t{1} << partition_order;
  if (parameters.size() < partitions || raw_bits.size() < partitions) return false;
  // Every residual must land in a partition: none may be left over or missing.
  const std::size_t total = residual.size() + predictor_order;
  const std::size_t default_samples = total >> partition_order;
  // With 4088 residuals, predictor order 8 and partition order 3, the total is 4096 and
  // default_samples 512: the first partition takes 504, the other seven 512 each, 4088 in all. A
  // total of 4100 is refused, as 8 * 512 leaves 4 over. The last test keeps the first partition's
  // unsigned size from wrapping below zero.
  if (partition_order > 0 && ((default_samples << partition_order) != total || default_samples < predictor_order))
    return false;

  std::size_t start = 0;
  for (std::size_t i = 0; i < partitions; ++i) {
    const std::size_t n = partition_order == 0 ? residual.size() : default_samples - (i == 0 ? predictor_order : 0);
    const auto partition = residual.subspan(start, n);
    start += n;
    const std::uint32_t parameter = parameters[i];
    if (!write_field(bb, parameter, kRiceParameterBits)) return false;
    if (parameter < kRiceEscapeParameter) {
      if (!bb.write_rice_block(partition, parameter)) return false;
      continue;
    }
    // Escaped values are stored plainly at this width, which the reader needs before them; a value
    // that needs more bits is refused.
    const std::uint32_t width = raw_bits[i];
    if (!write_field(bb, width, kRiceRawBitsBits)) return false;
    for (const std::int32_t r : partition)
      if (silog2(r) > width) return false;
    if (!bb.write_signed_block(partition, width)) return false;
  }
  return true;
}

bool write_subframe(const Subframe& subframe, std::uint32_t blocksize, unsigned sbps, BitBuffer& bb) {
  switch (subframe.type) {
    case SubframeType::CONSTANT:
      return write_constant_subframe(subframe.constant, sbps, subframe.wasted_bits, bb);
    case SubframeType::VERBATIM:
      return write_verbatim_subframe(subframe.verbatim, blocksize, sbps, subframe.wasted_bits, bb);
    case SubframeType::FIXED:
      // The order's warm-up samples leave blocksize - order residuals. Testing the order first
      // keeps that unsigned difference from wrapping, as order 4 in a block of 3 would.
      return subframe.fixed.order <= blocksize &&
             write_fixed_subframe(subframe.fixed, blocksize - subframe.fixed.order, sbps, subframe.wasted_bits, bb);
    case SubframeType::LPC:
      return subframe.lpc.order <= blocksize &&
             write_lpc_subframe(subframe.lpc, blocksize - subframe.lpc.order, sbps, subframe.wasted_bits, bb);
  }
  return false;
}

}  // namespace velk
