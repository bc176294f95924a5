// Residual statistics and their gnuplot form.
#include <cmath>

#include "common/console.h"
#include "common/owned_file.h"
#include "decode/analysis.h"

namespace velk::decode {

void stats_reset(ResidualStats& stats) { stats = ResidualStats{}; }

// Totals and histogram grow together here; mean, variance and deviation stay as they were until
// stats_compute runs again.
void stats_add(ResidualStats& stats, std::int32_t value, std::uint64_t count) {
  stats.sample_count += count;
  const double v = value;
  const double weighted = static_cast<double>(count) * v;
  stats.sum += weighted;
  stats.sum_of_squares += v * weighted;

  // A map beside the table keeps whole-file statistics of wide residuals from going quadratic.
  std::size_t index = 0;
  // entry_of_value maps a value to its index in entries, so entries keeps the order in which
  // values first appeared.
  if (const auto found = stats.entry_of_value.find(value); found != stats.entry_of_value.end()) {
    index = found->second;
    stats.entries[index].second += count;
  } else {
    index = stats.entries.size();
    stats.entries.emplace_back(value, count);
    stats.entry_of_value.emplace(value, index);
  }
  // Counts are compared strictly, so on a tie the value that became the peak first stays; -1 means
  // there is no peak yet.
  if (stats.peak_entry < 0 ||
      stats.entries[static_cast<std::size_t>(stats.peak_entry)].second < stats.entries[index].second) {
    stats.peak_entry = static_cast<std::int64_t>(index);
  }
}

void stats_compute(ResidualStats& stats) {
  if (stats.sample_count == 0) {
    stats.mean = stats.variance = stats.standard_deviation = 0.0;
    return;
  }
  const double n = static_cast<double>(stats.sample_count);
  stats.mean = stats.sum / n;
  // Population variance from the running sums: values 1 and 3, once each, give sum 4 and squares
  // 10, so (10 - 16 / 2) / 2 = 1.
  stats.variance = (stats.sum_of_squares - stats.sum * stats.sum / n) / n;
  // Rounding can leave a tiny negative result; the negated test also turns NaN into 0 before the
  // square root.
  if (!(stats.variance > 0.0)) stats.variance = 0.0;
  stats.standard_deviation = std::sqrt(stats.variance);
}

// Reads the stored mean and deviation, so stats_compute must have run after the last stats_add.
bool stats_write_plot(const ResidualStats& stats, const std::string& file_name) {
  program::OwnedFile file(std::fopen(file_name.c_str(), "w"));
  if (!file) {
    program::level_print(stderr, 1, "ERROR opening %s\n", file_name.c_str());
    return false;
  }
  std::FILE* out = file.get();
  const double mean = stats.mean;
  const double deviation = stats.standard_deviation;
  const double peak = stats.peak_entry < 0
                          ? 0.0
                          : static_cast<double>(stats.entries[static_cast<std::size_t>(stats.peak_entry)].second);
  std::fputs(
      "plot '-' title 'PDF', '-' title 'mean' with impulses, '-' title '1-stddev' with histeps, '-' title "
      "'2-stddev' with histeps, '-' title '3-stddev' with histeps, '-' title '4-stddev' with histeps, '-' title "
      "'5-stddev' with histeps, '-' title '6-stddev' with histeps\n",
      out);
  // Inline data must follow the order of the eight '-' plots above, each block closed by a line
  // "e".
  for (const auto& [value, count] : stats.entries) {
    std::fprintf(out, "%d %llu\n", value, static_cast<unsigned long long>(count));
  }
  std::fputs("e\n", out);
  std::fprintf(out, "%f %f\ne\n", mean, peak);
  static constexpr double kHeights[6] = {0.8, 0.7, 0.6, 0.5, 0.4, 0.3};
  // With mean 10, deviation 2 and peak 100, k = 1 writes the points (8, 80) and (12, 80).
  for (int k = 1; k <= 6; ++k) {
    const double height = peak * kHeights[k - 1];
    std::fprintf(out, "%f %f\n%f %f\ne\n", mean - k * deviation, height, mean + k * deviation, height);
  }
  std::fputs("pause -1 'waiting...'\n", out);
  return true;
}

}  // namespace velk::decode
