/*
 * Feeds the samples of an input to the ReplayGain analysis of its album. begin_replaygain_title()
 * checks the format, opens a title on the shared album analyser and stores that analyser in the
 * context; measure_replaygain() then hands it each block, and does nothing while the context holds
 * none. A refused title is an error for the caller, but a failed analysis only prints a warning.
 */
#include "encode/replaygain_feed.h"

#include "program/console.h"
#include "velk/replaygain.h"

namespace velk::encode {

using program::file_message;
using program::MessageKind;

bool begin_replaygain_title(EncodeContext& context, ReplayGain* album, const PcmFormat& format) {
  const char* name = context.base_name.c_str();
  if (format.channels < 1 || format.channels > 2) {
    file_message(MessageKind::ERROR, name, ", number of channels (%u) must be 1 or 2 for --replay-gain\n",
                 format.channels);
    return false;
  }
  if (!replaygain_rate_is_valid(format.sample_rate)) {
    file_message(MessageKind::ERROR, name, ", invalid sample rate (%u) for --replay-gain\n", format.sample_rate);
    return false;
  }
  if (album == nullptr) {
    file_message(MessageKind::ERROR, name, " initializing ReplayGain stage\n");
    return false;
  }
  switch (album->begin_title(format.sample_rate)) {
    case ReplayGainTitleStatus::OK:
      break;
    case ReplayGainTitleStatus::SAMPLE_RATE_DIFFERS:
      // The album's filters are those of its rate: a title at another rate cannot join it.
      file_message(MessageKind::ERROR, name,
                   ", sample rate (%u) differs from the %u Hz of the files before it; --replay-gain needs one rate "
                   "for the album gain\n",
                   format.sample_rate, album->sample_rate());
      return false;
    case ReplayGainTitleStatus::INVALID_SAMPLE_RATE:
      file_message(MessageKind::ERROR, name, " initializing ReplayGain stage\n");
      return false;
  }
  // Reached only when every check has passed, so a refused title leaves the context as it was.
  // Clearing the flag lets each title warn once.
  context.replaygain = album;
  context.replaygain_warned = false;
  return true;
}

void measure_replaygain(EncodeContext& context, std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (context.replaygain == nullptr) return;
  const bool stereo = context.channels == 2;
  if (context.replaygain->analyze(channels, stereo, context.bits_per_sample, samples)) return;
  // Later blocks are still analysed after a failure; only the repeated message is held back.
  if (context.replaygain_warned) return;
  context.replaygain_warned = true;
  file_message(MessageKind::WARNING, context.base_name.c_str(), ", error while calculating ReplayGain\n");
}

}  // namespace velk::encode
