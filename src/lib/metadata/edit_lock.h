// The lock every editor of a file's metadata holds from reading the metadata to the end of its
// write, so that two editors never work from the same old metadata: an exclusive flock(2) on
// the file, over the descriptor the editor reads and writes through.
//
// flock rather than fcntl locks: a classic record lock goes when the process closes any
// descriptor of the file, and an exclusive lock of an open file description (F_OFD_SETLK),
// which does not, needs a descriptor open for writing. A flock belongs to the open file
// description and can be taken over a descriptor open only for reading, so that one who may
// only read the file still waits for a writer before reading it.
//
// A whole-file rewrite puts a new file under the name while a second editor may wait on the old
// one. So every try opens the name anew, and once the lock is taken the name is looked up
// again: when it no longer names the locked file, the lock is let go and the file the name now
// names is locked instead. The editor that rewrote locks its new file before the rename and
// holds it to the end, so a third editor that opens the new file waits too. What the lock
// cannot stop (a program that takes no lock) the identity check before every write catches:
// the same device, inode, size, modification and status change times as when the metadata was
// read.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "metadata/stream_io.h"
#include "velk/metadata_chain.h"

namespace velk::metadata_detail {

inline constexpr std::chrono::seconds kLockWait{kEditLockWaitSeconds};

class EditLock {
 public:
  EditLock() = default;
  ~EditLock() { release(); }
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;

  // Opens the file for reading and writing (for reading only when it may not be written, or
  // with read_only) and locks it as described above. ERROR_OPENING_FILE when it cannot be
  // opened, FILE_LOCKED when the lock is not given within kLockWait. Notes the file's identity.
  // A file opened only for reading is let go at once: this editor cannot write it.
  [[nodiscard]] IoStatus acquire(const std::string& name, bool read_only);
  // Takes the lock again after release(), for reading and writing, and checks the file against
  // the identity noted before (FILE_CHANGED).
  [[nodiscard]] IoStatus relock(const std::string& name);
  // Lets the lock go; the noted identity stays for relock().
  void release();

  bool held() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }
  bool writable() const { return writable_; }
  // A new stream for reading over a duplicate of the descriptor, at the start of the file (the
  // lock stays with the descriptor); null on a failure. The caller closes it.
  std::FILE* reading_stream() const;

  // Notes the file's identity as it is now, for check(). READ_ERROR if it cannot be taken.
  [[nodiscard]] IoStatus note();
  const struct stat& noted() const { return noted_; }
  // OK while `name` still names the locked file and the file has the size and times noted;
  // FILE_CHANGED otherwise.
  [[nodiscard]] IoStatus check(const std::string& name) const;

  // After a rewrite: the new file's descriptor, already locked and open for reading and
  // writing, becomes the lock; the old file's is let go. Notes the identity.
  [[nodiscard]] IoStatus adopt(int descriptor);

 private:
  int descriptor_ = -1;
  bool writable_ = false;
  struct stat noted_ {};
};

}  // namespace velk::metadata_detail
