// Which sample rates the loudness analysis has filters for.
#include "replaygain/equal_loudness_filters.h"
#include "velk/replaygain.h"

namespace velk {

namespace replaygain_detail {

std::optional<std::size_t> equal_loudness_row(std::uint32_t sample_rate) {
  for (std::size_t row = 0; row < kEqualLoudnessFilters.size(); ++row) {
    if (kEqualLoudnessFilters[row].sample_rate == sample_rate) return row;
  }
  return std::nullopt;
}

}  // namespace replaygain_detail

bool replaygain_rate_is_valid(std::uint32_t sample_rate) {
  return replaygain_detail::equal_loudness_row(sample_rate).has_value();
}

}  // namespace velk
