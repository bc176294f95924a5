// A file's permission bits and access and modification times, taken by name and given back.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace velk::metadata_detail {

struct FileStats {
  mode_t permissions = 0;
  struct timespec access_time {};
  struct timespec modification_time {};
};

std::optional<FileStats> take_file_stats(const std::string& name);

// Failures are ignored: giving the stats back is a courtesy, not part of an edit's result.
void restore_file_stats(const std::string& name, const FileStats& stats);

}  // namespace velk::metadata_detail
