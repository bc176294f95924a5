// Writer: encodes interleaved 32-bit samples into a named file, native or Ogg, with the settings
// and metadata the velk program gives a file at the same level: the preset's coding settings,
// a seek point every 10 seconds, the tag block and 4096 bytes of padding. Encoding runs with
// the GIL released.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velk/metadata.h"
#include "wave_data.h"

namespace velk::python {

struct WriterSettings {
  unsigned channels = 2;
  unsigned sample_rate = 44100;
  unsigned bits_per_sample = 16;
  unsigned level = 5;
  unsigned extra_effort = 0;
  bool verify = false;
  bool ogg = false;
  std::int32_t serial_number = 0;  // of an Ogg stream
  unsigned threads = 1;
  std::uint64_t total_frames = 0;     // 0: unknown until the end
  std::vector<std::string> comments;  // NAME=value
};

class AnyEncoder;

class Writer {
 public:
  Writer(const std::string& path, const WriterSettings& settings);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // `frames` rows of `channels` values, each within the stream's width.
  void write(std::span<const std::int32_t> interleaved, std::size_t frames);
  // Encodes the samples of a WAVE file's data chunk, read in C++ with the GIL released. "" when
  // all of them were encoded, else why the data could not be taken (what came before it is
  // encoded); a failure of the encoder throws.
  [[nodiscard]] std::string write_wave(const std::string& path, const WaveLayout& layout);
  // Codes the last block and completes the file.
  void close();
  std::uint64_t frames_written() const { return frames_written_; }
  unsigned channels() const { return channels_; }

 private:
  void build_metadata(const WriterSettings& settings);
  // Without the GIL; false when the encoder failed.
  [[nodiscard]] bool encode_released(std::span<const std::int32_t> interleaved, std::size_t frames);
  [[noreturn]] void raise_encoding_failure();

  std::unique_ptr<StreamMetadata> seek_table_;
  std::unique_ptr<StreamMetadata> tags_;
  std::unique_ptr<StreamMetadata> padding_;
  std::vector<StreamMetadata*> metadata_;
  std::uint64_t spread_spacing_ = 0;
  std::size_t spread_room_ = 0;
  std::unique_ptr<AnyEncoder> encoder_;
  unsigned channels_ = 0;
  std::uint64_t frames_written_ = 0;
};

}  // namespace velk::python
