// Arbitrary bytes as a WAVE file and as an AIFF file (RF64 and AIFF-C by their first bytes, as
// the driver tells them): the readers must fail cleanly or hand over a sound-data section,
// never read out of bounds, allocate from a header number or hang. The handler unpacks a
// bounded part of the data, padding bits dropped, as the encode driver would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "encode/aiff_reader.h"
#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/pcm_unpack.h"
#include "encode/wave_reader.h"

namespace {

using namespace velk::encode;

constexpr std::size_t kChunkSamples = 2048;
constexpr std::uint64_t kMaxBytesUnpacked = 64 * 1024;

bool unpack_some(ByteSource& source, const PcmFormat& format, std::optional<std::uint64_t> data_bytes) {
  static std::vector<std::uint8_t> bytes(kChunkSamples * kMaxInputChannels * kMaxInputBytesPerSample);
  static std::vector<std::vector<std::int32_t>> channels(kMaxInputChannels, std::vector<std::int32_t>(kChunkSamples));
  std::int32_t* pointers[kMaxInputChannels];
  for (unsigned c = 0; c < kMaxInputChannels; ++c) pointers[c] = channels[c].data();

  const std::size_t frame = format.bytes_per_interleaved_sample();
  if (frame == 0 || format.channels > kMaxInputChannels) __builtin_trap();  // the readers checked the format
  std::uint64_t left = std::min(data_bytes.value_or(0), kMaxBytesUnpacked);
  while (left >= frame) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkSamples * frame)) / frame * frame;
    const std::size_t got = source.read(std::span(bytes).first(want));
    if (!unpack_samples(std::span(bytes).first(got), got / frame, format, pointers)) __builtin_trap();
    // Padding bits in use are the input's fault, never a crash.
    if (format.padding_bits >= format.bits_per_sample) __builtin_trap();
    (void)drop_padding_bits(pointers, format.channels, got / frame, format.padding_bits);
    left -= got;
    if (got < want) break;
  }
  return true;
}

void run(const std::uint8_t* data, std::size_t size, bool as_wave) {
  // fmemopen refuses no size on this platform, but give it a valid buffer all the same.
  std::uint8_t empty = 0;
  std::FILE* file = fmemopen(size > 0 ? const_cast<std::uint8_t*>(data) : &empty, size, "rb");
  if (file == nullptr) return;
  // The command line has read up to 12 bytes to recognise the container.
  std::uint8_t preamble[12];
  if (std::fread(preamble, 1, sizeof preamble, file) == sizeof preamble) {
    ByteSource source(file);
    InputReport report("fuzz/input", [](int, std::string_view) {});
    int calls = 0;
    const DataSectionHandler handler = [&calls](ByteSource& s, const PcmFormat& f, std::optional<std::uint64_t> n,
                                                unsigned) {
      ++calls;
      return unpack_some(s, f, n);
    };
    PcmInputOptions options;
    options.sector_align = size > 12 && (data[size - 1] & 1);
    options.channel_map_none = size > 12 && (data[size - 1] & 2);
    // The variants the driver tells from the first 12 bytes.
    options.rf64 = std::memcmp(preamble, "RF64", 4) == 0 || std::memcmp(preamble, "BW64", 4) == 0;
    options.aifc = std::memcmp(preamble + 8, "AIFC", 4) == 0;
    const bool ok = as_wave ? read_wave(source, options, report, handler) : read_aiff(source, options, report, handler);
    if (calls > 1 || (ok && calls != 1)) __builtin_trap();  // one sound section, and success only with one
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run(data, size, true);
  run(data, size, false);
  return 0;
}
