// Where a decode writes: a file it creates, or standard output. The bytes are gathered in
// pieces of at least 256 KiB and each piece goes out in one write, so that the frames, a few
// kilobytes each, cost few system calls; they are packed straight into the piece (make_room).
// Every write and the final close are checked, and a reader of standard output that went away
// (a broken pipe) is told apart from other failures, since it ends a decode quietly. A file
// appears under its name only when commit() is called after a successful close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/output_file.h"

namespace velk::decode {

enum class WriteResult : unsigned { OK, FAILED, BROKEN_PIPE };

class OutputStream {
 public:
  // "-" is standard output (binary; a broken pipe then fails writes instead of ending the
  // program). Nothing when the file cannot be created; errno tells why. `existing` says
  // whether commit() may replace a file found under the name.
  // None when the output cannot be created, with errno saying why.
  static std::optional<OutputStream> open(const std::string& name, program::Existing existing);

  OutputStream(OutputStream&& other) noexcept;
  OutputStream& operator=(OutputStream&& other) noexcept;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();  // closes without checking; call close() to know

  static constexpr std::size_t kPieceBytes = 256 * 1024;

  bool is_stdout() const { return is_stdout_; }
  // For text written through the C library (the analysis output), never mixed with write().
  std::FILE* file() const { return file_; }
  const std::string& name() const { return name_; }
  // Where the bytes go until commit(): a temporary file for a regular output.
  const std::string& path() const { return file_name_ ? file_name_->path() : name_; }

  WriteResult write(std::span<const std::uint8_t> bytes);
  // Room for `size` more bytes behind those gathered, sending the full piece out first when
  // they would not fit; the caller fills it and calls added(size). FAILED, with errno ENOMEM,
  // also when there is no memory for a piece. The room is valid until the next call.
  WriteResult make_room(std::size_t size, std::span<std::uint8_t>& room);
  void added(std::size_t size) { gathered_ += size; }
  // Sends out what is gathered, flushes and closes (standard output is flushed only). FAILED
  // also for a full disk.
  WriteResult close();
  // After close(): puts the file under its name. False, with errno, when that fails.
  [[nodiscard]] bool commit();
  // Closes and removes what this decode wrote; a device or pipe named as the output is only
  // closed, and standard output is left alone.
  void discard();

 private:
  OutputStream(std::FILE* file, std::string name, std::optional<program::OutputFile> file_name)
      : file_(file), name_(std::move(name)), file_name_(std::move(file_name)), is_stdout_(file == stdout) {}
  WriteResult failure();
  WriteResult send_gathered();

  std::FILE* file_ = nullptr;
  std::string name_;
  std::optional<program::OutputFile> file_name_;  // none for standard output
  bool is_stdout_ = false;
  bool broken_pipe_ = false;         // once seen, every later failure is that one
  std::vector<std::uint8_t> piece_;  // allocated with the first write
  std::size_t gathered_ = 0;         // bytes of piece_ in use
};

}  // namespace velk::decode
