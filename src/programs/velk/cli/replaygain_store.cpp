#include "cli/replaygain_store.h"

#include <cstdio>

#include "cli/file_loop.h"
#include "cli/output_naming.h"
#include "common/console.h"
#include "common/interrupt_cleanup.h"
#include "common/replaygain_messages.h"
#include "velk/replaygain.h"

namespace velk::cli {

using program::report_replaygain_store_failure;

namespace {

// The front end always keeps the file's times and permissions.
constexpr bool kPreserveFileStats = true;

}  // namespace

void store_title_tags(ReplayGain& album, const std::string& output_name) {
  const ReplayGainResult title = album.title_result();
  // An interrupt waits until the file is whole again, with its tags or as it was, and the
  // temporary file of a rewrite is gone.
  const program::InterruptsHeld held;
  if (const char* error = replaygain_store_title_in_file(output_name, title.gain, title.peak, kPreserveFileStats)) {
    report_replaygain_store_failure(output_name, "title", error);
  }
}

int store_album_tags(ReplayGain& album, const program::ProgramOptions& options, unsigned failed_files,
                     unsigned handled_files) {
  if (failed_files > 0) {
    program::warn_album_tags_not_written(failed_files, handled_files);
    return 1;
  }
  const ReplayGainResult result = album.album_result();
  int status = 0;
  const auto& names = options.file_names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_handled_entry(names, i)) continue;
    const std::optional<std::string> output_name = encoded_output_name(options, names[i]);
    if (!output_name) {
      program::level_print(stderr, 1, "ERROR: filename too long: %s\n", names[i].c_str());
      return 1;
    }
    if (names[i] == "-") {
      program::level_print(stderr, 1, "internal error\n");
      return 2;
    }
    const program::InterruptsHeld held;  // as for the title tags
    if (const char* error =
            replaygain_store_album_in_file(*output_name, result.gain, result.peak, kPreserveFileStats)) {
      report_replaygain_store_failure(*output_name, "album", error);
      status = 1;
    }
  }
  return status;
}

}  // namespace velk::cli
