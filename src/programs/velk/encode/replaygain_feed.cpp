/*
 * Connects an encode context to the run's album: begin_replaygain_title stores the album in the
 * context, and measure_replaygain then analyses blocks through it.
 */
#include "encode/replaygain_feed.h"

#include "common/replaygain_messages.h"
#include "velk/replaygain.h"

namespace velk::encode {

bool begin_replaygain_title(EncodeContext& context, ReplayGain* album, const PcmFormat& format) {
  if (!program::begin_replaygain_title(context.base_name, album, format.channels, format.sample_rate,
                                       "--replay-gain")) {
    return false;
  }
  // Set only after the check succeeds; the warning flag is cleared so that each title can warn
  // once.
  context.replaygain = album;
  context.replaygain_warned = false;
  return true;
}

void measure_replaygain(EncodeContext& context, std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  // Null means that no title is being measured.
  if (context.replaygain == nullptr) return;
  const bool stereo = context.channels == 2;
  if (context.replaygain->analyze(channels, stereo, context.bits_per_sample, samples)) return;
  if (context.replaygain_warned) return;
  context.replaygain_warned = true;
  program::warn_replaygain_analysis_failed(context.base_name);
}

}  // namespace velk::encode
