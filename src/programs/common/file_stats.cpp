/*
 * Answers questions about files by name or open handle through stat and fstat, and copies mode and
 * times from one file to another. The calls by name follow symbolic links, so the answers are
 * about the target.
 */
#include "common/file_stats.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace velk::program {

// -1 means that stat failed, which keeps it apart from 0 for an empty file.
std::int64_t file_size_of(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

bool is_directory(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<FileIdentity> identity_of(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return std::nullopt;
  // Device and inode together name a file, so two paths to one hard-linked file give equal
  // identities.
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> identity_of(std::FILE* file) {
  struct stat status {};
  if (file == nullptr || ::fstat(::fileno(file), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

// False also when either name cannot be examined, such as an output that does not exist yet.
bool is_same_file(const std::string& first, const std::string& second) {
  struct stat first_status {};
  struct stat second_status {};
  return ::stat(first.c_str(), &first_status) == 0 && ::stat(second.c_str(), &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

void copy_file_stats(const std::string& source, const std::string& destination) {
  struct stat status {};
  if (::stat(source.c_str(), &status) != 0) return;
  (void)::chmod(destination.c_str(), status.st_mode & 07777);
  // Access time first, then modification time, the order utimensat expects.
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  (void)::utimensat(AT_FDCWD, destination.c_str(), times, 0);
}

}  // namespace velk::program
