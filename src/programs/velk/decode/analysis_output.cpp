// The per-frame text of analysis mode and the statistics files that go with it.
#include <algorithm>
#include <array>

#include "decode/analysis.h"

namespace velk::decode {

namespace {

// The residuals the frame's block size leaves after the warm-up samples, never more than
// the subframe holds.
std::span<const std::int32_t> residuals_of(const Subframe& subframe, std::uint32_t blocksize) {
  // Every type other than FIXED is read as LPC, so callers must first make sure that the subframe
  // is one of these two. The result is a view into the frame and must not outlive it.
  const bool fixed = subframe.type == SubframeType::FIXED;
  const std::uint32_t order = fixed ? subframe.fixed.order : subframe.lpc.order;
  const std::span<const std::int32_t> residual = fixed ? subframe.fixed.residual : subframe.lpc.residual;
  // The test keeps the unsigned subtraction from wrapping: a block of 4096 with order 32 leaves
  // 4064 residuals, while a block of 16 with that order leaves none.
  const std::size_t wanted = blocksize > order ? blocksize - order : 0;
  return residual.first(std::min(wanted, residual.size()));
}

bool has_residuals(const Subframe& subframe) {
  return subframe.type == SubframeType::FIXED || subframe.type == SubframeType::LPC;
}

template <std::size_t N>
void write_warmup(std::FILE* out, const std::array<std::int32_t, N>& warmup, std::uint32_t order) {
  // Stops at the array's size even if the order is larger.
  for (std::uint32_t k = 0; k < order && k < N; ++k) std::fprintf(out, "\t\twarmup[%u]=%d\n", k, warmup[k]);
}

void write_residual_text(std::FILE* out, const EntropyCodingMethod& method, std::span<const std::int32_t> residual) {
  if (method.contents != nullptr) {
    const RiceContents& contents = *method.contents;
    // Order 3 gives 8 partitions. The cap at 63 keeps the shift defined for any order, and the
    // loop also ends with the parameters held.
    const std::uint64_t partitions = std::uint64_t{1} << std::min<std::uint32_t>(method.partition_order, 63);
    for (std::uint32_t p = 0; p < partitions && p < contents.parameters.size(); ++p) {
      if (contents.parameters[p] == kRiceEscapeParameter) {
        // An escaped partition without a stored width is shown with 0 bits.
        const std::uint32_t raw_bits = p < contents.raw_bits.size() ? contents.raw_bits[p] : 0;
        std::fprintf(out, "\t\tparameter[%u]=ESCAPE, raw_bits=%u\n", p, raw_bits);
      } else {
        std::fprintf(out, "\t\tparameter[%u]=%u\n", p, contents.parameters[p]);
      }
    }
  }
  for (std::size_t k = 0; k < residual.size(); ++k) {
    // The index counts from the first residual, so residual[0] belongs to the sample right after
    // the warm-up.
    std::fprintf(out, "\t\tresidual[%u]=%d\n", static_cast<unsigned>(k), residual[k]);
  }
}

void write_subframe_text(std::FILE* out, const Subframe& subframe, unsigned index, std::uint32_t blocksize,
                         bool residual_text) {
  // Leaves the line open; each case below adds its own fields and the line end.
  std::fprintf(out, "\tsubframe=%u\twasted_bits=%u\ttype=%s", index, subframe.wasted_bits,
               name_of(SubframeTypeString, subframe.type));
  switch (subframe.type) {
    case SubframeType::CONSTANT:
      std::fprintf(out, "\tvalue=%d\n", subframe.constant.value);
      return;
    case SubframeType::VERBATIM:
      std::fputs("\n", out);
      return;
    case SubframeType::FIXED: {
      const SubframeFixed& fixed = subframe.fixed;
      std::fprintf(out, "\torder=%u\tpartition_order=%u\n", fixed.order, fixed.entropy_coding_method.partition_order);
      write_warmup(out, fixed.warmup, fixed.order);
      if (residual_text) write_residual_text(out, fixed.entropy_coding_method, residuals_of(subframe, blocksize));
      return;
    }
    case SubframeType::LPC: {
      const SubframeLpc& lpc = subframe.lpc;
      std::fprintf(out, "\torder=%u\tpartition_order=%u\tqlp_coeff_precision=%u\tquantization_level=%d\n", lpc.order,
                   lpc.entropy_coding_method.partition_order, lpc.qlp_coeff_precision, lpc.quantization_level);
      write_warmup(out, lpc.warmup, lpc.order);
      if (residual_text) write_residual_text(out, lpc.entropy_coding_method, residuals_of(subframe, blocksize));
      return;
    }
  }
  // Reached only by a type that none of the cases covers; it still ends the line.
  std::fputs("\n", out);
}

}  // namespace

void AnalysisOutput::begin() {
  // The whole-file histogram grows with each frame, so without this reset a second file would
  // include the counts of the first.
  if (options_.residual_gnuplot) stats_reset(whole_file_);
}

void AnalysisOutput::frame(const Frame& frame, unsigned frame_number, std::FILE* out) {
  const FrameHeader& header = frame.header;
  // The printed header shows the channel count as it stands, while the loops over subframes use
  // this capped one.
  const unsigned channels = std::min<unsigned>(header.channels, kMaxChannels);
  std::fprintf(out, "frame=%u\tblocksize=%u\tsample_rate=%u\tchannels=%u\tchannel_assignment=%s\n", frame_number,
               header.blocksize, header.sample_rate, header.channels,
               name_of(ChannelAssignmentString, header.channel_assignment));
  for (unsigned i = 0; i < channels; ++i) {
    write_subframe_text(out, frame.subframes[i], i, header.blocksize, options_.residual_text);
  }
  if (!options_.residual_gnuplot) return;
  for (unsigned i = 0; i < channels; ++i) {
    // Fresh for each subframe. CONSTANT and VERBATIM subframes add nothing to it, yet their plot
    // is still written, with every figure 0.
    ResidualStats stats;
    const Subframe& subframe = frame.subframes[i];
    if (has_residuals(subframe)) {
      for (const std::int32_t residual : residuals_of(subframe, header.blocksize)) stats_add(stats, residual, 1);
    }
    // Merges value by value with the counts, which takes one step per distinct residual instead of
    // one per sample.
    for (const auto& [value, count] : stats.entries) stats_add(whole_file_, value, count);
    stats_compute(stats);
    char name[32];
    // Frame 12, subframe 1 gives "f000012.s1.gp". Two numbers of 10 digits make 27 bytes with the
    // terminator, so the buffer is large enough.
    std::snprintf(name, sizeof name, "f%06u.s%u.gp", frame_number, i);
    // The plot files come beside the analysis; one that cannot be written is left out.
    (void)stats_write_plot(stats, name);
  }
}

void AnalysisOutput::end() {
  if (!options_.residual_gnuplot) return;
  // The moments are computed once here, after the last frame; until then only the running sums and
  // counts are kept up.
  stats_compute(whole_file_);
  (void)stats_write_plot(whole_file_, "all");  // as for the frames' plots
}

}  // namespace velk::decode
