/*
 * Reads integers and AIFF sample rates from a byte source, printing a message when bytes are
 * missing or the rate is unusable. The integer readers are instances of one template, which
 * fetches the exact byte count and then assembles the value in the chosen order. A caller that
 * allows the end of input gets true for it too, so it must preset the value to tell an end from a
 * number read.
 */
#include "encode/input_primitives.h"

#include <array>
#include <limits>
#include <span>

namespace velk::encode {

namespace {

// Reads exactly N bytes; see the header for the end_allowed rule. `got_any` tells the caller
// whether there is a value to assemble.
template <std::size_t N>
bool read_exact(ByteSource& source, std::array<std::uint8_t, N>& bytes, bool end_allowed, InputReport& report,
                bool& got_any) {
  const std::size_t got = source.read(bytes);
  got_any = got > 0;
  if (got == N) return true;
  // Only an end before the first byte is let through. Two bytes of a four-byte value, or a read
  // error that delivered nothing, still fail.
  if (got == 0 && end_allowed && !source.read_error()) return true;
  report.print(1, "%s: ERROR: unexpected EOF\n", report.base_name().c_str());
  return false;
}

template <typename Value, bool BigEndian>
bool read_uint(ByteSource& source, Value& value, bool end_allowed, InputReport& report) {
  std::array<std::uint8_t, sizeof(Value)> bytes{};
  bool got_any = false;
  if (!read_exact(source, bytes, end_allowed, report, got_any)) return false;
  if (!got_any) return true;
  std::uint64_t assembled = 0;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    // The most significant byte is taken first in either order: the bytes 34 12 read as
    // little-endian visit index 1, then 0, and give 0x1234.
    const std::size_t index = BigEndian ? k : bytes.size() - 1 - k;
    assembled = (assembled << 8) | bytes[index];
  }
  value = static_cast<Value>(assembled);
  return true;
}

}  // namespace

bool read_le_uint16(ByteSource& source, std::uint16_t& value, bool end_allowed, InputReport& report) {
  return read_uint<std::uint16_t, false>(source, value, end_allowed, report);
}
bool read_le_uint32(ByteSource& source, std::uint32_t& value, bool end_allowed, InputReport& report) {
  return read_uint<std::uint32_t, false>(source, value, end_allowed, report);
}
bool read_le_uint64(ByteSource& source, std::uint64_t& value, bool end_allowed, InputReport& report) {
  return read_uint<std::uint64_t, false>(source, value, end_allowed, report);
}
bool read_be_uint16(ByteSource& source, std::uint16_t& value, bool end_allowed, InputReport& report) {
  return read_uint<std::uint16_t, true>(source, value, end_allowed, report);
}
bool read_be_uint32(ByteSource& source, std::uint32_t& value, bool end_allowed, InputReport& report) {
  return read_uint<std::uint32_t, true>(source, value, end_allowed, report);
}

bool decode_extended_rate(const std::uint8_t (&bytes)[10], std::uint32_t& rate) {
  // The exponent is stored with 16383 added, and the 64-bit mantissa has an explicit integer bit
  // at the top. For 44100 the first two bytes are 40 0E, so the exponent is 15; the mantissa
  // starts AC 44, and shifting it right by 48 leaves 0xAC44, which is 44100.
  const unsigned sign_and_exponent = (unsigned{bytes[0]} << 8) | bytes[1];
  const int exponent = static_cast<int>(sign_and_exponent) - 16383;
  // The sign bit puts the biased exponent above 32767, far beyond 63.
  if (exponent < 0 || exponent > 63) return false;
  std::uint64_t mantissa = 0;
  for (int k = 2; k < 10; ++k) mantissa = (mantissa << 8) | bytes[k];
  // Between 0 and 63 thanks to the range check above, so the shift is defined.
  const unsigned shift = static_cast<unsigned>(63 - exponent);
  std::uint64_t value = mantissa >> shift;
  // At shift 0 there is no lower bit to look at. From shift 1 on, value is below 2^63, so the
  // addition cannot overflow.
  if (shift > 0) value += (mantissa >> (shift - 1)) & 1;  // round by the next lower bit
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  rate = static_cast<std::uint32_t>(value > kLargest ? kLargest : value);
  return true;
}

bool read_extended_rate(ByteSource& source, std::uint32_t& rate, InputReport& report) {
  std::uint8_t bytes[10];
  if (source.read(std::span(bytes)) != sizeof bytes) {
    report.print(1, "%s: ERROR: unexpected EOF\n", report.base_name().c_str());
    return false;
  }
  if (!decode_extended_rate(bytes, rate)) {
    report.print(1, "%s: ERROR: invalid floating-point value\n", report.base_name().c_str());
    return false;
  }
  return true;
}

}  // namespace velk::encode
