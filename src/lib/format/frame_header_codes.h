// The codes of a frame header's fixed fields, written once for the writer and the reader. A
// code either names its value, or says that the value follows the frame number in a tail of 8
// or 16 bits, comes from STREAMINFO, or is reserved.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace velk {

// Block sizes: codes 1 to 5 and 8 to 15 name a size; 6 and 7 put size - 1 in an 8- or 16-bit
// tail; 0 takes STREAMINFO's (fixed) block size.
inline constexpr std::array<std::uint32_t, 16> kBlockSizeOfCode = {0,   192, 576,  1152, 2304, 4608, 0,     0,
                                                                   256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
inline constexpr unsigned kBlockSizeCodeFromStreamInfo = 0;
inline constexpr unsigned kBlockSizeCodeByteTail = 6;
inline constexpr unsigned kBlockSizeCodeWordTail = 7;

// Sample rates: codes 4 to 11 name a rate; 12 puts kHz in an 8-bit tail, 13 Hz and 14 tens of
// Hz in a 16-bit tail; 0 takes STREAMINFO's; 1 to 3 are reserved and 15 is invalid.
inline constexpr std::array<std::uint32_t, 16> kSampleRateOfCode = {
    0, 0, 0, 0, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000, 0, 0, 0, 0};
inline constexpr unsigned kSampleRateCodeFromStreamInfo = 0;
inline constexpr unsigned kSampleRateCodeKilohertzTail = 12;
inline constexpr unsigned kSampleRateCodeHertzTail = 13;
inline constexpr unsigned kSampleRateCodeTensOfHertzTail = 14;
inline constexpr unsigned kSampleRateCodeInvalid = 15;

// Sample sizes: codes 1, 2, 4, 5 and 6 name a width; 0 takes STREAMINFO's; 3 and 7 are reserved.
inline constexpr std::array<unsigned, 8> kSampleSizeOfCode = {0, 8, 12, 0, 16, 20, 24, 0};
inline constexpr unsigned kSampleSizeCodeFromStreamInfo = 0;

// Channel assignments: codes 0 to 7 are 1 to 8 independent channels; then the stereo forms;
// 11 to 15 are reserved.
inline constexpr unsigned kChannelCodeLeftSide = 8;
inline constexpr unsigned kChannelCodeRightSide = 9;
inline constexpr unsigned kChannelCodeMidSide = 10;

// The code that names `value` in a table above, if one does (never a code of value 0).
template <std::size_t N, typename T>
constexpr std::optional<unsigned> code_naming(const std::array<T, N>& table, T value) {
  if (value == 0) return std::nullopt;
  for (unsigned code = 0; code < N; ++code)
    if (table[code] == value) return code;
  return std::nullopt;
}

}  // namespace velk
