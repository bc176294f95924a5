// Decodes a velk file to raw little-endian PCM on standard output and checks its MD5 signature.
// It needs only the decoder-only library: c++ -std=c++20 decode_file.cpp $(pkg-config --cflags --libs velk-decoder)
#include <cstdio>

#include "velk/file_decoder.h"

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: decode_file FILE.velk > FILE.raw\n"), 2;
  velk::FileDecoder decoder;
  const bool configured =
      decoder.set_filename(argv[1]) && decoder.set_md5_check(true) &&
      decoder.set_metadata_callback([](const velk::StreamMetadata&) {}) &&
      decoder.set_error_callback([](velk::StreamDecoderErrorStatus status) {
        std::fprintf(stderr, "damaged data: %s\n", velk::name_of(velk::StreamDecoderErrorStatusString, status));
      }) &&
      decoder.set_write_callback([](const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
        const unsigned bytes = (frame.header.bits_per_sample + 7) / 8;
        for (unsigned i = 0; i < frame.header.blocksize; ++i)
          for (unsigned c = 0; c < frame.header.channels; ++c)
            for (unsigned b = 0; b < bytes; ++b) std::putchar((channels[c][i] >> (8 * b)) & 0xFF);
        return velk::StreamDecoderWriteStatus::CONTINUE;
      });
  // A file that cannot be opened or read also has the system's reason ("No such file or directory").
  if (!configured || decoder.init() != velk::FileDecoderState::OK || !decoder.decode_all())
    return std::fprintf(stderr, "%s: %s %s\n", argv[1], decoder.get_state_string(), decoder.get_system_error_string()),
           1;
  return decoder.finish() ? 0 : (std::fprintf(stderr, "%s: MD5 signature mismatch\n", argv[1]), 1);
}
