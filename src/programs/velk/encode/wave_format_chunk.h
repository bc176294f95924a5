// The "fmt " sub-chunk of a WAVE file: integer PCM in its plain form (format code 1) and in
// the extensible form (65534), whose valid bits, channel mask and sub-format are checked.
#pragma once

#include <cstdint>

#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/pcm_format.h"
#include "encode/pcm_reader.h"

namespace velk::encode {

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// Reads the sub-chunk after its identifier, through its pad byte, into `format`. False after
// printing why the format cannot be encoded.
[[nodiscard]] bool read_wave_format_chunk(ByteSource& source, const PcmInputOptions& options, InputReport& report,
                                          PcmFormat& format);

}  // namespace velk::encode
