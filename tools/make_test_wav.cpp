// make_test_wav: writes a RIFF WAVE file of synthetic audio, the same bytes for the same
// options on every build; or the same audio as RF64, AIFF or AIFF-C, with an extensible
// header, fewer valid bits and extra chunks. The signals are those of
// tests/support/test_signal.h, the containers those of tests/support/test_containers.h.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_containers.h"
#include "support/test_signal.h"
#include "support/test_wave.h"

namespace {

// Generates a signal piece by piece and writes it straight to the output, so memory use does not
// grow with the length. parse() fills Options and refuses bad values, length_in_samples() turns
// the wanted length into a sample count, and main() checks that count against WAVE's 32-bit sizes
// before it opens the output. write_file() then writes head, samples and tail in that order,
// through test_wave.h for a plain WAVE file and through the container functions for the other
// layouts. The exit status is 0 on success, 1 for a failed write or open and 2 for a usage error.
constexpr const char* kUsage =
    "usage: make_test_wav [options] OUT.wav\n"
    "  --rate N        sample rate in Hz (default 44100)\n"
    "  --bits N        bits per sample: 8, 16 or 24 (default 16)\n"
    "  --channels N    1 to 8 (default 2)\n"
    "  --seconds X     length in seconds, decimals allowed (default 10)\n"
    "  --samples N     length in samples per channel, instead of --seconds\n"
    "  --seed N        0 to 2^64-1 (default 1)\n"
    "  --signal NAME   silence, dc, square, noise, sine or music (default music)\n"
    "  --container K   wave, rf64, aiff, aifc (AIFF-C NONE) or sowt (AIFF-C sowt)\n"
    "  --extensible    WAVE or RF64 with the extensible \"fmt \" chunk\n"
    "  --mask N        its channel mask (default 0)\n"
    "  --valid-bits N  fewer valid bits than --bits, left-justified (default all)\n"
    "  --chunk-before N, --chunk-after N\n"
    "                  an extra chunk of N bytes before the format chunk, after the data\n"
    "OUT.wav may be - for standard output.\n";

// samples and microseconds are both optional so that parse() can tell when both were given, and
// length_in_samples() when neither was.
struct Options {
  velk::test::WaveFormat format;
  velk::test::ContainerLayout layout;
  std::optional<std::uint64_t> samples;
  std::optional<std::uint64_t> microseconds;
  std::uint64_t seed = 1;
  velk::test::SignalKind signal = velk::test::SignalKind::music;
  std::string output;
};

// Returns exit status 2, for parse() and main() to hand on directly.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "make_test_wav: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Reads the full 64-bit range, which --seed needs. Empty text, signs and spaces are refused.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(digit - '0');
    // Tests before multiplying, as unsigned overflow would wrap silently. With value at
    // 1844674407370955161, a next digit of 5 just reaches the maximum and passes, while a 6 is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

// "12", "2.5", ".25": seconds to at most six decimals, as whole microseconds.
std::optional<std::uint64_t> parse_microseconds(std::string_view text) {
  const std::size_t point = text.find('.');
  // Without a point, find() gives npos and substr() takes the whole text.
  const std::string_view whole = text.substr(0, point);
  std::string fraction(point == std::string_view::npos ? std::string_view{} : text.substr(point + 1));
  // A lone "." has no digits on either side and is refused, while "5." and ".25" pass.
  if ((whole.empty() && fraction.empty()) || fraction.size() > 6) return std::nullopt;
  // Padding on the right gives the digits their place value: the "5" of "2.5" becomes "500000",
  // for 2500000 microseconds in all. An empty fraction becomes six zeros, which parse_count()
  // accepts.
  fraction.resize(6, '0');
  const auto seconds = whole.empty() ? std::optional<std::uint64_t>(0) : parse_count(whole);
  const auto micro = parse_count(fraction);
  // The 1 taken off the limit leaves room for the microseconds added in the next line.
  if (!seconds || !micro || *seconds > std::numeric_limits<std::uint64_t>::max() / 1000000 - 1) return std::nullopt;
  return *seconds * 1000000 + *micro;
}

// Parses the command line; returns an exit status when the program should stop.
std::optional<int> parse(int argc, char** argv, Options& options) {
  for (int k = 1; k < argc; ++k) {
    std::string_view argument = argv[k];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Whatever does not begin with two dashes is the output name, including "-" for standard
    // output.
    if (argument.size() < 2 || argument.substr(0, 2) != "--" || argument == "-") {
      if (!options.output.empty()) return usage_error("more than one output file given");
      options.output = std::string(argument);
      continue;
    }
    if (argument == "--extensible") {  // the one option without a value
      options.layout.extensible = true;
      continue;
    }
    std::string_view name = argument, value;
    // Takes both "--rate=48000" and "--rate 48000"; in the second form k moves past the value so
    // that it isn't read as the output name.
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    } else {
      if (k + 1 >= argc) return usage_error("option " + std::string(name) + " needs a value");
      value = argv[++k];
    }
    const std::string shown = std::string(name) + " " + std::string(value);
    if (name == "--container") {
      // The index of a name is cast to ContainerKind, so this list must keep the order of the
      // enumerators.
      const std::string_view kinds[] = {"wave", "rf64", "aiff", "aifc", "sowt"};
      bool known = false;
      for (unsigned kind = 0; kind < 5; ++kind) {
        if (value == kinds[kind]) {
          options.layout.kind = static_cast<velk::test::ContainerKind>(kind);
          known = true;
        }
      }
      if (!known) return usage_error("unknown container in " + shown);
    } else if (name == "--signal") {
      const auto kind = velk::test::signal_kind_from_name(value);
      if (!kind) return usage_error("unknown signal in " + shown);
      options.signal = *kind;
    } else if (name == "--seconds") {
      options.microseconds = parse_microseconds(value);
      if (!options.microseconds) return usage_error("bad length in " + shown);
    } else {
      // The options from here on take whole numbers, parsed once as 64 bits. Each range check
      // comes before the cast to a narrower type, so no value is cut off.
      const auto number = parse_count(value);
      if (!number) return usage_error("bad number in " + shown);
      if (name == "--rate") {
        // Refusing 0 also keeps length_in_samples() from dividing by zero.
        if (*number < 1 || *number > std::numeric_limits<std::uint32_t>::max()) {
          return usage_error("sample rate out of range in " + shown);
        }
        options.format.sample_rate = static_cast<unsigned>(*number);
      } else if (name == "--bits") {
        if (*number != 8 && *number != 16 && *number != 24) return usage_error("bits must be 8, 16 or 24 in " + shown);
        options.format.bits_per_sample = static_cast<unsigned>(*number);
      } else if (name == "--channels") {
        if (*number < 1 || *number > 8) return usage_error("channels must be 1 to 8 in " + shown);
        options.format.channels = static_cast<unsigned>(*number);
      } else if (name == "--mask") {
        if (*number > std::numeric_limits<std::uint32_t>::max()) return usage_error("mask too large in " + shown);
        options.layout.channel_mask = static_cast<std::uint32_t>(*number);
      } else if (name == "--valid-bits") {
        if (*number < 4 || *number > 24) return usage_error("valid bits must be 4 to 24 in " + shown);
        options.layout.valid_bits = static_cast<unsigned>(*number);
      } else if (name == "--chunk-before" || name == "--chunk-after") {
        if (*number > 1000000) return usage_error("chunk too large in " + shown);
        (name == "--chunk-before" ? options.layout.chunk_before : options.layout.chunk_after) =
            static_cast<std::uint32_t>(*number);
      } else if (name == "--samples") {
        // Not limited here, since the longest length depends on the format; main() checks it with
        // wave_data_size().
        options.samples = *number;
      } else if (name == "--seed") {
        options.seed = *number;
      } else {
        return usage_error("unknown option " + std::string(name));
      }
    }
  }
  // These checks wait for the end of the loop because they compare options that may come in any
  // order.
  if (options.output.empty()) return usage_error("no output file given");
  if (options.samples && options.microseconds) return usage_error("give --seconds or --samples, not both");
  // A valid_bits of 0 means that none was asked for, and it passes.
  if (options.layout.valid_bits > options.format.bits_per_sample) return usage_error("more valid bits than bits");
  if (options.layout.is_aiff() && options.format.bits_per_sample == 32) return usage_error("AIFF takes 8 to 24 bits");
  return std::nullopt;
}

// An explicit sample count wins; otherwise the length comes from the time, 10 seconds by default,
// which is 441000 samples at 44100 Hz.
std::uint64_t length_in_samples(const Options& options) {
  if (options.samples) return *options.samples;
  const std::uint64_t micro = options.microseconds.value_or(10000000);
  const std::uint64_t rate = options.format.sample_rate;
  // Too long to multiply is too long for a WAVE file too.
  if (micro > std::numeric_limits<std::uint64_t>::max() / rate) return std::numeric_limits<std::uint64_t>::max();
  // Multiplying first keeps the precision, and the division rounds down: 30 microseconds at 44100
  // Hz are 1.323 samples, so 1. The maximum returned above for a huge length is refused by
  // wave_data_size().
  return micro * rate / 1000000;
}

// No bytes to write counts as success, without handing fwrite() the data pointer of an empty
// vector, which may be null.
bool write_all(std::FILE* file, const std::vector<std::uint8_t>& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Tells whether the simple 44-byte header will do. The channel mask is not looked at, as it
// belongs to the extensible header, so a mask alone leaves the file plain.
bool plain_wave(const velk::test::ContainerLayout& layout) {
  return layout.kind == velk::test::ContainerKind::wave && !layout.extensible && layout.valid_bits == 0 &&
         layout.chunk_before == 0 && layout.chunk_after == 0;
}

// The head states the sizes, so the sample count must be final before the first byte is written.
// data_size matters only for a plain file.
bool write_file(std::FILE* file, const Options& options, std::uint64_t samples, std::uint32_t data_size) {
  const bool plain = plain_wave(options.layout);
  const auto head = plain ? velk::test::wave_header(options.format, data_size)
                          : velk::test::container_head(options.format, options.layout, samples);
  if (!write_all(file, head)) return false;
  const velk::test::SignalFormat signal_format{
      options.format.sample_rate, velk::test::valid_bits_of(options.format, options.layout), options.format.channels};
  // One generator serves the whole file, so the signal carries on from piece to piece.
  velk::test::SignalGenerator generator(options.signal, signal_format, options.seed);
  constexpr std::size_t kPiece = 4096;
  std::vector<std::vector<std::int32_t>> channels(options.format.channels, std::vector<std::int32_t>(kPiece));
  std::vector<std::int32_t*> pointers;
  for (auto& channel : channels) pointers.push_back(channel.data());
  // The appending functions want pointers to const samples. Both lists stay valid because the
  // channel buffers are never resized.
  const std::vector<const std::int32_t*> const_pointers(pointers.begin(), pointers.end());
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t done = 0; done < samples;) {
    // The last piece may be shorter: 10000 samples go out as 4096, 4096 and 1808.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, samples - done));
    generator.generate(pointers, count);
    // clear() keeps the capacity, so later pieces reuse the same memory.
    bytes.clear();
    if (plain) {
      velk::test::append_wave_samples(bytes, const_pointers, count, options.format.bits_per_sample);
    } else {
      velk::test::append_container_samples(bytes, const_pointers, count, options.format, options.layout);
    }
    if (!write_all(file, bytes)) return false;
    done += count;
  }
  if (!plain) return write_all(file, velk::test::container_tail(options.format, options.layout, samples));
  // The pad byte is counted in the RIFF size but not in the data size: 11025 samples of 8-bit mono
  // give a data size of 11025 and a RIFF size of 36 + 11025 + 1 = 11062.
  if (data_size & 1) return std::fputc(0, file) != EOF;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parse(argc, argv, options)) return *status;
  const std::uint64_t samples = length_in_samples(options);
  // wave_data_size() would refuse this too, but testing the byte rate first gives it a message of
  // its own, apart from "too long".
  if (std::uint64_t{options.format.sample_rate} * velk::test::wave_block_align(options.format) >
      std::numeric_limits<std::uint32_t>::max()) {
    return usage_error("sample rate too high for a WAVE file of this width and channel count");
  }
  // The limit holds for every container, RF64 and AIFF included.
  const auto data_size = velk::test::wave_data_size(options.format, samples);
  if (!data_size) return usage_error("too long for a WAVE file");

  const bool to_stdout = options.output == "-";
  // Opening with "wb" empties an existing file, which is why the checks on the options come first.
  std::FILE* file = to_stdout ? stdout : std::fopen(options.output.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_test_wav: cannot open %s: %s\n", options.output.c_str(), std::strerror(errno));
    return 1;
  }
  bool ok = write_file(file, options, samples, *data_size);
  // The flush or close comes first in the expression so that it runs even when write_file()
  // failed, and an error that shows only there still counts.
  ok = (to_stdout ? std::fflush(file) == 0 : std::fclose(file) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "make_test_wav: cannot write %s\n", options.output.c_str());
    // A partial file is removed, so that no test picks it up as valid input.
    if (!to_stdout) std::remove(options.output.c_str());
    return 1;
  }
  return 0;
}
