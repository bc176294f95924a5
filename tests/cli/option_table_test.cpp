// The option table is the one place an option is defined: getopt_long's view of it is built
// from the rows, a code leads back to its row, and what the help texts name is in the table.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "cli/help_texts.h"
#include "cli/option_table.h"

namespace velk::cli {
namespace {

std::map<std::string, const OptionRow*> rows_by_name() {
  std::map<std::string, const OptionRow*> rows;
  for (const OptionRow& row : kOptionRows) rows[row.name] = &row;
  return rows;
}

TEST(OptionTable, NamesAreUniqueAndALetterMeansOneThing) {
  EXPECT_EQ(rows_by_name().size(), kOptionCount);
  std::map<char, const OptionRow*> first_with_letter;
  for (const OptionRow& row : kOptionRows) {
    ASSERT_NE(row.set, nullptr) << row.name;
    if (row.letter == '\0') continue;
    const auto [first, inserted] = first_with_letter.emplace(row.letter, &row);
    if (inserted) continue;
    // --best and --fast: other names of a level, which the letter alone cannot tell apart.
    EXPECT_EQ(row.set, first->second->set) << row.name << " and " << first->second->name;
    EXPECT_EQ(row.argument, first->second->argument) << row.name;
  }
}

TEST(OptionTable, GetoptsViewIsTheRows) {
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    const option& entry = kLongOptions[i];
    const OptionRow& row = kOptionRows[i];
    EXPECT_STREQ(entry.name, row.name);
    EXPECT_EQ(entry.has_arg, row.argument) << row.name;
    EXPECT_EQ(entry.flag, nullptr) << row.name;
    const OptionRow* found = row_of_code(entry.val);
    ASSERT_NE(found, nullptr) << row.name;
    EXPECT_EQ(found->set, row.set) << row.name;
    if (row.letter != '\0') {
      EXPECT_EQ(entry.val, row.letter) << row.name;
    } else {
      EXPECT_GT(entry.val, 255) << row.name;
    }
  }
  EXPECT_EQ(kLongOptions[kOptionCount].name, nullptr);
  EXPECT_EQ(row_of_code('?'), nullptr);
  EXPECT_EQ(row_of_code(256 + static_cast<int>(kOptionCount)), nullptr);

  // Each letter once, with ":" exactly when it takes an argument.
  const std::string letters(kShortOptions.data());
  std::set<char> seen;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char letter = letters[i];
    ASSERT_NE(letter, ':') << letters;
    EXPECT_TRUE(seen.insert(letter).second) << letter;
    const OptionRow* row = row_of_code(letter);
    ASSERT_NE(row, nullptr) << letter;
    const bool colon = i + 1 < letters.size() && letters[i + 1] == ':';
    EXPECT_EQ(colon, row->argument == required_argument) << letter;
    if (colon) ++i;
  }
  std::set<char> in_rows;
  for (const OptionRow& row : kOptionRows) {
    if (row.letter != '\0') in_rows.insert(row.letter);
  }
  EXPECT_EQ(seen, in_rows);
}

TEST(OptionTable, EveryOptionTheHelpNamesIsARowWithItsLetter) {
  ::testing::internal::CaptureStdout();
  print_help();
  print_explanation();
  const std::string texts = ::testing::internal::GetCapturedStdout();
  const std::map<std::string, const OptionRow*> rows = rows_by_name();
  std::size_t named = 0;
  const std::regex long_name("--([a-z0-9][a-z0-9-]*)");
  for (std::sregex_iterator it(texts.begin(), texts.end(), long_name), end; it != end; ++it) {
    ++named;
    EXPECT_TRUE(rows.contains((*it)[1].str())) << (*it)[0];
  }
  EXPECT_GT(named, kOptionCount);
  // "  -j, --threads=#": the letter the help gives an option is its row's.
  std::size_t paired = 0;
  const std::regex pair(R"(\n +-([A-Za-z0-9]), --([a-z0-9-]+))");
  for (std::sregex_iterator it(texts.begin(), texts.end(), pair), end; it != end; ++it) {
    ++paired;
    const auto row = rows.find((*it)[2].str());
    ASSERT_NE(row, rows.end()) << (*it)[0];
    EXPECT_EQ(row->second->letter, (*it)[1].str()[0]) << (*it)[0];
  }
  EXPECT_GT(paired, 20u);
}

}  // namespace
}  // namespace velk::cli
