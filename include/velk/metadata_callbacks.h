// I/O callbacks through which a metadata chain reads and writes a stream its client holds (a
// file the client opened, a buffer in memory, ...). Client data is captured by the functions.
// Each operation names the callbacks it needs; a missing one makes it fail with
// INVALID_CALLBACKS.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace velk {

struct MetadataIoCallbacks {
  // Reads up to buffer.size() bytes and returns how many it read: 0 at the end of the data, -1
  // on an error. A read of fewer bytes than asked is not an error; the caller reads again.
  using ReadCallback = std::function<std::int64_t(std::span<std::uint8_t> buffer)>;
  // Writes all of the bytes; false if it could not.
  using WriteCallback = std::function<bool(std::span<const std::uint8_t> bytes)>;
  // Moves to offset from SEEK_SET, SEEK_CUR or SEEK_END (<cstdio>); false on an error.
  using SeekCallback = std::function<bool(std::int64_t offset, int origin)>;
  // The current position, or -1 on an error.
  using TellCallback = std::function<std::int64_t()>;
  // True once a read has met the end of the data.
  using EofCallback = std::function<bool()>;

  ReadCallback read;
  WriteCallback write;
  SeekCallback seek;
  TellCallback tell;
  EofCallback eof;
};

}  // namespace velk
