// Encodes raw signed little-endian PCM into a velk file at one of the program's compression
// levels: `encode_file IN.raw OUT.velk CHANNELS BITS RATE [LEVEL [EXTRA]]` codes what
// `velk --no-seektable -P 0 -LEVEL -x EXTRA` codes from the same raw input (level 5 and no
// extra effort when not given).
// c++ -std=c++20 encode_file.cpp $(pkg-config --cflags --libs velk)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "velk/encoder_presets.h"
#include "velk/file_encoder.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A whole number of at most `max`, or nothing.
std::optional<unsigned> number(const char* text, unsigned max) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value > max) return std::nullopt;
  return static_cast<unsigned>(value);
}

int fail(const char* name, const char* what, const char* reason = "") {
  return std::fprintf(stderr, "%s: %s%s%s\n", name, what, *reason != '\0' ? ": " : "", reason), 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 8)
    return std::fprintf(stderr, "usage: encode_file IN.raw OUT.velk CHANNELS BITS RATE [LEVEL [EXTRA]]\n"), 2;
  const std::optional<unsigned> channels = number(argv[3], 8), bits = number(argv[4], 32),
                                rate = number(argv[5], 1u << 20);
  const std::optional<unsigned> level = argc > 6 ? number(argv[6], 100) : velk::kDefaultEncoderPreset;
  const std::optional<unsigned> extra = argc > 7 ? number(argv[7], 100) : 0u;
  if (!channels || !bits || !rate || !level || !extra) return fail(argv[0], "a number is out of range");

  // The level's coding settings, given the input's format.
  std::optional<velk::EncoderSettings> settings = velk::encoder_preset(*level, *extra);
  if (!settings) return fail(argv[0], "no such level or extra effort");
  velk::set_input_format(*settings, *channels, *bits, *rate);

  const std::unique_ptr<std::FILE, FileCloser> input(std::fopen(argv[1], "rb"));
  if (!input) return std::perror(argv[1]), 1;
  velk::FileEncoder encoder;
  if (!encoder.set_settings(*settings) || !encoder.set_filename(argv[2]))
    return fail(argv[2], "the settings were refused");
  // init() checks the settings against each other and creates the file.
  // A file that cannot be created has the system's reason too ("Permission denied").
  if (encoder.init() != velk::FileEncoderState::OK)
    return fail(argv[2], encoder.get_state_string(), encoder.get_system_error_string());

  // Whole samples of every channel, 4096 at a time, widened to 32 bits with their sign.
  const unsigned bytes = (*bits + 7) / 8;
  const std::size_t frame_bytes = std::size_t{bytes} * *channels;
  std::vector<unsigned char> raw(4096 * frame_bytes);
  std::vector<std::int32_t> samples(4096 * std::size_t{*channels});
  const std::uint32_t sign = std::uint32_t{1} << (8 * bytes - 1);
  std::size_t got = 0;
  while ((got = std::fread(raw.data(), frame_bytes, 4096, input.get())) > 0) {
    for (std::size_t i = 0; i < got * *channels; ++i) {
      std::uint32_t value = 0;
      for (unsigned b = 0; b < bytes; ++b) value |= std::uint32_t{raw[i * bytes + b]} << (8 * b);
      samples[i] = static_cast<std::int32_t>((value ^ sign) - sign);
    }
    if (!encoder.encode_interleaved(samples, static_cast<std::uint32_t>(got)))
      return fail(argv[2], encoder.get_state_string(), encoder.get_system_error_string());
  }
  if (std::ferror(input.get())) return std::perror(argv[1]), 1;
  // The last frame, the header's totals and MD5, and the close: any of them can fail.
  if (!encoder.finish()) return fail(argv[2], encoder.get_finish_state_string(), encoder.get_system_error_string());
  return 0;
}
