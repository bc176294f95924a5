// Fixed-width integers appended to a byte vector, or laid out in four bytes, in either byte
// order: the building blocks of the container headers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velk::decode {

inline std::array<std::uint8_t, 4> le32_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

inline std::array<std::uint8_t, 4> be32_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The same as the bytes of a size field patch.
inline std::vector<std::uint8_t> le32_field(std::uint32_t value) {
  const auto bytes = le32_bytes(value);
  return {bytes.begin(), bytes.end()};
}

inline std::vector<std::uint8_t> be32_field(std::uint32_t value) {
  const auto bytes = be32_bytes(value);
  return {bytes.begin(), bytes.end()};
}

inline void put_le16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put_be16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

inline void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const auto bytes = le32_bytes(value);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const auto bytes = be32_bytes(value);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

}  // namespace velk::decode
