// Writers of a frame's header, its subframes and their Rice-coded residuals. Each appends to
// the BitBuffer and returns false when a write fails or the record cannot be expressed in the
// stream's fields; what was appended before then is left for the caller to discard.
#pragma once

#include <cstdint>
#include <span>

#include "format/bitbuffer.h"
#include "velk/format.h"

namespace velk {

// Into an empty, byte-aligned buffer; ends with the header's CRC-8. False also for a block
// size above 65536 and, in the streamable subset, a sample rate with no code or tail. A header
// numbered by sample (a variable-blocksize stream's) gives its block size in a tail.
[[nodiscard]] bool write_frame_header(const FrameHeader& header, bool streamable_subset, BitBuffer& bb);

// sbps is the subframe's sample width after its wasted bits.
[[nodiscard]] bool write_constant_subframe(const SubframeConstant& subframe, unsigned sbps, unsigned wasted_bits,
                                           BitBuffer& bb);
[[nodiscard]] bool write_verbatim_subframe(const SubframeVerbatim& subframe, std::uint32_t blocksize, unsigned sbps,
                                           unsigned wasted_bits, BitBuffer& bb);
[[nodiscard]] bool write_fixed_subframe(const SubframeFixed& subframe, std::uint32_t residual_count, unsigned sbps,
                                        unsigned wasted_bits, BitBuffer& bb);
[[nodiscard]] bool write_lpc_subframe(const SubframeLpc& subframe, std::uint32_t residual_count, unsigned sbps,
                                      unsigned wasted_bits, BitBuffer& bb);

[[nodiscard]] bool write_entropy_coding_method(BitBuffer& bb, const EntropyCodingMethod& method);

// The residual in 2^partition_order partitions, each of (residual.size() + predictor_order)
// >> partition_order residuals, the first predictor_order fewer; the partitions must cover
// the residual exactly. A parameter of 15 is the escape: raw_bits[i]-bit signed values.
[[nodiscard]] bool write_rice_residual(BitBuffer& bb, std::span<const std::int32_t> residual,
                                       std::uint32_t predictor_order, std::span<const std::uint32_t> parameters,
                                       std::span<const std::uint32_t> raw_bits, std::uint32_t partition_order);

// The writer for the subframe's type, for a frame of `blocksize` samples.
[[nodiscard]] bool write_subframe(const Subframe& subframe, std::uint32_t blocksize, unsigned sbps, BitBuffer& bb);

}  // namespace velk
