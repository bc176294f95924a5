// The chunk structure of a WAVE, RF64 or AIFF/AIFF-C file, walked through a reader of byte
// ranges: where the sample data lies and the sample layout its header gives. Used on an input
// file before it is encoded and on the stored copy of its other bytes, which lacks the sample
// data, so the walk never reads inside the sample data.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velk::program {

enum class ContainerForm : std::uint8_t { riff_wave = 1, rf64_wave = 2, aiff = 3, aiff_c = 4 };

const char* container_form_name(ContainerForm form);  // "WAVE", "RF64", "AIFF", "AIFF-C"
inline bool is_wave_form(ContainerForm form) {
  return form == ContainerForm::riff_wave || form == ContainerForm::rf64_wave;
}

struct ContainerLayout {
  ContainerForm form = ContainerForm::riff_wave;
  std::uint64_t data_offset = 0;  // the first sample byte
  std::uint64_t data_bytes = 0;   // the sample bytes, without a pad byte
  unsigned channels = 0;
  unsigned container_bits = 0;  // the bits each sample takes in the file: 8, 16, 24 or 32
  unsigned frame_bytes = 0;     // bytes of one sample of every channel
  bool little_endian = true;    // the sample byte order
  bool unsigned_samples = false;
};

// Fills `out` with the bytes at `offset`; false when they are not all there to read.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

struct WalkResult {
  std::optional<ContainerLayout> layout;
  std::string reason;  // without a layout: why the file cannot be rebuilt from its chunks
};

// Walks the `total_size` bytes that `read` gives. A layout only for a container whose every
// size field agrees with the bytes there: the container size, each chunk's size up to the next
// chunk (with its pad byte), ending exactly at the end.
WalkResult walk_container(const ReadAt& read, std::uint64_t total_size);

}  // namespace velk::program
