// Taking, checking and handing over an editor's lock on its file.
#include "metadata/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace velk::metadata_detail {

namespace {

constexpr long kRetryNanoseconds = 10'000'000;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void pause_briefly() {
  const struct timespec pause { 0, kRetryNanoseconds };
  (void)::nanosleep(&pause, nullptr);  // a shorter pause only retries sooner
}

}  // namespace

void EditLock::release() {
  if (descriptor_ >= 0) (void)::close(descriptor_);  // closing lets the lock go
  descriptor_ = -1;
  writable_ = false;
}

IoStatus EditLock::acquire(const std::string& name, bool read_only) {
  release();
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    int descriptor = read_only ? -1 : ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    const bool writable = descriptor >= 0;
    // A file we may not write can still be read (and its metadata listed).
    if (descriptor < 0 && (read_only || errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EISDIR)) {
      descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (descriptor < 0) return IoStatus::ERROR_OPENING_FILE;
    // O_NONBLOCK only kept a FIFO from holding the open; reads of a regular file never block.
    (void)::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      struct stat locked {};
      struct stat named {};
      const bool current =
          ::fstat(descriptor, &locked) == 0 && ::stat(name.c_str(), &named) == 0 && same_file(locked, named);
      if (current) {
        // A descriptor that cannot write keeps no other editor waiting.
        if (!writable) (void)::flock(descriptor, LOCK_UN);
        descriptor_ = descriptor;
        writable_ = writable;
        noted_ = locked;
        return IoStatus::OK;
      }
      // Another editor put a new file under the name while we waited: that one is the file.
      (void)::close(descriptor);
      if (std::chrono::steady_clock::now() >= deadline) return IoStatus::FILE_LOCKED;
      continue;
    }
    const int error = errno;
    // Some network file systems give an exclusive lock only to a descriptor open for writing.
    // One open only for reading never writes: there is nothing to keep from another editor.
    if (error == EBADF && !writable) {
      descriptor_ = descriptor;
      return ::fstat(descriptor_, &noted_) == 0 ? IoStatus::OK : IoStatus::READ_ERROR;
    }
    (void)::close(descriptor);
    if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      return IoStatus::FILE_LOCKED;
    }
    pause_briefly();
  }
}

std::FILE* EditLock::reading_stream() const {
  if (descriptor_ < 0) return nullptr;
  const int duplicate = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return nullptr;
  std::FILE* stream = ::fdopen(duplicate, "rb");
  if (stream == nullptr) {
    (void)::close(duplicate);
    return nullptr;
  }
  if (::fseeko(stream, 0, SEEK_SET) != 0) {
    (void)std::fclose(stream);
    return nullptr;
  }
  return stream;
}

IoStatus EditLock::relock(const std::string& name) {
  const struct stat noted = noted_;
  const IoStatus status = acquire(name, false);
  noted_ = noted;
  return status == IoStatus::OK ? check(name) : status;
}

IoStatus EditLock::note() {
  if (descriptor_ < 0 || ::fstat(descriptor_, &noted_) != 0) return IoStatus::READ_ERROR;
  return IoStatus::OK;
}

IoStatus EditLock::check(const std::string& name) const {
  if (descriptor_ < 0) return IoStatus::INTERNAL_ERROR;
  struct stat now {};
  struct stat named {};
  const bool unchanged = ::fstat(descriptor_, &now) == 0 && ::stat(name.c_str(), &named) == 0 &&
                         same_file(noted_, now) && same_file(now, named) && now.st_size == noted_.st_size &&
                         same_time(now.st_mtim, noted_.st_mtim) && same_time(now.st_ctim, noted_.st_ctim);
  return unchanged ? IoStatus::OK : IoStatus::FILE_CHANGED;
}

IoStatus EditLock::adopt(int descriptor) {
  release();
  descriptor_ = descriptor;
  writable_ = true;
  return note();
}

}  // namespace velk::metadata_detail
