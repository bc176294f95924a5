// The temporary file of a whole-file rewrite: created beside the file being edited and put in
// its place only once all of it is safely on disk, so that no failure can lose the file.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "metadata/stream_io.h"

namespace velk::metadata_detail {

inline constexpr std::string_view kTemporaryFileSuffix = ".metadata_edit";

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // A file not committed is closed and removed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates "<target>.metadata_edit" exclusively, mode 0600: an existing file or link of that
  // name is ERROR_OPENING_FILE and stays as it is.
  IoStatus create(const std::string& target);
  // Write, seek and tell over the new file.
  const MetadataIoCallbacks& callbacks() const { return callbacks_; }
  // Flushes, syncs and closes the file (WRITE_ERROR), gives it the owner (where allowed) and
  // permission bits of `original`, and renames it over the target in one step (RENAME_ERROR).
  IoStatus commit(const struct stat& original);

 private:
  void discard();

  std::string target_;
  std::string name_;
  std::FILE* file_ = nullptr;
  bool exists_ = false;  // created by us and not yet renamed
  MetadataIoCallbacks callbacks_;
};

}  // namespace velk::metadata_detail
