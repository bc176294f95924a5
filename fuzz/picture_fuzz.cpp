// Arbitrary bytes as an image and as the contents of a PICTURE block. The image probe reads
// only within the bytes and gives facts that hold together; the metadata chain and the stream
// decoder read the block with every length bounded, agree on what it holds, and the chain
// writes back exactly the bytes it read.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "common/picture_probe.h"
#include "velk/memory_decoder.h"
#include "velk/metadata.h"
#include "velk/metadata_chain.h"

namespace {

using namespace velk;
using Bytes = std::vector<std::uint8_t>;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_probe(std::span<const std::uint8_t> bytes) {
  const std::optional<program::ImageFacts> facts = program::probe_image(bytes);
  if (!facts) return;
  require(facts->mime_type == "image/png" || facts->mime_type == "image/jpeg" || facts->mime_type == "image/gif");
  require(facts->width > 0 && facts->depth > 0);
  Picture picture{
      PictureType::FRONT_COVER, facts->mime_type, "", facts->width, facts->height, facts->depth, facts->colors, {}};
  require(legal_picture(picture));
}

// The bytes as a stream: marker, STREAMINFO, the PICTURE block, no audio.
Bytes stream_of(std::span<const std::uint8_t> contents) {
  Bytes stream = {'v', 'E', 'l', 'K', 0x00, 0, 0, 34};
  const Bytes info = {0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0x0A, 0xC4, 0x40, 0xF0, 0, 0, 0, 0};
  stream.insert(stream.end(), info.begin(), info.end());
  stream.resize(stream.size() + 16);  // the signature
  const std::size_t length = contents.size();
  stream.insert(stream.end(), {0x86, static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length)});
  stream.insert(stream.end(), contents.begin(), contents.end());
  return stream;
}

void check_block(std::span<const std::uint8_t> contents) {
  const Bytes stream = stream_of(contents);
  std::size_t position = 0;
  Bytes written = stream;
  MetadataIoCallbacks io;
  io.read = [&](std::span<std::uint8_t> buffer) -> std::int64_t {
    const std::size_t count = std::min(buffer.size(), stream.size() - std::min(position, stream.size()));
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    position += count;
    return static_cast<std::int64_t>(count);
  };
  io.seek = [&](std::int64_t offset, int origin) {
    const std::int64_t base = origin == SEEK_SET   ? 0
                              : origin == SEEK_CUR ? static_cast<std::int64_t>(position)
                                                   : static_cast<std::int64_t>(stream.size());
    if (base + offset < 0) return false;
    position = static_cast<std::size_t>(base + offset);
    return true;
  };
  io.tell = [&] { return static_cast<std::int64_t>(position); };
  io.eof = [&] { return position >= stream.size(); };
  io.write = [&](std::span<const std::uint8_t> data) {
    if (position + data.size() > written.size()) return false;
    std::copy(data.begin(), data.end(), written.begin() + static_cast<std::ptrdiff_t>(position));
    position += data.size();
    return true;
  };
  MetadataChain chain;
  const bool read = chain.read_via_callbacks(io);
  const DecodedStream decoded = decode_from_memory(stream);
  if (!read) return;
  MetadataIterator it;
  it.init(chain);
  require(it.next() && it.get_block_type() == MetadataType::PICTURE);
  const Picture& picture = std::get<Picture>(it.get_block()->data);
  require(picture_length(picture) == contents.size());
  // The decoder, which passes bytes left over, found the same picture.
  require(!decoded.blocks.empty() && std::get<Picture>(decoded.blocks[0].data) == picture);
  // Everything after the marker is metadata here, and must come back as it was.
  std::fill(written.begin() + 4, written.end(), std::uint8_t{0});
  require(!chain.needs_full_rewrite(false) && chain.write_via_callbacks(false, io));
  require(written == stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_probe(bytes);
  if (size <= kMaxMetadataLength) check_block(bytes);
  return 0;
}
