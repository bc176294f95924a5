/*
 * Gates each title before ReplayGain analysis and words the failures around it.
 * begin_replaygain_title tests the format first and touches the album last, so a bad channel count
 * or rate is reported as such even when there is no album. The other functions only print; the
 * caller decides what to do next.
 */
#include "common/replaygain_messages.h"

#include <cstdio>

#include "common/console.h"
#include "velk/replaygain.h"

namespace velk::program {

bool begin_replaygain_title(std::string_view base_name, ReplayGain* album, unsigned channels, unsigned sample_rate,
                            const char* option) {
  if (channels < 1 || channels > 2) {
    file_message(MessageKind::ERROR, base_name, ", number of channels (%u) must be 1 or 2 for %s\n", channels, option);
    return false;
  }
  if (!replaygain_rate_is_valid(sample_rate)) {
    file_message(MessageKind::ERROR, base_name, ", invalid sample rate (%u) for %s\n", sample_rate, option);
    return false;
  }
  if (album == nullptr) {
    file_message(MessageKind::ERROR, base_name, " initializing ReplayGain stage\n");
    return false;
  }
  switch (album->begin_title(sample_rate)) {
    case ReplayGainTitleStatus::OK:
      return true;
    case ReplayGainTitleStatus::SAMPLE_RATE_DIFFERS:
      // The album's filters are those of its rate: a title at another rate cannot join it.
      file_message(MessageKind::ERROR, base_name,
                   ", sample rate (%u) differs from the %u Hz of the files before it; %s needs one rate "
                   "for the album gain\n",
                   sample_rate, album->sample_rate(), option);
      return false;
    // The rate passed the check above, so this case has no message of its own and shares the
    // general one below.
    case ReplayGainTitleStatus::INVALID_SAMPLE_RATE:
      break;
  }
  file_message(MessageKind::ERROR, base_name, " initializing ReplayGain stage\n");
  return false;
}

void warn_replaygain_analysis_failed(std::string_view base_name) {
  file_message(MessageKind::WARNING, base_name, ", error while calculating ReplayGain\n");
}

void report_replaygain_store_failure(std::string_view name, const char* what, const char* error) {
  file_message(MessageKind::ERROR, name, " writing ReplayGain %s tags\n", what);
  file_state_line(name, error);
}

void warn_album_tags_not_written(unsigned failed_files, unsigned handled_files) {
  // Silent when nothing failed and when everything did: 1 of 3 failed prints the warning, 3 of 3
  // does not.
  if (failed_files == 0 || failed_files >= handled_files) return;
  level_print(stderr, 1, "WARNING: ReplayGain album tags not written: %u of the %u files failed\n", failed_files,
              handled_files);
}

}  // namespace velk::program
