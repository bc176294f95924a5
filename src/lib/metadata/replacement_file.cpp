// Creating, filling and committing the temporary file of a whole-file rewrite.
#include "metadata/replacement_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "format/allocation.h"
#include "metadata/file_attributes.h"

namespace velk::metadata_detail {

namespace {

// The directory part is kept, so the later rename stays within one directory: "/music/a.flac"
// gives "/music/a.flac.metadata_edit-XXXXXX". The longest name is 200 + 15 + 6 = 221 bytes.
std::string temporary_template(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
  std::string name = target.substr(0, base_start);
  name.append(target, base_start, kLongestKeptBaseName);
  name += kTemporaryFileInfix;
  name += "XXXXXX";
  return name;
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

// The descriptor is closed last because fstat needs it to identify the file. Each member is reset
// once dealt with, so a repeated call does nothing.
void ReplacementFile::discard() {
  if (file_ != nullptr) {
    (void)std::fclose(file_);
    file_ = nullptr;
  }
  if (exists_) {
    // Only the file we made: never one that took its name since.
    struct stat ours {};
    struct stat named {};
    if (::fstat(descriptor_, &ours) == 0 && ::lstat(name_.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
        ours.st_ino == named.st_ino) {
      (void)::unlink(name_.c_str());
    }
    exists_ = false;
  }
  if (descriptor_ >= 0) (void)::close(descriptor_);
  descriptor_ = -1;
}

IoStatus ReplacementFile::create(const std::string& target) {
  discard();
  std::vector<char> buffer;
  const bool named = allocating([&] {
    target_ = target;
    name_ = temporary_template(target);
    // mkostemp replaces the X's in place, so it needs a writable copy that ends in a null byte.
    buffer.assign(name_.begin(), name_.end());
    buffer.push_back('\0');
  });
  if (!named) return IoStatus::MEMORY_ALLOCATION_ERROR;
  descriptor_ = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (descriptor_ < 0) return IoStatus::ERROR_OPENING_FILE;
  name_.assign(buffer.data());  // as long as before: no allocation
  exists_ = true;
  // Closing the stream closes only this duplicate. The flock lock belongs to the open file that
  // both descriptors share, so it lasts while descriptor_ is open.
  const int duplicate = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0 || duplicate < 0 || (file_ = ::fdopen(duplicate, "wb")) == nullptr) {
    // fdopen comes last in the condition, so on any failure no stream owns the duplicate and it
    // must be closed here.
    if (duplicate >= 0) (void)::close(duplicate);
    discard();
    return IoStatus::ERROR_OPENING_FILE;
  }
  callbacks_ = file_callbacks(file_);
  return IoStatus::OK;
}

IoStatus ReplacementFile::commit(int source, const struct stat& original, const std::optional<FileStats>& times) {
  if (file_ == nullptr) return IoStatus::INTERNAL_ERROR;
  // fclose writes out what is still buffered. It must come before the times are set, which a later
  // write would change, and before the fsync, which would miss those bytes.
  const int closed = std::fclose(file_);
  file_ = nullptr;
  callbacks_ = {};
  IoStatus status = closed == 0 ? IoStatus::OK : IoStatus::WRITE_ERROR;
  if (status == IoStatus::OK) status = copy_file_attributes(source, descriptor_, original);
  if (status == IoStatus::OK && times) restore_file_times(descriptor_, *times);
  if (status == IoStatus::OK && ::fsync(descriptor_) != 0) status = IoStatus::WRITE_ERROR;
  if (status == IoStatus::OK && std::rename(name_.c_str(), target_.c_str()) != 0) status = IoStatus::RENAME_ERROR;
  if (status != IoStatus::OK) {
    discard();
    return status;
  }
  // From here on discard leaves the name alone, and take_descriptor may hand over the descriptor.
  exists_ = false;
  return IoStatus::OK;
}

int ReplacementFile::take_descriptor() {
  // Gives -1 before a commit, and on a second call. Once handed over, the descriptor is no longer
  // closed by discard.
  const int descriptor = exists_ ? -1 : descriptor_;
  if (descriptor >= 0) descriptor_ = -1;
  return descriptor;
}

}  // namespace velk::metadata_detail
