/*
 * Serves bytes in order, first from the small read-ahead buffer, then from the stdio stream or the
 * producer, and counts them all in position_. A skip drains the buffer first, then seeks within
 * the stream, and falls back to reading into a scratch buffer where seeking cannot be used. A
 * short read leaves its cause in at_end_ or read_error_, so a caller that got too few bytes can
 * ask those flags why.
 */
#include "encode/byte_source.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velk::encode {

namespace {

// Pipes and terminals report positions that mean nothing (or fail); only regular files and
// in-memory streams (no descriptor) are skipped by seeking.
bool stream_can_seek(std::FILE* file) {
  const int descriptor = fileno(file);
  if (descriptor < 0) return true;
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

ByteSource::ByteSource(std::FILE* file, std::span<const std::uint8_t> read_ahead)
    : file_(file), read_ahead_size_(std::min(read_ahead.size(), kMaxReadAhead)) {
  std::copy_n(read_ahead.begin(), read_ahead_size_, read_ahead_.begin());
  may_seek_ = file_ != nullptr && stream_can_seek(file_);
}

// file_ stays null here, so seeking must be off: skip_by_seeking would pass the null stream to
// ftello.
ByteSource::ByteSource(Producer producer) : producer_(std::move(producer)) { may_seek_ = false; }

std::size_t ByteSource::read(std::span<std::uint8_t> out) {
  std::size_t done = std::min(out.size(), read_ahead_size_ - read_ahead_used_);
  std::memcpy(out.data(), read_ahead_.data() + read_ahead_used_, done);
  read_ahead_used_ += done;
  if (done < out.size()) {
    const std::size_t wanted = out.size() - done;
    std::size_t got = 0;
    bool failed = false;
    if (producer_) {
      got = std::min(producer_(out.subspan(done), failed), wanted);
    } else if (file_ != nullptr) {
      got = std::fread(out.data() + done, 1, wanted, file_);
      failed = std::ferror(file_) != 0;
    }
    // A read that is filled exactly sets neither flag, even if it took the last byte; the end
    // shows on the next read that wants more.
    if (got < wanted) {
      if (failed)
        read_error_ = true;
      else
        at_end_ = true;
    }
    done += got;
  }
  position_ += done;
  return done;
}

bool ByteSource::skip(std::uint64_t count) {
  const std::size_t from_read_ahead =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, read_ahead_size_ - read_ahead_used_));
  read_ahead_used_ += from_read_ahead;
  position_ += from_read_ahead;
  count -= from_read_ahead;
  if (count == 0) return true;
  if (may_seek_) {
    bool handled = false;
    const bool passed = skip_by_seeking(count, handled);
    if (handled) return passed;
    // One unhandled seek turns seeking off for good: the rest of this skip and all later ones read
    // instead.
    may_seek_ = false;
  }
  return skip_by_reading(count);
}

bool ByteSource::skip_by_seeking(std::uint64_t count, bool& handled) {
  const off_t here = ftello(file_);
  if (here < 0 || fseeko(file_, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file_);
  if (end < 0) {
    // Put the stream back where it was; reading then takes over from there.
    handled = fseeko(file_, here, SEEK_SET) != 0;
    if (handled) read_error_ = true;
    return false;
  }
  handled = true;
  // With here at 100 and end at 150, a count of 60 exceeds the 50 remaining: position_ grows by 50
  // and the stream stays at 150.
  const std::uint64_t remaining = end > here ? static_cast<std::uint64_t>(end - here) : 0;
  if (count > remaining) {
    // A length beyond the end of the file: stay at the end, as a read would have.
    position_ += remaining;
    at_end_ = true;
    return false;
  }
  if (fseeko(file_, here + static_cast<off_t>(count), SEEK_SET) != 0) {
    read_error_ = true;
    return false;
  }
  position_ += count;
  return true;
}

bool ByteSource::skip_by_reading(std::uint64_t count) {
  std::array<std::uint8_t, 8192> discard;
  while (count > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, discard.size()));
    // read advances position_ and sets the flags itself; a short but nonzero piece just goes round
    // again.
    const std::size_t got = read(std::span(discard).first(piece));
    if (got == 0) return false;
    count -= got;
  }
  return true;
}

}  // namespace velk::encode
