// The temporary file of a whole-file rewrite: created beside the file being edited and put in
// its place only once all of it is safely on disk, so that no failure can lose the file.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/file_stats.h"
#include "metadata/stream_io.h"

namespace velk::metadata_detail {

// The temporary file is "<base name>.metadata_edit-XXXXXX" beside the target, the base name cut
// to this many bytes so that the whole stays within the 255 bytes a name may have.
inline constexpr std::string_view kTemporaryFileInfix = ".metadata_edit-";
inline constexpr std::size_t kLongestKeptBaseName = 200;

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // A file not committed is closed and removed, if the name still is ours.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file under a name of its own (exclusively, mode 0600: nothing that
  // exists is written through, and a file left by a killed edit is never in the way) and locks
  // it, so that an editor who opens it once it has the target's name waits for this one.
  IoStatus create(const std::string& target);
  // Write, seek and tell over the new file.
  const MetadataIoCallbacks& callbacks() const { return callbacks_; }
  // Flushes the file (WRITE_ERROR); gives it the owner, extended attributes and permission bits
  // of `source`, which `original` describes (ATTRIBUTES_NOT_KEPT), and the given times; syncs
  // it (WRITE_ERROR) and renames it over the target in one step (RENAME_ERROR).
  IoStatus commit(int source, const struct stat& original, const std::optional<FileStats>& times);
  // After commit: the locked descriptor, open for reading and writing, of the file now under
  // the target's name. The caller closes it.
  int take_descriptor();

 private:
  void discard();

  std::string target_;
  std::string name_;
  int descriptor_ = -1;
  std::FILE* file_ = nullptr;  // buffered writes, over a duplicate of descriptor_
  bool exists_ = false;        // created by us and not yet renamed
  MetadataIoCallbacks callbacks_;
};

}  // namespace velk::metadata_detail
