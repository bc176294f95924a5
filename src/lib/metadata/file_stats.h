// A file's permission bits and access and modification times, taken from its status and given
// back through a descriptor after an edit.
#pragma once

#include <sys/stat.h>

namespace velk::metadata_detail {

struct FileStats {
  mode_t permissions = 0;
  struct timespec access_time {};
  struct timespec modification_time {};
};

FileStats stats_of(const struct stat& status);

// Gives the file its times back. A failure is ignored: that is a courtesy, not part of an
// edit's result.
void restore_file_times(int descriptor, const FileStats& stats);

}  // namespace velk::metadata_detail
