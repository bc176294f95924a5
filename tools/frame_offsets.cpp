// frame_offsets: prints, one a line, the byte offset at which each frame of a VELK file starts,
// then the offset where the last frame ends, so that tests can cut or damage a stream exactly
// at its frame boundaries. Fails on a stream that does not decode cleanly.
// Usage: frame_offsets FILE.velk
#include <cinttypes>
#include <cstdio>

#include "velk/file_decoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_offsets FILE.velk\n");
    return 2;
  }
  velk::FileDecoder decoder;
  bool damaged = false;
  // A new object takes every setting; what init() makes of them is checked.
  (void)decoder.set_filename(argv[1]);
  (void)decoder.set_write_callback([](const velk::Frame&, std::span<const std::int32_t* const>) {
    return velk::StreamDecoderWriteStatus::CONTINUE;
  });
  (void)decoder.set_metadata_callback([](const velk::StreamMetadata&) {});
  (void)decoder.set_error_callback([&damaged](velk::StreamDecoderErrorStatus) { damaged = true; });
  if (decoder.init() != velk::FileDecoderState::OK || !decoder.decode_metadata()) {
    std::fprintf(stderr, "frame_offsets: cannot read %s\n", argv[1]);
    return 1;
  }
  std::uint64_t offset = 0;
  if (!decoder.get_stream_position(offset)) return 1;
  std::printf("%" PRIu64 "\n", offset);
  // Each frame decoded moves the position to the end of that frame.
  while (decoder.get_state() != velk::FileDecoderState::END_OF_FILE) {
    std::uint64_t before = offset;
    if (!decoder.decode_next() || damaged || !decoder.get_stream_position(offset)) {
      std::fprintf(stderr, "frame_offsets: %s does not decode cleanly\n", argv[1]);
      return 1;
    }
    if (offset != before) std::printf("%" PRIu64 "\n", offset);
  }
  return decoder.finish() ? 0 : 1;
}
