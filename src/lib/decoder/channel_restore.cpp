// Rebuilding the samples of a frame's predicted subframes from their warm-up and residual, once
// the frame has been read and its CRC-16 found right, then shifting back the wasted bits. Two
// LPC channels next to each other that need sums of the same width are restored together.
#include <algorithm>

#include "format/bit_math.h"
#include "format/restore.h"
#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {

// 64-bit sums only where 32 bits could overflow.
bool needs_wide_sums(const SubframeLpc& lpc, unsigned bits) {
  return bits + lpc.qlp_coeff_precision + ilog2(lpc.order) > 32;
}

}  // namespace

void StreamDecoderCore::restore_channels() {
  const unsigned channels = frame_.header.channels;
  const std::uint32_t n = frame_.header.blocksize;
  const auto lpc_channel = [&](unsigned channel) {
    const SubframeLpc& lpc = frame_.subframes[channel].lpc;
    std::span<std::int32_t> signal(output_[channel].data(), n);
    std::copy_n(lpc.warmup.begin(), lpc.order, signal.begin());
    return LpcChannel{lpc.residual, std::span<const std::int32_t>(lpc.qlp_coeff.data(), lpc.order),
                      lpc.quantization_level, signal};
  };
  const auto is_lpc = [&](unsigned channel) { return frame_.subframes[channel].type == SubframeType::LPC; };

  for (unsigned channel = 0; channel < channels; ++channel) {
    const Subframe& subframe = frame_.subframes[channel];
    if (subframe.type == SubframeType::FIXED) {
      std::span<std::int32_t> signal(output_[channel].data(), n);
      std::copy_n(subframe.fixed.warmup.begin(), subframe.fixed.order, signal.begin());
      fixed_restore(subframe.fixed.residual, subframe.fixed.order, signal, backlog_);
    } else if (is_lpc(channel)) {
      const bool wide = needs_wide_sums(subframe.lpc, subframe_bits_[channel]);
      const LpcChannel first = lpc_channel(channel);
      if (channel + 1 < channels && is_lpc(channel + 1) &&
          needs_wide_sums(frame_.subframes[channel + 1].lpc, subframe_bits_[channel + 1]) == wide &&
          lpc_restore_two(first, lpc_channel(channel + 1), wide, backlog_)) {
        ++channel;  // done with this one
      } else if (wide) {
        lpc_restore_wide(first.residual, first.qlp_coeff, first.shift, first.signal, backlog_);
      } else {
        lpc_restore(first.residual, first.qlp_coeff, first.shift, first.signal, backlog_);
      }
    }
  }

  for (unsigned channel = 0; channel < channels; ++channel) {
    const unsigned shift = frame_.subframes[channel].wasted_bits;
    if (shift == 0) continue;
    std::int32_t* samples = output_[channel].data();
    for (std::size_t i = 0; i < n; ++i)
      samples[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(samples[i]) << shift);
  }
}

}  // namespace velk
