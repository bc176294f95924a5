// Reading primitives shared by the PCM readers: fixed-width integers of either byte order, the
// 80-bit extended-precision sample rate of AIFF, and skipping.
//
// Each integer reader fills `value` and returns true. When `end_allowed` is set and the input
// has already ended (nothing at all could be read), it returns true and leaves `value` alone;
// any other short read prints "unexpected EOF" and returns false.
#pragma once

#include <cstdint>

#include "encode/byte_source.h"
#include "encode/input_report.h"

namespace velk::encode {

[[nodiscard]] bool read_le_uint16(ByteSource& source, std::uint16_t& value, bool end_allowed, InputReport& report);
[[nodiscard]] bool read_le_uint32(ByteSource& source, std::uint32_t& value, bool end_allowed, InputReport& report);
[[nodiscard]] bool read_le_uint64(ByteSource& source, std::uint64_t& value, bool end_allowed, InputReport& report);
[[nodiscard]] bool read_be_uint16(ByteSource& source, std::uint16_t& value, bool end_allowed, InputReport& report);
[[nodiscard]] bool read_be_uint32(ByteSource& source, std::uint32_t& value, bool end_allowed, InputReport& report);

// Ten bytes of an 80-bit extended number, rounded to an integer by its next lower bit. A
// negative value, one below 1 or one of 2^64 and more is refused; a value that does not fit
// 32 bits becomes 0xFFFFFFFF, which no sample-rate check accepts.
[[nodiscard]] bool read_extended_rate(ByteSource& source, std::uint32_t& rate, InputReport& report);

// Decodes the ten bytes; false for the values read_extended_rate refuses.
[[nodiscard]] bool decode_extended_rate(const std::uint8_t (&bytes)[10], std::uint32_t& rate);

// Passes `count` bytes (see ByteSource::skip).
[[nodiscard]] inline bool skip_bytes(ByteSource& source, std::uint64_t count) { return source.skip(count); }

}  // namespace velk::encode
