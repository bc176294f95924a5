// Analysis output: a text description of every decoded frame (its header and, per subframe,
// the coding type, predictor and, on request, the Rice parameters and every residual), and on
// request residual statistics per subframe and over the whole file as gnuplot scripts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/options.h"
#include "velk/format.h"

namespace velk::decode {

// A histogram of residual values in order of first appearance, with running moments.
struct ResidualStats {
  std::vector<std::pair<std::int32_t, std::uint64_t>> entries;   // value, count
  std::unordered_map<std::int32_t, std::size_t> entry_of_value;  // index into entries
  std::int64_t peak_entry = -1;  // the entry with the highest count, the earliest on a tie
  std::uint64_t sample_count = 0;
  double sum = 0.0;
  double sum_of_squares = 0.0;
  double variance = 0.0;  // the three are set by stats_compute
  double mean = 0.0;
  double standard_deviation = 0.0;
};

void stats_reset(ResidualStats& stats);
void stats_add(ResidualStats& stats, std::int32_t value, std::uint64_t count);
// Without residuals every figure is 0; a variance that rounding takes below 0 is 0.
void stats_compute(ResidualStats& stats);
// The histogram, the mean and the 1 to 6 standard-deviation marks as a gnuplot script. A file
// that cannot be created is reported on standard error, whatever the verbosity.
[[nodiscard]] bool stats_write_plot(const ResidualStats& stats, const std::string& file_name);

// The analysis of one decoded file.
class AnalysisOutput {
 public:
  explicit AnalysisOutput(const program::AnalysisOptions& options) : options_(options) {}

  void begin();  // empties the whole-file statistics
  // Writes the frame's text to `out` (write errors are ignored) and, with residual_gnuplot,
  // the file "f<frame>.s<subframe>.gp" of each subframe.
  void frame(const Frame& frame, unsigned frame_number, std::FILE* out);
  void end();  // with residual_gnuplot, the whole-file statistics into the file "all"

 private:
  program::AnalysisOptions options_;
  ResidualStats whole_file_;
};

}  // namespace velk::decode
