// Taking and giving back a file's permission bits and times.
#include "metadata/file_stats.h"

namespace velk::metadata_detail {

FileStats stats_of(const struct stat& status) {
  return FileStats{status.st_mode & 07777, status.st_atim, status.st_mtim};
}

void restore_file_times(int descriptor, const FileStats& stats) {
  const struct timespec times[2] = {stats.access_time, stats.modification_time};
  (void)::futimens(descriptor, times);
}

}  // namespace velk::metadata_detail
