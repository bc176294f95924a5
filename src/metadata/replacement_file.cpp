// Creating, filling and committing the temporary file of a whole-file rewrite.
#include "metadata/replacement_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace velk::metadata_detail {

// Carries a temporary file from create, through writes by the callbacks, to commit, which syncs it
// and renames it over the target. file_ and exists_ record what is still open and what is still on
// disk, so discard can clean up after a failure at any step and do nothing after a commit.
ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (file_ != nullptr) {
    (void)std::fclose(file_);
    file_ = nullptr;
  }
  if (exists_) {
    (void)::unlink(name_.c_str());
    exists_ = false;
  }
}

IoStatus ReplacementFile::create(const std::string& target) {
  discard();
  try {
    target_ = target;
    name_ = target;
    name_ += kTemporaryFileSuffix;
  } catch (const std::bad_alloc&) {
    return IoStatus::MEMORY_ALLOCATION_ERROR;
  }
  const int descriptor = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return IoStatus::ERROR_OPENING_FILE;
  // Set only after the exclusive open succeeded, so discard() never unlinks a file that was there
  // before.
  exists_ = true;
  file_ = ::fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    (void)::close(descriptor);
    discard();
    return IoStatus::ERROR_OPENING_FILE;
  }
  callbacks_ = file_callbacks(file_);
  return IoStatus::OK;
}

IoStatus ReplacementFile::commit(const struct stat& original) {
  if (file_ == nullptr) return IoStatus::INTERNAL_ERROR;
  const int descriptor = ::fileno(file_);
  // fflush comes first because fsync reaches only what has left the stdio buffer.
  if (std::fflush(file_) != 0 || ::fsync(descriptor) != 0) {
    discard();
    return IoStatus::WRITE_ERROR;
  }
  // The owner first: changing it may clear the set-id bits the mode gives back.
  (void)::fchown(descriptor, original.st_uid, original.st_gid);
  (void)::fchmod(descriptor, original.st_mode & 07777);
  const int closed = std::fclose(file_);
  // fclose ends the stream even when it fails, so discard() must not close it again.
  file_ = nullptr;
  if (closed != 0) {
    discard();
    return IoStatus::WRITE_ERROR;
  }
  if (std::rename(name_.c_str(), target_.c_str()) != 0) {
    discard();
    return IoStatus::RENAME_ERROR;
  }
  exists_ = false;
  return IoStatus::OK;
}

}  // namespace velk::metadata_detail
