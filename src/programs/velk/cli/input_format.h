// Telling WAVE (RIFF, RF64), AIFF (AIFF, AIFF-C), VELK streams and raw input apart, from the
// name and the first 12 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace velk::cli {

enum class InputFormat : unsigned { RAW, WAVE, AIFF, VELK };
inline constexpr std::array<const char*, 4> InputFormatString = {"raw", "WAVE", "AIFF", "VELK"};

inline constexpr std::size_t kLookaheadBytes = 12;

struct DetectedInput {
  InputFormat format = InputFormat::RAW;
  std::array<std::uint8_t, kLookaheadBytes> lookahead{};  // the bytes read, not put back
  std::size_t lookahead_count = 0;
  std::span<const std::uint8_t> lookahead_bytes() const { return {lookahead.data(), lookahead_count}; }
};

// The header decides; the name only says what was expected, and a raw result for a name that
// suggested WAVE or AIFF is warned about. With force_raw nothing is read.
DetectedInput detect_input_format(std::FILE* input, std::string_view name, bool force_raw);

}  // namespace velk::cli
