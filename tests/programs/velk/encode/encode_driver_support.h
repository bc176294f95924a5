// Shared pieces of the encode driver tests: a scratch folder, the command line's default
// encoding options, one call of a driver entry point with its standard output and error
// captured, and a decode of the result.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/options.h"
#include "encode/encode_driver.h"
#include "velk/metadata.h"
#include "velk/memory_decoder.h"
#include "velk/stream_decoder.h"

namespace velk::encode::test {

using ByteVector = std::vector<std::uint8_t>;
using Channels = std::vector<std::vector<std::int32_t>>;

// Owns a unique temporary folder and removes it with its contents on destruction, so files need no
// cleanup of their own, even when an ASSERT ends a test early.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-encode-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern holds the real name once it
    // succeeds. On failure path_ stays empty.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the original still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Replaces an existing file of that name, so loops can reuse one name. The stream is closed when
  // the function returns, before the caller can open the path.
  std::string write(const std::string& name, const ByteVector& bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file(name);
  }

 private:
  std::filesystem::path path_;
};

inline ByteVector read_file(const std::string& path) {
  // Stream buffer iterators take the bytes as they are, without skipping whitespace. A file that
  // cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The options the command line builds with no encoding options given.
struct DriverSetup {
  // `options` keeps plain pointers to this reservoir and to the block in `tags`. The setup must
  // therefore outlive its runs and not be moved. Using one setup for several runs carries the
  // reservoir from file to file.
  program::SectorReservoir reservoir;
  std::unique_ptr<StreamMetadata> tags = block_new(MetadataType::VORBIS_COMMENT);
  program::EncodeOptions options;

  DriverSetup() {
    options.until_spec.relative = true;
    options.encoder.mid_side = true;
    options.encoder.min_partition_order = 3;
    options.encoder.max_partition_order = 3;
    options.encoder.max_lpc_order = 8;
    options.encoder.blocksize = 4608;
    options.padding = 4096;
    // Unset differs from 0: unset stands for "no option given" and leaves the choice of seek
    // points to the driver, while 0 asks for no table.
    options.seekpoint_spec_count = std::nullopt;
    options.sector_reservoir = &reservoir;
    options.tag_block = tags.get();
    // A single run is both first and last. The sector alignment tests change these, since the last
    // file is padded and earlier ones carry their remainder.
    options.first_file = options.last_file = true;
  }
  // Describes headerless input; `bits` and `channels` together fix the bytes per sample, 4 for
  // 16-bit stereo.
  void raw_format(unsigned channels, unsigned bits, unsigned rate, bool big_endian, bool unsigned_samples) {
    options.channels = channels;
    options.bps = bits;
    options.sample_rate = rate;
    options.big_endian = big_endian;
    options.unsigned_samples = unsigned_samples;
  }
};

enum class Entry { wave, aiff, raw, velk };

struct DriverRun {
  // Stays -1 if the input cannot be opened, which differs from the 0 and 1 the tests expect of the
  // driver.
  int result = -1;
  ByteVector stdout_bytes;
  std::string messages;  // standard error
};

// Sends standard output to a file while alive.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) {
    // Text still buffered has to leave before the descriptor changes, or it would end up in the
    // captured file.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(target, STDOUT_FILENO);
    // STDOUT_FILENO now refers to the same open file, so this extra descriptor is no longer
    // needed.
    close(target);
  }
  ~StdoutToFile() {
    // The order matters: bytes still buffered must reach the file before the old descriptor
    // returns. A failed write, as to /dev/full, leaves the error flag set on stdout, so it is
    // cleared for later tests.
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;

 private:
  int saved_ = -1;
};

// Opens `input_path` as the command line does (size, then up to 12 bytes read ahead) and calls
// the entry point. Output "-" is captured from standard output, into `stdout_path` when given.
inline DriverRun run_driver(Entry entry, const std::string& input_path, const std::string& output,
                            const program::EncodeOptions& options, const std::string& stdout_path = "",
                            std::optional<std::int64_t> input_size = std::nullopt) {
  DriverRun run;
  program::OwnedFile input(std::fopen(input_path.c_str(), "rb"));
  EXPECT_TRUE(input);
  if (!input) return run;
  std::uint8_t lookahead[12];
  // The entry point receives these bytes separately, because the file position is already past
  // them. Shorter files give fewer than 12, hence the span of `got` bytes below.
  const std::size_t got = std::fread(lookahead, 1, sizeof lookahead, input.get());
  // Tests pass -1 for an unknown length, or a size smaller than the file to declare just a part of
  // it.
  const std::int64_t size = input_size.value_or(static_cast<std::int64_t>(std::filesystem::file_size(input_path)));
  const std::string captured = stdout_path.empty() ? input_path + ".stdout" : stdout_path;
  const int saved_verbosity = program::verbosity();
  program::set_verbosity(1);
  ::testing::internal::CaptureStderr();
  {
    // The redirect lives in this inner block so that it is flushed and undone before the captured
    // file is read below.
    std::optional<StdoutToFile> redirect;
    if (output == "-") redirect.emplace(captured);
    const std::span<const std::uint8_t> ahead(lookahead, got);
    switch (entry) {
      case Entry::wave:
        run.result = encode_from_wave(std::move(input), size, input_path, output, ahead, options).status;
        break;
      case Entry::aiff:
        run.result = encode_from_aiff(std::move(input), size, input_path, output, ahead, options).status;
        break;
      case Entry::raw:
        run.result = encode_from_raw(std::move(input), size, input_path, output, ahead, options).status;
        break;
      case Entry::velk:
        run.result = encode_from_velk(std::move(input), size, input_path, output, ahead, options).status;
        break;
    }
  }
  run.messages = ::testing::internal::GetCapturedStderr();
  program::set_verbosity(saved_verbosity);
  // A device such as /dev/full is skipped: reading it would yield zeros without end.
  if (output == "-" && std::filesystem::is_regular_file(captured)) run.stdout_bytes = read_file(captured);
  return run;
}

struct Decoded {
  bool ok = false;
  std::optional<StreamInfo> info;
  std::vector<StreamMetadata> blocks;  // every block after STREAMINFO, in order
  Channels samples;
  std::size_t errors = 0;
};

inline Decoded decode_stream(const ByteVector& stream) {
  DecodedStream decoded = decode_from_memory(stream);
  // `ok` needs both a completed decode and an empty error list, so a stream that was decoded with
  // errors does not count as good.
  return {decoded.completed && decoded.errors.empty(), decoded.stream_info, std::move(decoded.blocks),
          std::move(decoded.samples), decoded.errors.size()};
}

inline std::vector<MetadataType> block_types(const Decoded& decoded) {
  std::vector<MetadataType> types;
  for (const auto& block : decoded.blocks) types.push_back(block.type);
  return types;
}

// Samples [from, to) of every channel.
inline Channels slice(const Channels& signal, std::size_t from, std::size_t to) {
  // The caller must keep from <= to <= the channel length; equal bounds give empty channels.
  Channels out;
  for (const auto& channel : signal) {
    out.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(from),
                     channel.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return out;
}

}  // namespace velk::encode::test
