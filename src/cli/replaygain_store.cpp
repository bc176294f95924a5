/*
 * Stores ReplayGain results in finished output files: title values one file at a time, then the
 * album values in each handled file once the whole run is known. Both values come from the same
 * ReplayGain object, and both stores report failure through an error text that is null on success.
 * A title failure is printed and goes no further, while an album failure also reaches the returned
 * status.
 */
#include "cli/replaygain_store.h"

#include <cstdio>

#include "cli/file_loop.h"
#include "cli/output_naming.h"
#include "program/console.h"
#include "velk/replaygain.h"

namespace velk::cli {

using program::file_message;
using program::MessageKind;

namespace {

// The front end always keeps the file's times and permissions.
constexpr bool kPreserveFileStats = true;

void report_store_failure(const std::string& output_name, const char* what, const char* error) {
  file_message(MessageKind::ERROR, output_name, " writing ReplayGain %s tags\n", what);
  program::file_state_line(output_name, error);
}

}  // namespace

void store_title_tags(ReplayGain& album, const std::string& output_name) {
  const ReplayGainResult title = album.title_result();
  if (const char* error = replaygain_store_title_in_file(output_name, title.gain, title.peak, kPreserveFileStats)) {
    report_store_failure(output_name, "title", error);
  }
}

int store_album_tags(ReplayGain& album, const program::ProgramOptions& options, unsigned failed_files,
                     unsigned handled_files) {
  // One failed file is enough to skip the album. With 2 of 5 failed the warning is printed; with 5
  // of 5 no encoded file is left to warn about, and the result is still 1.
  if (failed_files > 0) {
    // An album gain without some of its titles would be wrong for every file: the files that
    // were encoded keep their title tags only.
    if (failed_files < handled_files) {
      program::level_print(stderr, 1, "WARNING: ReplayGain album tags not written: %u of the %u files failed\n",
                           failed_files, handled_files);
    }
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
    // A failed store does not end the loop: the remaining files still get their tags, and the
    // status of 1 is kept.
    if (const char* error = replaygain_store_album_in_file(*output_name, result.gain, result.peak, kPreserveFileStats)) {
      report_store_failure(*output_name, "album", error);
      status = 1;
    }
  }
  return status;
}

}  // namespace velk::cli
