// Taking and giving back a file's permission bits and times.
#include "metadata/file_stats.h"

#include <fcntl.h>

namespace velk::metadata_detail {

// Saves a file's mode and times by name so that they can be put back after the file has been
// written or replaced; a failed stat gives no value.
std::optional<FileStats> take_file_stats(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return std::nullopt;
  // The mask drops the file type bits: a mode of 0100644 is kept as 0644.
  return FileStats{status.st_mode & 07777, status.st_atim, status.st_mtim};
}

void restore_file_stats(const std::string& name, const FileStats& stats) {
  (void)::chmod(name.c_str(), stats.permissions);
  // utimensat expects the access time first and the modification time second.
  const struct timespec times[2] = {stats.access_time, stats.modification_time};
  (void)::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

}  // namespace velk::metadata_detail
