// What the PCM readers share: their options and the call they make at the sound data.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "encode/byte_source.h"
#include "encode/pcm_format.h"

namespace velk::encode {

// Settings of the WAVE and AIFF walks.
struct PcmInputOptions {
  bool sector_align = false;  // the input must be 16-bit stereo at 44100 Hz
  // Bytes of the input from its first byte (the source's position 0), when it is a file whose
  // size is known; none for a pipe.
  std::optional<std::uint64_t> input_size;
  // The file began "RF64" (or "BW64") instead of "RIFF": a "ds64" chunk holds the sizes too
  // large for 32 bits.
  bool rf64 = false;
  // The file began "FORM....AIFC": the COMM chunk names a compression type.
  bool aifc = false;
  // --channel-map=none: an extensible WAVE's channels are encoded in file order, whatever
  // speakers its channel mask names.
  bool channel_map_none = false;
};

// Called once when a reader reaches the sound data, with the source positioned at its first
// byte, the format, the number of sample bytes the container declares (none for raw input of
// unknown length; the declared count may exceed what the input holds) and the container's
// header size for the ratio. It reads and encodes what it wants of the data; the reader then
// passes whatever it left of the data and walks on. Its result becomes the walk's: false
// stops the walk as a failure (the handler has printed why).
using DataSectionHandler = std::function<bool(ByteSource& source, const PcmFormat& format,
                                              std::optional<std::uint64_t> data_bytes, unsigned header_size)>;

}  // namespace velk::encode
