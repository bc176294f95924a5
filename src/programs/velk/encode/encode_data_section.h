// The sound data of one input: resolving --skip and --until, sector alignment across the
// files of a run, and the read, unpack and encode loop.
#pragma once

#include <cstdint>
#include <optional>

#include "common/options.h"
#include "encode/byte_source.h"
#include "encode/encode_context.h"
#include "encode/pcm_format.h"

namespace velk::encode {

// Called by the readers at the first byte of the sound data. `data_bytes` is what the
// container declares (none: raw input of unknown length); the input may hold less. Starts
// the encoder and encodes the samples wanted. False after printing why.
[[nodiscard]] bool encode_data_section(EncodeContext& context, ByteSource& source, const PcmFormat& format,
                                       std::optional<std::uint64_t> data_bytes, unsigned header_size,
                                       const program::EncodeOptions& options);

}  // namespace velk::encode
