// Telling the input forms apart from their first 12 bytes.
#include "cli/input_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velk::cli {
namespace {

// The bytes of a literal, NULs included.
template <std::size_t N>
InputFormat format_of(const char (&literal)[N]) {
  std::string bytes(literal, N - 1);
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  EXPECT_NE(file, nullptr);
  const DetectedInput detected = detect_input_format(file, "input", false);
  std::fclose(file);
  return detected.format;
}

TEST(InputFormat, HeadersOfEveryForm) {
  EXPECT_EQ(format_of("RIFF\x24\x00\x00\x00WAVEfmt "), InputFormat::WAVE);
  EXPECT_EQ(format_of("RF64\xFF\xFF\xFF\xFFWAVEds64"), InputFormat::WAVE);
  EXPECT_EQ(format_of("BW64\xFF\xFF\xFF\xFFWAVEds64"), InputFormat::WAVE);
  EXPECT_EQ(format_of("FORM\x00\x00\x00\x40"
                      "AIFFCOMM"),
            InputFormat::AIFF);
  EXPECT_EQ(format_of("FORM\x00\x00\x00\x40"
                      "AIFCFVER"),
            InputFormat::AIFF);
  EXPECT_EQ(format_of("vElK\x00\x00\x00\x22\x12\x00\x12\x00"), InputFormat::VELK);
  // Halves of two forms, or a form of fewer than 12 bytes, are raw samples.
  EXPECT_EQ(format_of("RF64\xFF\xFF\xFF\xFF"
                      "AIFF"),
            InputFormat::RAW);
  EXPECT_EQ(format_of("FORM\x00\x00\x00\x40WAVE"), InputFormat::RAW);
  EXPECT_EQ(format_of("vElK"), InputFormat::RAW);
}

}  // namespace
}  // namespace velk::cli
