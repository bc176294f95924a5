/*
 * Gathers output bytes in a buffer and passes them to a file or standard output in larger writes.
 * Bytes enter through write, or through make_room followed by added, and leave through
 * send_gathered when room runs out or at close. A named output is closed first and then kept by
 * commit or dropped by discard. Failures leave their reason in errno for the caller's message, and
 * a null file_ marks a stream that takes no more.
 */
#include "decode/output_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "format/allocation.h"

namespace velk::decode {

std::optional<OutputStream> OutputStream::open(const std::string& name, program::Existing existing) {
  if (name == "-") {
    // A reader that stops early must show up as EPIPE, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Without an OutputFile, commit and discard have no file to keep or remove.
    return OutputStream(stdout, name, std::nullopt);
  }
  std::optional<program::OutputFile> file_name = program::OutputFile::create(name, existing);
  if (!file_name) return std::nullopt;
  std::FILE* file = std::fopen(file_name->path().c_str(), "wb");
  if (file == nullptr) {
    // The temporary file goes, and the reason of the failure stays for the message.
    const int error = errno;
    file_name.reset();
    errno = error;
    return std::nullopt;
  }
  return OutputStream(file, name, std::move(file_name));
}

OutputStream::OutputStream(OutputStream&& other) noexcept
    : file_(other.file_),
      name_(std::move(other.name_)),
      file_name_(std::move(other.file_name_)),
      is_stdout_(other.is_stdout_),
      broken_pipe_(other.broken_pipe_),
      piece_(std::move(other.piece_)),
      gathered_(other.gathered_) {
  // The source must let go of the file, or both destructors would close it.
  other.file_ = nullptr;
  other.gathered_ = 0;
}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
  if (this != &other) {
    // Bytes still gathered for the old file are not sent, so it has to be closed properly
    // beforehand.
    if (file_ != nullptr && !is_stdout_) std::fclose(file_);
    file_ = other.file_;
    name_ = std::move(other.name_);
    file_name_ = std::move(other.file_name_);
    is_stdout_ = other.is_stdout_;
    broken_pipe_ = other.broken_pipe_;
    piece_ = std::move(other.piece_);
    gathered_ = other.gathered_;
    other.file_ = nullptr;
    other.gathered_ = 0;
  }
  return *this;
}

OutputStream::~OutputStream() {
  if (file_ != nullptr && !is_stdout_) std::fclose(file_);
}

// Reads errno, so it must directly follow the failed call. broken_pipe_ stays set: later failures
// that come through here are reported as a broken pipe too.
WriteResult OutputStream::failure() {
  if (is_stdout_ && errno == EPIPE) broken_pipe_ = true;
  return broken_pipe_ ? WriteResult::BROKEN_PIPE : WriteResult::FAILED;
}

WriteResult OutputStream::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return file_ == nullptr ? WriteResult::FAILED : WriteResult::OK;
  std::span<std::uint8_t> room;
  const WriteResult made = make_room(bytes.size(), room);
  if (made != WriteResult::OK) return made;
  std::memcpy(room.data(), bytes.data(), bytes.size());
  added(bytes.size());
  return WriteResult::OK;
}

// Lends space without counting it; added does that once the bytes are in. With a 100-byte piece
// holding 80, a request for 30 first sends the 80 and then lends bytes 0 to 29. The span is good
// until the next call, which may resize or reuse the piece.
WriteResult OutputStream::make_room(std::size_t size, std::span<std::uint8_t>& room) {
  if (file_ == nullptr) return WriteResult::FAILED;
  if (piece_.size() - gathered_ < size) {
    const WriteResult sent = send_gathered();
    if (sent != WriteResult::OK) return sent;
    // A piece holds at least what is asked, however large one frame is.
    if (piece_.size() < size && !allocating([&] { piece_.resize(std::max(kPieceBytes, size)); })) {
      errno = ENOMEM;
      return WriteResult::FAILED;
    }
  }
  room = std::span(piece_).subspan(gathered_, size);
  return WriteResult::OK;
}

// The gathered bytes in one write of the file's descriptor, behind anything the C library
// holds for it.
WriteResult OutputStream::send_gathered() {
  // Cleared so that failure() cannot take an old EPIPE for this one.
  errno = 0;
  if (std::fflush(file_) != 0) return failure();
  const int descriptor = fileno(file_);
  std::size_t done = 0;
  while (done < gathered_) {
    // A write may take just part: if 6 of 10 bytes go, the next turn sends 4 from offset 6.
    const ssize_t written = ::write(descriptor, piece_.data() + done, gathered_ - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      // The unsent rest is dropped, so a later close does not try it again.
      gathered_ = 0;
      return failure();
    }
    done += static_cast<std::size_t>(written);
  }
  gathered_ = 0;
  return WriteResult::OK;
}

WriteResult OutputStream::close() {
  if (file_ == nullptr) return WriteResult::FAILED;
  if (const WriteResult sent = send_gathered(); sent != WriteResult::OK) {
    const int error = errno;  // what went wrong, for the message
    if (!is_stdout()) std::fclose(file_);
    file_ = nullptr;
    errno = error;
    return sent;
  }
  errno = 0;
  if (is_stdout()) {
    // Standard output is flushed but not closed, as it belongs to the whole process.
    file_ = nullptr;
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? WriteResult::OK : failure();
  }
  std::FILE* file = file_;
  file_ = nullptr;
  // The error flag has to be read before fclose, after which the FILE is gone.
  const bool had_error = std::ferror(file) != 0;
  return std::fclose(file) == 0 && !had_error ? WriteResult::OK : WriteResult::FAILED;
}

bool OutputStream::commit() { return !file_name_ || file_name_->commit(); }

// Also works after close: file_ is null then, and just the OutputFile is left to discard.
void OutputStream::discard() {
  gathered_ = 0;
  if (is_stdout()) {
    file_ = nullptr;
    return;
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (file_name_) file_name_->discard();
}

}  // namespace velk::decode
