// Whole reads, file callbacks and stream copies.
#include "metadata/stream_io.h"

#include <sys/types.h>

#include <array>
#include <limits>

namespace velk::metadata_detail {

namespace {
constexpr std::size_t kCopyPiece = 8192;
}  // namespace

// An empty buffer is complete without a read. `ended` may come after part of the buffer was
// filled, and the number of those bytes is not reported.
ReadResult read_fully(const MetadataIoCallbacks::ReadCallback& read, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::int64_t got = read(buffer.subspan(done));
    // A callback claiming more than it was offered is a failure; otherwise `done` would pass the
    // end of the buffer.
    if (got < 0 || static_cast<std::uint64_t>(got) > buffer.size() - done) return ReadResult::failed;
    if (got == 0) return ReadResult::ended;
    done += static_cast<std::size_t>(got);
  }
  return ReadResult::complete;
}

// The callbacks hold only the pointer, so they must not be used once the file is closed;
// ReplacementFile::commit clears its own after fclose.
MetadataIoCallbacks file_callbacks(std::FILE* file) {
  MetadataIoCallbacks callbacks;
  callbacks.read = [file](std::span<std::uint8_t> buffer) -> std::int64_t {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    // Bytes read before an error are still returned. The error is reported by a call that gets
    // nothing, and 0 without an error means the end.
    if (got == 0 && std::ferror(file)) return -1;
    return static_cast<std::int64_t>(got);
  };
  callbacks.write = [file](std::span<const std::uint8_t> bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  };
  callbacks.seek = [file](std::int64_t offset, int origin) {
    // An offset that off_t cannot hold is refused rather than cut to another position.
    if (offset < std::numeric_limits<off_t>::min() || offset > std::numeric_limits<off_t>::max()) return false;
    return ::fseeko(file, static_cast<off_t>(offset), origin) == 0;
  };
  callbacks.tell = [file]() -> std::int64_t { return static_cast<std::int64_t>(::ftello(file)); };
  callbacks.eof = [file] { return std::feof(file) != 0; };
  return callbacks;
}

IoStatus copy_bytes(const MetadataIoCallbacks::ReadCallback& read, const MetadataIoCallbacks::WriteCallback& write,
                    std::uint64_t count) {
  std::array<std::uint8_t, kCopyPiece> piece;
  while (count > 0) {
    // A count of 20000 goes as 8192, 8192 and 3616 bytes. If a piece cannot be read whole, none of
    // it is written, but earlier pieces already are.
    const std::size_t size = count < piece.size() ? static_cast<std::size_t>(count) : piece.size();
    const std::span<std::uint8_t> bytes(piece.data(), size);
    if (read_fully(read, bytes) != ReadResult::complete) return IoStatus::READ_ERROR;
    if (!write(bytes)) return IoStatus::WRITE_ERROR;
    count -= size;
  }
  return IoStatus::OK;
}

IoStatus copy_to_end(const MetadataIoCallbacks& source, const MetadataIoCallbacks::WriteCallback& write) {
  std::array<std::uint8_t, kCopyPiece> piece;
  for (;;) {
    // Reads directly instead of through read_fully, which could not say how long a short last
    // piece is.
    const std::int64_t got = source.read(piece);
    if (got < 0 || static_cast<std::uint64_t>(got) > piece.size()) return IoStatus::READ_ERROR;
    if (got == 0) return source.eof() ? IoStatus::OK : IoStatus::READ_ERROR;
    if (!write(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(got)))) {
      return IoStatus::WRITE_ERROR;
    }
  }
}

}  // namespace velk::metadata_detail
