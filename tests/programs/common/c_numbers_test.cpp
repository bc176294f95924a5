// Whole numbers on the command line: digits only, up to the option's largest value.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "common/c_numbers.h"

namespace velk::program {
namespace {

TEST(WholeNumber, DigitsUpToTheLargestValue) {
  struct Case {
    const char* text;
    std::uint64_t max;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"0", 0, 0},
      {"6", 6, 6},
      {"7", 6, std::nullopt},  // a digit above the largest value
      {"10", 9, std::nullopt},
      {"007", 9, 7},
      {"4294967295", UINT32_MAX, UINT32_MAX},
      {"4294967296", UINT32_MAX, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999999", UINT64_MAX, std::nullopt},
      {"", 9, std::nullopt},
      {" 1", 9, std::nullopt},
      {"1 ", 9, std::nullopt},
      {"+1", 9, std::nullopt},
      {"-1", 9, std::nullopt},
      {"1x", 9, std::nullopt},
      {"0x10", UINT64_MAX, std::nullopt},
      {"1.0", 9, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(whole_number(c.text, c.max), c.value) << '"' << c.text << "\" up to " << c.max;
}

}  // namespace
}  // namespace velk::program
