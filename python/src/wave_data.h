// WaveData: the data chunk of a WAVE file, read in pieces straight from the file as the
// interleaved stored values an encoder takes. The header is parsed by the package (velk/_wave.py);
// this reads only the samples it located, so that no sample passes through Python.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velk::python {

struct WaveLayout {
  std::uint64_t offset = 0;  // of the first sample in the file
  std::uint64_t frames = 0;
  unsigned channels = 1;
  unsigned container_bits = 16;  // 8 (unsigned), 16 or 24
  unsigned bits = 16;            // the valid width, in the container's top bits
};

class WaveData {
 public:
  explicit WaveData(const WaveLayout& layout);
  // Opens the file at the samples; false (with error()) when it cannot.
  [[nodiscard]] bool open(const std::string& path);
  // The next piece, at most kPieceFrames frames, as rows of stored values; empty at the end and
  // on a failure, which error() then names.
  [[nodiscard]] std::span<const std::int32_t> next();
  std::size_t piece_frames() const { return piece_frames_; }
  const std::string& error() const { return error_; }

  static constexpr std::size_t kPieceFrames = 1u << 14;

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void convert(std::size_t values);

  WaveLayout layout_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::uint64_t frames_left_ = 0;
  std::size_t piece_frames_ = 0;
  std::vector<std::uint8_t> raw_;
  std::vector<std::int32_t> values_;
  std::string error_;
};

}  // namespace velk::python
