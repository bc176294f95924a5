// Raw PCM input: the format comes from the command line, the data is the whole input.
#pragma once

#include <cstdint>
#include <optional>

#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/pcm_reader.h"

namespace velk::encode {

struct RawInputOptions {
  bool big_endian = false;
  bool unsigned_samples = false;
  unsigned channels = 0;
  unsigned bits_per_sample = 0;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint64_t> input_size;  // bytes (a file's size or --input-size); none: unknown
};

// Checks the format and hands the whole input, read-ahead bytes first, to `on_data` with the
// input size as the data size and no header. Returns the handler's result, or false (with a
// message) for a format the encoder cannot take.
[[nodiscard]] bool read_raw(ByteSource& source, const RawInputOptions& options, InputReport& report,
                            const DataSectionHandler& on_data);

}  // namespace velk::encode
