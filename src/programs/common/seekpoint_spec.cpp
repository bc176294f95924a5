#include "common/seekpoint_spec.h"
#include "format/allocation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "common/c_numbers.h"

namespace velk::program {

namespace {

// The C library's atoi, with its out-of-range behaviour pinned down (long to int wraps), so
// "4294967295" is the sample number 4294967295 as an unsigned 32-bit value.
int c_atoi(const std::string& item) { return static_cast<int>(std::strtol(item.c_str(), nullptr, 10)); }

// A count read like atoi but held at the ends of its range, so a huge count stays huge.
long long saturating_count(const std::string& item) { return std::strtoll(item.c_str(), nullptr, 10); }

double c_atof(const std::string& item) { return std::strtod(item.c_str(), nullptr); }

std::uint64_t room_in(const SeekTable& table) {
  return table.points.size() < kMaxSeekTablePoints ? kMaxSeekTablePoints - table.points.size() : 0;
}

void add_point(SeekTable& table, std::uint64_t sample_number) {
  if (room_in(table) > 0) table.points.push_back(SeekPoint{sample_number, 0, 0});
}

// `count` points over `total` samples, point j at total * j / count (truncated), limited to
// one per sample and to the room left in the table.
void add_spaced_points(SeekTable& table, std::uint64_t count, std::uint64_t total) {
  count = std::min({count, total, room_in(table)});
  if (count == 0) return;
  table.points.reserve(table.points.size() + count);
  // total * j / count without the 64-bit product: total = q * count + r.
  const std::uint64_t quotient = total / count;
  const std::uint64_t remainder = total % count;
  for (std::uint64_t j = 0; j < count; ++j) {
    table.points.push_back(SeekPoint{quotient * j + remainder * j / count, 0, 0});
  }
}

// Number of points for a point every `seconds`: total / (seconds * rate), truncated; kept in
// range before it becomes an integer, as a tiny spacing (or a rate of 0) makes it huge.
std::uint64_t points_for_spacing(double seconds, std::uint64_t total, std::uint32_t sample_rate) {
  const double points = static_cast<double>(total) / (seconds * static_cast<double>(sample_rate));
  if (!(points < static_cast<double>(kMaxSeekTablePoints))) return kMaxSeekTablePoints;
  return static_cast<std::uint64_t>(points);
}

void add_item(const std::string& item, bool only_placeholders, std::uint64_t total_samples, std::uint32_t sample_rate,
              SeekTable& table, bool& real_points_wanted) {
  if (item == "X") {
    if (room_in(table) > 0) table.points.push_back(kPlaceholderSeekPoint);
    return;
  }
  const char last = item.back();
  if (last == 'x' || last == 's') {
    if (total_samples == 0) return;  // spacing needs the length
    real_points_wanted = true;
    if (only_placeholders) return;
    if (last == 'x') {
      const long long count = saturating_count(item);
      if (count > 0) add_spaced_points(table, static_cast<std::uint64_t>(count), total_samples);
    } else {
      const double seconds = c_atof(item);
      if (seconds > 0) add_spaced_points(table, points_for_spacing(seconds, total_samples, sample_rate), total_samples);
    }
    return;
  }
  real_points_wanted = true;
  if (only_placeholders) return;
  // A sample number is 64-bit; anything else reads as the C library reads it.
  const std::optional<std::uint64_t> sample = program::whole_number(item, kSeekPointPlaceholder - 1);
  add_point(table, sample ? *sample : static_cast<std::uint32_t>(c_atoi(item)));
}

}  // namespace

bool valid_seekpoint_item(std::string_view item) {
  if (item == "X") return true;
  if (item.empty()) return false;
  const char last = item.back();
  if (last == 'x') return program::whole_number(item.substr(0, item.size() - 1), kMaxSeekTablePoints).has_value();
  if (last == 's') {
    // Seconds: digits with at most one ".", and at least one digit.
    const std::string_view seconds = item.substr(0, item.size() - 1);
    const auto digits = std::count_if(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; });
    const auto points = std::count(seconds.begin(), seconds.end(), '.');
    return digits > 0 && points <= 1 && static_cast<std::size_t>(digits + points) == seconds.size();
  }
  return program::whole_number(item, kSeekPointPlaceholder - 1).has_value();
}

bool valid_seekpoint_value(std::string_view value) {
  bool any = false;
  while (!value.empty()) {
    const std::size_t end = std::min(value.find(';'), value.size());
    const std::string_view item = value.substr(0, end);
    value.remove_prefix(std::min(end + 1, value.size()));
    if (item.empty()) continue;
    if (!valid_seekpoint_item(item)) return false;
    any = true;
  }
  return any;
}

std::optional<std::string_view> seekpoint_spec_to_use(std::optional<unsigned> spec_count, std::string_view specs) {
  if (!spec_count) return kDefaultSeekPointSpec;
  if (*spec_count == 0) return std::nullopt;
  return specs;
}

std::optional<double> closest_spacing_seconds(std::string_view text) {
  std::optional<double> closest;
  std::string item;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    item.assign(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (item.empty() || item.back() != 's') continue;
    const double seconds = c_atof(item);
    if (seconds > 0 && (!closest || seconds < *closest)) closest = seconds;
  }
  return closest;
}

bool parse_seekpoint_spec(std::string_view text, bool only_placeholders, std::uint64_t total_samples,
                          std::uint32_t sample_rate, SeekTable& table, bool& real_points_wanted) {
  real_points_wanted = false;
  if (!allocating([&] {
        std::string item;
        while (!text.empty()) {
          // The command line ends every value with ";"; a last item without one counts as well.
          const std::size_t end = std::min(text.find(';'), text.size());
          item.assign(text.substr(0, end));
          text.remove_prefix(std::min(end + 1, text.size()));
          if (!item.empty()) add_item(item, only_placeholders, total_samples, sample_rate, table, real_points_wanted);
        }
        table.points.resize(sort_seek_points(table));
      })) {
    return false;
  }
  return true;
}

}  // namespace velk::program
