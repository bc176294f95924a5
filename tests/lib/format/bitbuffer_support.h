// Helpers for the bit buffer tests: feeding bytes through a read source and capturing dumps.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/bitbuffer.h"

namespace velk::test {

// Hands out `data` in pieces whose sizes cycle through `chunks` (never more than the room),
// then reports the end by returning false.
struct ChunkedSource {
  std::vector<std::uint8_t> data;
  std::vector<std::size_t> chunks = {65536};
  std::size_t position = 0;
  std::size_t calls = 0;

  bool operator()(std::span<std::uint8_t> room, std::size_t& stored) {
    const std::size_t chunk = chunks[calls++ % chunks.size()];
    if (position == data.size()) return false;
    stored = std::min({chunk, room.size(), data.size() - position});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), stored, room.begin());
    position += stored;
    return true;
  }
};

// Installs a source over a copy of the bytes; the source lives inside the buffer.
inline void feed(BitBuffer& reader, std::span<const std::uint8_t> bytes, std::vector<std::size_t> chunks = {65536}) {
  auto source = std::make_shared<ChunkedSource>();
  source->data.assign(bytes.begin(), bytes.end());
  source->chunks = std::move(chunks);
  reader.set_read_source(
      [source](std::span<std::uint8_t> room, std::size_t& stored) { return (*source)(room, stored); });
}

inline std::vector<std::uint8_t> bytes_of(const BitBuffer& buffer) {
  const auto view = buffer.written_bytes();
  return {view.begin(), view.end()};
}

inline std::string dump_text(const BitBuffer* buffer) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  bitbuffer_dump(buffer, out);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

// The bits written so far, as '0' and '1', read back from a copy of the written bytes and the
// partial byte shown by the dump.
inline std::string written_bits(const BitBuffer& buffer) {
  std::string bits;
  const std::string dump = dump_text(&buffer);
  std::size_t line = dump.find('\n') + 1;
  while (line < dump.size()) {
    const std::size_t end = dump.find('\n', line);
    bits += dump.substr(line + 10, end - line - 10);  // after "%08X: "
    line = end + 1;
  }
  return bits;
}

}  // namespace velk::test
