// Helpers of the metadata chain and simple iterator tests: streams built byte by byte (apart
// from the library's writer), a stream in memory behind the chain's callbacks, an independent
// walk to where the audio begins, scratch folders, and real files made by the velk program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velk/metadata.h"
#include "velk/metadata_chain.h"

namespace velk::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes big_endian(std::uint64_t value, unsigned count) {
  Bytes bytes;
  for (unsigned i = count; i-- > 0;) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

inline Bytes little_endian_32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A block header and contents; `length` overrides the contents' own length.
inline Bytes block_bytes(bool is_last, unsigned type, const Bytes& contents,
                         std::optional<std::uint32_t> length = std::nullopt) {
  const std::uint32_t field = length.value_or(static_cast<std::uint32_t>(contents.size()));
  return Bytes{static_cast<std::uint8_t>((is_last ? 0x80u : 0u) | type)} + big_endian(field, 3) + contents;
}

// STREAMINFO of 44100 Hz stereo 16-bit audio, block size 4096, 123456 samples.
inline Bytes stream_info_contents() {
  return big_endian(4096, 2) + big_endian(4096, 2) + big_endian(14, 3) + big_endian(9000, 3) +
         big_endian(std::uint64_t{44100} << 44 | std::uint64_t{1} << 41 | std::uint64_t{15} << 36 | 123456, 8) +
         Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}

inline Bytes vorbis_comment_contents(std::string_view vendor, const std::vector<std::string>& comments) {
  Bytes bytes = little_endian_32(static_cast<std::uint32_t>(vendor.size())) + text_bytes(vendor) +
                little_endian_32(static_cast<std::uint32_t>(comments.size()));
  for (const std::string& comment : comments) {
    bytes = bytes + little_endian_32(static_cast<std::uint32_t>(comment.size())) + text_bytes(comment);
  }
  return bytes;
}

inline Bytes seek_point_bytes(std::uint64_t sample, std::uint64_t offset, std::uint32_t frame_samples) {
  return big_endian(sample, 8) + big_endian(offset, 8) + big_endian(frame_samples, 2);
}

// Bytes that stand for frames: never read by the metadata code, so anything will do.
inline Bytes audio_bytes(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(0xFF - (i * 7) % 251);
  return bytes;
}

inline Bytes stream_of(const std::vector<Bytes>& blocks, const Bytes& audio) {
  Bytes bytes = text_bytes("vElK");
  for (const Bytes& block : blocks) bytes = bytes + block;
  return bytes + audio;
}

// STREAMINFO, VORBIS_COMMENT (two comments) and PADDING of padding_length bytes, last.
inline Bytes tagged_stream(std::uint32_t padding_length, const Bytes& audio) {
  return stream_of({block_bytes(false, 0, stream_info_contents()),
                    block_bytes(false, 4, vorbis_comment_contents("vendor", {"ARTIST=a", "TITLE=t"})),
                    block_bytes(true, 1, Bytes(padding_length))},
                   audio);
}

// Where the audio begins, by walking an ID3v2 tag, the marker and the block headers; 0 if
// the walk fails.
inline std::size_t audio_offset(const Bytes& bytes) {
  std::size_t at = 0;
  if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | (bytes[i] & 0x7F);
    at = 10 + size;
  }
  if (bytes.size() < at + 4 || !std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), "vElK")) {
    return 0;
  }
  at += 4;
  for (bool last = false; !last;) {
    if (bytes.size() < at + 4) return 0;
    last = (bytes[at] & 0x80) != 0;
    at += 4 + (std::size_t{bytes[at + 1]} << 16 | std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
  }
  return at <= bytes.size() ? at : 0;
}

inline Bytes audio_part(const Bytes& bytes) {
  const std::size_t at = audio_offset(bytes);
  return at == 0 ? Bytes{} : Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
}

// A stream in memory behind the chain's callbacks, with faults to order.
class MemoryFile {
 public:
  explicit MemoryFile(Bytes bytes = {}) : bytes_(std::move(bytes)) {}

  Bytes& bytes() { return bytes_; }
  // Reads or writes fail once this many bytes went through.
  void fail_reads_after(std::size_t count) { read_limit_ = count; }
  void fail_writes_after(std::size_t count) { write_limit_ = count; }

  MetadataIoCallbacks callbacks() {
    MetadataIoCallbacks callbacks;
    callbacks.read = [this](std::span<std::uint8_t> buffer) -> std::int64_t {
      if (position_ >= bytes_.size()) {
        at_end_ = true;
        return 0;
      }
      std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
      if (read_limit_) {
        if (read_ >= *read_limit_) return -1;
        count = std::min(count, *read_limit_ - read_);
      }
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
      position_ += count;
      read_ += count;
      return static_cast<std::int64_t>(count);
    };
    callbacks.write = [this](std::span<const std::uint8_t> data) {
      if (write_limit_ && written_ + data.size() > *write_limit_) return false;
      if (position_ + data.size() > bytes_.size()) bytes_.resize(position_ + data.size());
      std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
      position_ += data.size();
      written_ += data.size();
      return true;
    };
    callbacks.seek = [this](std::int64_t offset, int origin) {
      const std::int64_t base = origin == SEEK_SET   ? 0
                                : origin == SEEK_CUR ? static_cast<std::int64_t>(position_)
                                                     : static_cast<std::int64_t>(bytes_.size());
      if (base + offset < 0) return false;
      position_ = static_cast<std::size_t>(base + offset);
      at_end_ = false;
      return true;
    };
    callbacks.tell = [this] { return static_cast<std::int64_t>(position_); };
    callbacks.eof = [this] { return at_end_; };
    return callbacks;
  }

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
  bool at_end_ = false;
  std::optional<std::size_t> read_limit_, write_limit_;
  std::size_t read_ = 0, written_ = 0;
};

// A write callback that appends to a buffer.
inline MetadataIoCallbacks::WriteCallback appender(Bytes& out) {
  return [&out](std::span<const std::uint8_t> data) {
    out.insert(out.end(), data.begin(), data.end());
    return true;
  };
}

struct BlockShape {
  MetadataType type;
  std::uint32_t length;
  bool is_last;
  bool operator==(const BlockShape&) const = default;
};

inline void PrintTo(const BlockShape& shape, std::ostream* out) {
  *out << "{" << static_cast<unsigned>(shape.type) << ", " << shape.length << (shape.is_last ? ", last}" : "}");
}

inline std::vector<BlockShape> shapes_of(MetadataChain& chain) {
  std::vector<BlockShape> shapes;
  MetadataIterator it;
  it.init(chain);
  if (it.get_block() == nullptr) return shapes;
  do {
    const StreamMetadata& block = *it.get_block();
    shapes.push_back({block.type, block.length, block.is_last});
  } while (it.next());
  return shapes;
}

inline std::vector<std::unique_ptr<StreamMetadata>> clones_of(MetadataChain& chain) {
  std::vector<std::unique_ptr<StreamMetadata>> blocks;
  MetadataIterator it;
  it.init(chain);
  if (it.get_block() == nullptr) return blocks;
  do blocks.push_back(block_clone(*it.get_block()));
  while (it.next());
  return blocks;
}

inline bool same_blocks(const std::vector<std::unique_ptr<StreamMetadata>>& a,
                        const std::vector<std::unique_ptr<StreamMetadata>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i] || !b[i] || !block_equal(*a[i], *b[i])) return false;
  }
  return true;
}

// ---- files ----

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("velk_" + name + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names the folder holds, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Runs a shell command with its output discarded; its exit status, or -1.
inline int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string binary(const std::string& name) { return std::string(VELK_BINARY_DIR) + "/" + name; }

// Encodes `samples` samples of generated stereo music into `name` with the velk program and
// the given options; false if either program fails.
inline bool make_velk_file(const ScratchFolder& folder, const std::string& name, const std::string& options,
                           unsigned samples = 30000) {
  const std::string wave = folder / (name + ".wav");
  return run(binary("make_test_wav") + " --samples " + std::to_string(samples) + " '" + wave + "'") == 0 &&
         run(binary("velk") + " -s -f " + options + " -o '" + (folder / name) + "' '" + wave + "'") == 0;
}

// True if `velk -t` decodes the file and finds its MD5 signature matching.
inline bool velk_test_passes(const std::string& file) { return run(binary("velk") + " -s -t '" + file + "'") == 0; }

}  // namespace velk::testing
