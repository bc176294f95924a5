// A field write that refuses a value too wide for its field instead of letting its high bits
// spill into the neighbouring fields.
#pragma once

#include <cstdint>

#include "format/bitbuffer.h"

namespace velk {

[[nodiscard]] inline bool write_field(BitBuffer& bb, std::uint64_t value, unsigned bits) {
  if (bits < 64 && (value >> bits) != 0) return false;
  return bits <= 32 ? bb.write_bits(static_cast<std::uint32_t>(value), bits) : bb.write_bits64(value, bits);
}

}  // namespace velk
