// File status by name: size, kind, and copying permissions and times from one file to another.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace velk::program {

// The size in bytes, or -1 when the file's status cannot be read.
std::int64_t file_size_of(const std::string& name);

[[nodiscard]] bool is_directory(const std::string& name);

// True when both names lead to one file (by device and inode, so through links too).
[[nodiscard]] bool is_same_file(const std::string& first, const std::string& second);

// Which file a name leads to: the same pair is the same file, through any link.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file the name leads to now (symbolic links followed); none when it cannot be read.
std::optional<FileIdentity> identity_of(const std::string& name);
// The file an open stream reads; none when its status cannot be read.
std::optional<FileIdentity> identity_of(std::FILE* file);

// Gives `destination` the permission bits and the access and modification times of `source`.
// Failures are ignored: the copy is a courtesy, not part of the result.
void copy_file_stats(const std::string& source, const std::string& destination);

}  // namespace velk::program
