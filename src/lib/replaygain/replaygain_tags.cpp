// The four ReplayGain tags: writing them into a VORBIS_COMMENT block and reading them back.
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <locale.h>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "format/allocation.h"
#include "velk/metadata.h"
#include "velk/replaygain.h"

namespace velk {

namespace {

constexpr const char* kMemoryError = "memory allocation error";
constexpr const char* kNotComments = "not a VORBIS_COMMENT block";

// The longest value text read: what follows is ignored.
constexpr std::size_t kMaxValueText = 31;

// NAME=value with value printed as printf's "%+.{precision}f" (with plus) or "%.{precision}f"
// would in the "C" locale. std::to_chars never looks at the locale.
bool append_fixed(std::string& text, double value, int precision, bool plus) {
  std::array<char, 64> digits{};  // a float's largest value has 39 digits before the point
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, precision);
  if (error != std::errc{}) return false;
  if (plus && !std::signbit(value)) text += '+';
  text.append(digits.data(), end);
  return true;
}

const char* store_pair(StreamMetadata& block, const char* gain_name, const char* peak_name, float gain, float peak) {
  if (block.type != MetadataType::VORBIS_COMMENT) return kNotComments;
  if (comments_remove_all(block, gain_name) < 0 || comments_remove_all(block, peak_name) < 0) return kMemoryError;
  const std::optional<bool> stored = allocating_value([&] {
    std::string peak_text = std::string(peak_name) + '=';
    std::string gain_text = std::string(gain_name) + '=';
    if (!append_fixed(peak_text, static_cast<double>(peak), 8, false) ||
        !append_fixed(gain_text, static_cast<double>(gain), 2, true)) {
      return false;
    }
    gain_text += " dB";
    for (const std::string* text : {&peak_text, &gain_text}) {
      VorbisCommentEntry entry;
      entry.entry.assign(text->begin(), text->end());
      if (!comments_append(block, entry, false)) return false;
    }
    return true;
  });
  return stored.value_or(false) ? nullptr : kMemoryError;
}

// strtod in the "C" locale, whatever the process' locale.
double c_strtod(const char* text, char** end) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale != static_cast<locale_t>(nullptr) ? strtod_l(text, end, c_locale) : std::strtod(text, end);
}

// The number at the start of the first comment named `name`.
bool read_number(const StreamMetadata& block, const char* name, double& value) {
  const std::int64_t index = comments_find(block, 0, name);
  if (index < 0) return false;
  const VorbisCommentEntry& entry = std::get<VorbisComment>(block.data).comments[static_cast<std::size_t>(index)];
  const std::string_view view = entry.view();
  const std::size_t equals = view.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view after = view.substr(equals + 1, kMaxValueText);
  std::array<char, kMaxValueText + 1> text{};
  after.copy(text.data(), after.size());
  char* end = nullptr;
  const double number = c_strtod(text.data(), &end);
  if (end == text.data()) return false;
  value = number;
  return true;
}

}  // namespace

const char* replaygain_store_title(StreamMetadata& block, float gain, float peak) {
  return store_pair(block, kReplayGainTrackGain, kReplayGainTrackPeak, gain, peak);
}

const char* replaygain_store_album(StreamMetadata& block, float gain, float peak) {
  return store_pair(block, kReplayGainAlbumGain, kReplayGainAlbumPeak, gain, peak);
}

const char* replaygain_store_all(StreamMetadata& block, float title_gain, float title_peak, float album_gain,
                                 float album_peak) {
  if (const char* error = replaygain_store_title(block, title_gain, title_peak)) return error;
  return replaygain_store_album(block, album_gain, album_peak);
}

bool replaygain_read_gain(const StreamMetadata& block, bool album, double& gain, double& peak) {
  if (block.type != MetadataType::VORBIS_COMMENT) return false;
  double read_gain = 0.0;
  double read_peak = 0.0;
  if (!read_number(block, album ? kReplayGainAlbumGain : kReplayGainTrackGain, read_gain) ||
      !read_number(block, album ? kReplayGainAlbumPeak : kReplayGainTrackPeak, read_peak)) {
    return false;
  }
  // A value no encoder writes would make a scale of infinity, zero or NaN.
  if (!std::isfinite(read_gain) || !std::isfinite(read_peak) || std::fabs(read_gain) > kReplayGainMaxStoredGain) {
    return false;
  }
  gain = read_gain;
  peak = read_peak;
  return true;
}

}  // namespace velk
