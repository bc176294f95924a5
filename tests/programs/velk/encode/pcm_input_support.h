// Shared pieces of the PCM reader tests: container bytes built by hand, inputs in memory or
// behind a pipe, a message recorder and a data handler that records what it is given.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/pcm_format.h"
#include "encode/pcm_reader.h"
#include "encode/pcm_unpack.h"

namespace velk::encode::test {

// Little- and big-endian fields appended to a byte vector.
class Bytes {
 public:
  Bytes& tag(const char (&name)[5]) {
    data.insert(data.end(), name, name + 4);
    return *this;
  }
  Bytes& le16(std::uint32_t v) { return put(v, 2, false); }
  Bytes& le32(std::uint32_t v) { return put(v, 4, false); }
  Bytes& be16(std::uint32_t v) { return put(v, 2, true); }
  Bytes& be32(std::uint32_t v) { return put(v, 4, true); }
  Bytes& raw(const std::vector<std::uint8_t>& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& zeros(std::size_t count) {
    data.insert(data.end(), count, 0);
    return *this;
  }
  // An 80-bit extended number of a positive value (exact for values a double holds exactly).
  Bytes& extended(double value) {
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
    be16(static_cast<std::uint32_t>(exponent - 1 + 16383));
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    be32(static_cast<std::uint32_t>(mantissa >> 32));
    return be32(static_cast<std::uint32_t>(mantissa));
  }
  std::vector<std::uint8_t> data;

 private:
  Bytes& put(std::uint32_t v, unsigned bytes, bool big) {
    for (unsigned k = 0; k < bytes; ++k) {
      const unsigned shift = 8 * (big ? bytes - 1 - k : k);
      data.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return *this;
  }
};

// The 12 bytes the command line reads before a reader starts, which the readers never see.
inline std::vector<std::uint8_t> riff_preamble() { return Bytes().tag("RIFF").le32(0).tag("WAVE").data; }
inline std::vector<std::uint8_t> form_preamble() { return Bytes().tag("FORM").be32(0).tag("AIFF").data; }

// A "fmt " sub-chunk of integer PCM (length 16 plus `extra` zero bytes).
inline Bytes& wave_format_chunk(Bytes& out, unsigned channels, unsigned bits, std::uint32_t rate, unsigned extra = 0,
                                unsigned compression = 1) {
  const unsigned align = channels * bits / 8;
  return out.tag("fmt ")
      .le32(16 + extra)
      .le16(compression)
      .le16(channels)
      .le32(rate)
      .le32(rate * align)
      .le16(align)
      .le16(bits)
      .zeros(extra);
}

// The twelve bytes after the format code in the sub-format of an extensible "fmt " chunk.
inline const std::vector<std::uint8_t> kSubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                         0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A 40-byte extensible "fmt " sub-chunk: samples of `bits` bits, `valid` of them valid, the
// channel mask, and the sub-format of format code `code`.
inline Bytes& wave_extensible_chunk(Bytes& out, unsigned channels, unsigned bits, std::uint32_t rate, unsigned valid,
                                    std::uint32_t mask, std::uint32_t code = 1, unsigned extension = 22) {
  const unsigned align = channels * bits / 8;
  return out.tag("fmt ")
      .le32(40)
      .le16(0xFFFE)
      .le16(channels)
      .le32(rate)
      .le32(rate * align)
      .le16(align)
      .le16(bits)
      .le16(extension)
      .le16(valid)
      .le32(mask)
      .le32(code)
      .raw(kSubFormatTail);
}

// A "ds64" chunk of an RF64 file with the given data size and table entries.
inline Bytes& ds64_chunk(Bytes& out, std::uint64_t data_size,
                         const std::vector<std::pair<std::string, std::uint64_t>>& table = {}) {
  const auto put64 = [&out](std::uint64_t v) {
    out.le32(static_cast<std::uint32_t>(v)).le32(static_cast<std::uint32_t>(v >> 32));
  };
  out.tag("ds64").le32(static_cast<std::uint32_t>(28 + 12 * table.size()));
  put64(0);  // the RIFF size, which no reader needs
  put64(data_size);
  put64(0);  // the sample count
  out.le32(static_cast<std::uint32_t>(table.size()));
  for (const auto& [id, size] : table) {
    out.raw(std::vector<std::uint8_t>(id.begin(), id.begin() + 4));
    put64(size);
  }
  return out;
}

// A COMM chunk (length 18 plus `extra` zero bytes).
inline Bytes& aiff_common_chunk(Bytes& out, unsigned channels, std::uint32_t frames, unsigned bits, double rate,
                                unsigned extra = 0) {
  return out.tag("COMM").be32(18 + extra).be16(channels).be32(frames).be16(bits).extended(rate).zeros(extra);
}

// An AIFF-C COMM chunk: compression type `type` and its name as a counted, even-padded text.
inline Bytes& aifc_common_chunk(Bytes& out, unsigned channels, std::uint32_t frames, unsigned bits, double rate,
                                const char (&type)[5], const std::string& type_name) {
  const std::size_t name_bytes = (1 + type_name.size() + 1) / 2 * 2;
  out.tag("COMM")
      .be32(static_cast<std::uint32_t>(22 + name_bytes))
      .be16(channels)
      .be32(frames)
      .be16(bits)
      .extended(rate)
      .tag(type);
  out.raw({static_cast<std::uint8_t>(type_name.size())})
      .raw(std::vector<std::uint8_t>(type_name.begin(), type_name.end()));
  if ((1 + type_name.size()) & 1) out.zeros(1);
  return out;
}

inline std::vector<std::uint8_t> aifc_preamble() { return Bytes().tag("FORM").be32(0).tag("AIFC").data; }

// An SSND chunk holding `samples` after `offset` zero bytes, with its pad byte when odd.
inline Bytes& aiff_sound_chunk(Bytes& out, const std::vector<std::uint8_t>& samples, std::uint32_t offset = 0) {
  const auto length = static_cast<std::uint32_t>(8 + offset + samples.size());
  out.tag("SSND").be32(length).be32(offset).be32(0).zeros(offset).raw(samples);
  if (length & 1) out.zeros(1);
  return out;
}

// Interleaves per-channel samples into bytes of the given form.
inline std::vector<std::uint8_t> pack_samples(const std::vector<std::vector<std::int32_t>>& channels, unsigned bits,
                                              bool big_endian, bool unsigned_samples) {
  std::vector<std::uint8_t> out;
  const unsigned bytes = bits / 8;
  const std::uint32_t flip = unsigned_samples ? std::uint32_t{1} << (bits - 1) : 0;
  for (std::size_t i = 0; i < channels.front().size(); ++i) {
    for (const auto& channel : channels) {
      const std::uint32_t value = static_cast<std::uint32_t>(channel[i]) ^ flip;
      for (unsigned k = 0; k < bytes; ++k) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * (big_endian ? bytes - 1 - k : k))));
      }
    }
  }
  return out;
}

// An input stream over bytes: in memory (seekable) or through a pipe (not seekable). The
// first `consumed` bytes are read off the stream before the reader gets it, as the command
// line does.
class TestInput {
 public:
  enum class Kind { memory, pipe };

  TestInput(std::vector<std::uint8_t> bytes, Kind kind, std::size_t consumed) : bytes_(std::move(bytes)) {
    if (kind == Kind::memory) {
      file_ = fmemopen(bytes_.empty() ? static_cast<void*>(&empty_) : bytes_.data(), bytes_.size(), "rb");
    } else {
      int ends[2];
      if (pipe(ends) != 0) return;
      // The tests' inputs stay well below a pipe's capacity, so one write fills it at once.
      const bool written =
          bytes_.size() < 60000 && write(ends[1], bytes_.data(), bytes_.size()) == static_cast<ssize_t>(bytes_.size());
      close(ends[1]);
      if (!written) {
        close(ends[0]);
        return;
      }
      file_ = fdopen(ends[0], "rb");
    }
    if (file_ != nullptr && consumed > 0) {
      std::vector<std::uint8_t> skipped(consumed);
      if (std::fread(skipped.data(), 1, consumed, file_) != consumed) {
        std::fclose(file_);
        file_ = nullptr;
      }
    }
  }
  ~TestInput() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TestInput(const TestInput&) = delete;
  TestInput& operator=(const TestInput&) = delete;

  std::FILE* file() const { return file_; }

 private:
  std::vector<std::uint8_t> bytes_;
  char empty_ = 0;
  std::FILE* file_ = nullptr;
};

struct Message {
  int level;
  std::string text;
};

// Collects the messages of one read.
struct MessageLog {
  std::vector<Message> messages;
  InputReport report(std::string_view input_name = "dir/song.in") {
    return InputReport(input_name, [this](int level, std::string_view text) {
      messages.push_back({level, std::string(text)});
    });
  }
  std::size_t error_count() const {
    std::size_t count = 0;
    for (const auto& m : messages) count += m.text.find("ERROR") != std::string::npos;
    return count;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }
};

// Records the data handler's call and reads up to `read_limit` of the declared bytes (all of
// them by default, or everything to the end when no size is declared).
struct RecordingHandler {
  int calls = 0;
  PcmFormat format;
  std::optional<std::uint64_t> data_bytes;
  unsigned header_size = 0;
  std::vector<std::uint8_t> data;
  std::uint64_t read_limit = UINT64_MAX;
  bool result = true;

  DataSectionHandler handler() {
    return [this](ByteSource& source, const PcmFormat& f, std::optional<std::uint64_t> bytes, unsigned header) {
      ++calls;
      format = f;
      data_bytes = bytes;
      header_size = header;
      std::uint64_t wanted = std::min(bytes.value_or(UINT64_MAX), read_limit);
      std::uint8_t piece[4096];
      while (wanted > 0) {
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, sizeof piece));
        const std::size_t got = source.read(std::span(piece, ask));
        data.insert(data.end(), piece, piece + got);
        wanted -= got;
        if (got < ask) break;
      }
      return result;
    };
  }

  // The recorded bytes as one array per channel.
  std::vector<std::vector<std::int32_t>> samples() const {
    if (calls == 0) return {};
    const std::size_t count = data.size() / format.bytes_per_interleaved_sample();
    std::vector<std::vector<std::int32_t>> out(format.channels, std::vector<std::int32_t>(count));
    std::vector<std::int32_t*> pointers;
    for (auto& channel : out) pointers.push_back(channel.data());
    if (!unpack_samples(data, count, format, pointers)) out.clear();
    return out;
  }
};

}  // namespace velk::encode::test
