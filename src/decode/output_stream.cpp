/*
 * Writes decoded bytes to standard output or to a named file that is first written under a
 * temporary path. open() picks the target, write() adds bytes, and close() reports what buffering
 * had hidden; then commit() or discard() settles the named file's fate. commit() does not flush or
 * close, so close() has to come first. A null file_ marks a stream that is closed or moved from,
 * and stdout itself is flushed but not closed.
 */
#include "decode/output_stream.h"

#include <cerrno>
#include <csignal>

namespace velk::decode {

std::optional<OutputStream> OutputStream::open(const std::string& name) {
  if (name == "-") {
    // A reader that stops early must show up as EPIPE, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return OutputStream(stdout, name, std::nullopt);
  }
  std::optional<program::OutputFile> file_name = program::OutputFile::create(name);
  if (!file_name) return std::nullopt;
  std::FILE* file = std::fopen(file_name->path().c_str(), "wb");
  if (file == nullptr) return std::nullopt;  // the temporary file goes with file_name
  // Frames arrive in pieces of a few kilobytes; a larger buffer saves most write calls.
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  return OutputStream(file, name, std::move(file_name));
}

OutputStream::OutputStream(OutputStream&& other) noexcept
    : file_(other.file_), name_(std::move(other.name_)), file_name_(std::move(other.file_name_)),
      is_stdout_(other.is_stdout_), broken_pipe_(other.broken_pipe_) {
  // Leaves the source without a file, so its destructor cannot close the one just taken over.
  other.file_ = nullptr;
}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr && !is_stdout_) std::fclose(file_);
    file_ = other.file_;
    name_ = std::move(other.name_);
    file_name_ = std::move(other.file_name_);
    is_stdout_ = other.is_stdout_;
    broken_pipe_ = other.broken_pipe_;
    other.file_ = nullptr;
  }
  return *this;
}

OutputStream::~OutputStream() {
  if (file_ != nullptr && !is_stdout_) std::fclose(file_);
}

// broken_pipe_ is sticky: once EPIPE was seen on stdout, later failures report BROKEN_PIPE too,
// even when errno has been cleared since.
WriteResult OutputStream::failure() {
  if (is_stdout_ && errno == EPIPE) broken_pipe_ = true;
  return broken_pipe_ ? WriteResult::BROKEN_PIPE : WriteResult::FAILED;
}

WriteResult OutputStream::write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr) return WriteResult::FAILED;
  if (bytes.empty()) return WriteResult::OK;
  // Cleared so that failure() cannot mistake an old EPIPE for this call's.
  errno = 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() ? WriteResult::OK : failure();
}

WriteResult OutputStream::close() {
  if (file_ == nullptr) return WriteResult::FAILED;
  errno = 0;
  if (is_stdout()) {
    file_ = nullptr;
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? WriteResult::OK : failure();
  }
  std::FILE* file = file_;
  file_ = nullptr;
  // Read before fclose(), after which the FILE may not be touched; an earlier failed write thus
  // still fails the close.
  const bool had_error = std::ferror(file) != 0;
  return std::fclose(file) == 0 && !had_error ? WriteResult::OK : WriteResult::FAILED;
}

// Standard output has no file_name_, so there is nothing to commit and the answer is true.
bool OutputStream::commit() { return !file_name_ || file_name_->commit(); }

void OutputStream::discard() {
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
