#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/interrupt_cleanup.h"

namespace velk::program {

namespace {

// Room for the suffix within the 255 bytes a name may have on common file systems.
constexpr std::size_t kLongestKeptBaseName = 200;

bool is_device_or_pipe(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// "<folder>/<base name>.partial-XXXXXX", the X's for mkostemp.
std::string temporary_template(const std::string& final_name) {
  const std::size_t slash = final_name.rfind('/');
  const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
  std::string base = final_name.substr(base_start);
  if (base.size() > kLongestKeptBaseName) base.resize(kLongestKeptBaseName);
  return final_name.substr(0, base_start) + base + ".partial-XXXXXX";
}

// The mode a file created with open(..., 0666) would get.
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool refused_as_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EPERM;
}

// Gives the finished file the final name only while no file has it: atomically where the file
// system can, else by a second link, which fails as well for a name taken. A file system with
// neither leaves a check before the rename, which another program can only beat by moments.
bool rename_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!refused_as_unsupported(errno)) return false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    // Should this fail, the output is whole under both names.
    (void)::unlink(from.c_str());
    return true;
  }
  if (!refused_as_unsupported(errno)) return false;
  struct stat status {};
  if (::lstat(to.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

void report_output_exists(const std::string& name) {
  level_print(stderr, 1, "ERROR: output file %s already exists, use -f to override\n", name.c_str());
}

OutputFile::OutputFile(std::string final_name, std::string path, Existing existing)
    : final_name_(std::move(final_name)), path_(std::move(path)), existing_(existing), pending_(path_ != final_name_) {
  if (pending_) set_file_to_remove_on_interrupt(path_.c_str());
}

std::optional<OutputFile> OutputFile::create(const std::string& final_name, Existing existing) {
  if (is_device_or_pipe(final_name)) return OutputFile(final_name, final_name, existing);
  std::string name = temporary_template(final_name);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // Until the result below has named the file for removal; it is made before this ends.
  const InterruptsHeld held;
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  name.assign(buffer.data());
  const bool moded = ::fchmod(fd, default_file_mode()) == 0;
  const int saved = errno;
  ::close(fd);
  if (!moded) {
    ::unlink(name.c_str());
    errno = saved;
    return std::nullopt;
  }
  return OutputFile(final_name, name, existing);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : final_name_(std::move(other.final_name_)),
      path_(std::move(other.path_)),
      existing_(other.existing_),
      pending_(other.pending_) {
  other.pending_ = false;
  if (pending_) set_file_to_remove_on_interrupt(path_.c_str());
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    final_name_ = std::move(other.final_name_);
    path_ = std::move(other.path_);
    existing_ = other.existing_;
    pending_ = other.pending_;
    other.pending_ = false;
    if (pending_) set_file_to_remove_on_interrupt(path_.c_str());
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::commit() {
  if (!pending_) return true;
  const bool renamed = existing_ == Existing::REPLACE ? std::rename(path_.c_str(), final_name_.c_str()) == 0
                                                      : rename_without_replacing(path_, final_name_);
  if (!renamed) {
    const int saved = errno;
    discard();
    errno = saved;
    return false;
  }
  pending_ = false;
  clear_file_to_remove_on_interrupt();
  path_ = final_name_;
  return true;
}

void OutputFile::discard() {
  if (!pending_) return;
  clear_file_to_remove_on_interrupt();
  ::unlink(path_.c_str());
  pending_ = false;
}

}  // namespace velk::program
