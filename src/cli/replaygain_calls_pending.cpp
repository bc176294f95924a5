// Placeholder for ReplayGain until its analysis and tagging are built: the rates are known,
// there are no results, and storing tags fails with a clear reason.
#include <array>

#include "cli/replaygain_calls.h"

namespace velk::cli {

namespace {

constexpr const char* kNotBuilt = "ReplayGain tagging is not yet built into this velk";

}  // namespace

bool replaygain_rate_is_valid(unsigned sample_rate) {
  constexpr std::array<unsigned, 9> kRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  for (const unsigned rate : kRates) {
    if (rate == sample_rate) return true;
  }
  return false;
}

void replaygain_title_result(float& gain, float& peak) {
  gain = 0.0f;
  peak = 0.0f;
}

void replaygain_album_result(float& gain, float& peak) {
  gain = 0.0f;
  peak = 0.0f;
}

const char* replaygain_store_title_in_file(const std::string&, float, float, bool) { return kNotBuilt; }

const char* replaygain_store_album_in_file(const std::string&, float, float, bool) { return kNotBuilt; }

}  // namespace velk::cli
