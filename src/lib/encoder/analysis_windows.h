// Analysis windows for the LPC search at the extra effort levels: the block's samples are
// weighted before their autocorrelation, so that the predictor is fitted to a tapered copy of
// the block or to one part of it. Each window is tried in turn and the smallest coded
// candidate kept.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/lpc.h"

namespace velk {

enum class WindowShape : unsigned {
  RECTANGLE,  // every sample weighs 1
  TUKEY,      // flat, with cosine tapers over `taper` of the block, half at either end
  PART,       // a Tukey window over part `part` of `parts` equal parts, zero elsewhere
  PUNCHOUT,   // a Tukey window over the block less part `part` of `parts`, zero there
};

struct AnalysisWindow {
  WindowShape shape = WindowShape::RECTANGLE;
  double taper = 0.0;  // 0 to 1: the share of the window (or of the part) that is tapered
  unsigned parts = 1;
  unsigned part = 0;
  bool operator==(const AnalysisWindow&) const = default;
};

inline constexpr std::size_t kMaxAnalysisWindows = 8;

// A window's weights for a block of n samples.
void make_window(const AnalysisWindow& window, std::span<double> weights);

// Where the weights of a window for n samples may be other than zero: one or two ranges, in
// order, into `ranges`; returns how many. Windows that leave out less than `gap` samples
// between two ranges give the one range over both.
std::size_t window_support(const AnalysisWindow& window, std::uint32_t n, std::uint32_t gap,
                           std::array<SampleRange, 2>& ranges);

// The weights of a set of windows for the block lengths met so far: a stream's blocks have at
// most a few lengths (the configured one, its halves and quarters, the last block).
class WindowBank {
 public:
  // The weights of window `index` of `windows` for n samples; valid until the next call with a
  // length not yet seen. False when memory runs out.
  bool prepare(std::span<const AnalysisWindow> windows, std::uint32_t n);
  std::span<const double> weights(std::size_t index) const { return current_->weights[index]; }

  // Lengths found in `bank` are read from it rather than made again: coders working side by
  // side share one bank prepared before they start, which must not change while they run.
  void share(const WindowBank* bank) { shared_ = bank; }

 private:
  struct Lengths {
    std::uint32_t n = 0;
    std::vector<std::vector<double>> weights;
  };
  static constexpr std::size_t kLengthsKept = 4;
  std::array<Lengths, kLengthsKept> kept_{};
  std::size_t next_ = 0;  // which entry a new length replaces
  const Lengths* current_ = nullptr;
  const WindowBank* shared_ = nullptr;
};

}  // namespace velk
