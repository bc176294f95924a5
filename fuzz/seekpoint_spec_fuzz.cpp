// Arbitrary text as -S values: the first bytes give the number of samples to encode, the
// sample rate and whether the output is standard output. The template that comes out must be
// legal, sorted, free of duplicate sample numbers and within what a SEEKTABLE can hold, hold one
// placeholder per X item (while real points leave room), and say that real points were wanted
// exactly when an item asked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/seekpoint_spec.h"

namespace {

using namespace velk;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::size_t kSettingsBytes = 9;

// What the items ask for, read independently of the parser: placeholders and real points.
void count_items(std::string_view text, std::uint64_t total, std::uint64_t& placeholders, bool& real_points) {
  placeholders = 0;
  real_points = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    if (item == "X") {
      ++placeholders;
    } else if (item.back() == 'x' || item.back() == 's') {
      real_points = real_points || total > 0;
    } else {
      real_points = true;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingsBytes) return 0;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 5; ++i) total |= std::uint64_t{data[i]} << (8 * i);
  total >>= data[5] & 63;  // up to 2^40 samples (a year of audio at 44.1 kHz), small lengths often
  const std::uint32_t sample_rate = (std::uint32_t{data[6]} << 8 | data[7]) * (data[8] & 0x7F);
  const bool only_placeholders = data[8] & 0x80;
  const std::string text(reinterpret_cast<const char*>(data) + kSettingsBytes, size - kSettingsBytes);

  SeekTable table;
  bool real_points = true;
  require(program::parse_seekpoint_spec(text, only_placeholders, total, sample_rate, table, real_points));
  std::uint64_t placeholders = 0;
  bool real_points_expected = false;
  count_items(text, total, placeholders, real_points_expected);
  require(real_points == real_points_expected);

  require(table.points.size() <= program::kMaxSeekTablePoints && legal_seek_points(table));
  std::uint64_t placeholders_found = 0;
  for (std::size_t i = 0; i < table.points.size(); ++i) {
    const SeekPoint& point = table.points[i];
    if (point.sample_number == kSeekPointPlaceholder) {
      ++placeholders_found;
      continue;
    }
    require(!only_placeholders && placeholders_found == 0);  // placeholders come last
    require(point.stream_offset == 0 && point.frame_samples == 0);
    if (i > 0) require(table.points[i - 1].sample_number < point.sample_number);
  }
  // A table that real points have filled takes no more placeholders.
  require(placeholders_found <= placeholders);
  if (only_placeholders || !real_points)
    require(placeholders_found == std::min<std::uint64_t>(placeholders, program::kMaxSeekTablePoints));
  return 0;
}
