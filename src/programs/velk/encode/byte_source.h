// The input of a PCM reader: a stdio stream (a file, standard input or a pipe) behind the few
// bytes the command line already read from it to tell the formats apart, or bytes pulled from
// a producer (the decoded audio of a VELK stream given as input).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

namespace velk::encode {

class ByteSource {
 public:
  static constexpr std::size_t kMaxReadAhead = 12;

  // Fills `out` and returns how many bytes it stored: fewer only at the end of the input, or
  // after a failure, which it tells by setting `failed`.
  using Producer = std::function<std::size_t(std::span<std::uint8_t> out, bool& failed)>;

  // Reads `file` (not owned) after the first min(read_ahead.size(), 12) bytes given here.
  explicit ByteSource(std::FILE* file, std::span<const std::uint8_t> read_ahead = {});
  // Reads what `producer` gives; skipping reads and discards.
  explicit ByteSource(Producer producer);

  // Fills `out` and returns its size; fewer bytes only when the input ends or fails first.
  std::size_t read(std::span<std::uint8_t> out);

  // Passes `count` bytes: seeks where the stream allows it, reads and discards otherwise.
  // False when the input ends or fails before `count` bytes are passed (never seeks past the
  // end of a file); the source is then at its end.
  [[nodiscard]] bool skip(std::uint64_t count);

  // True once a read came up short because the input ended (the stdio end-of-file sense).
  bool at_end() const { return at_end_; }
  // True once the stream reported a read error.
  bool read_error() const { return read_error_; }
  // Bytes consumed so far, read or skipped, counting the read-ahead bytes.
  std::uint64_t position() const { return position_; }

 private:
  [[nodiscard]] bool skip_by_seeking(std::uint64_t count, bool& handled);
  [[nodiscard]] bool skip_by_reading(std::uint64_t count);

  std::FILE* file_ = nullptr;
  Producer producer_;
  std::array<std::uint8_t, kMaxReadAhead> read_ahead_{};
  std::size_t read_ahead_size_ = 0;
  std::size_t read_ahead_used_ = 0;
  std::uint64_t position_ = 0;
  bool at_end_ = false;
  bool read_error_ = false;
  bool may_seek_ = true;
};

}  // namespace velk::encode
