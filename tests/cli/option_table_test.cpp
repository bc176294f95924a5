// The option table is the one place an option is defined: getopt_long's view of it is built
// from the rows, a code leads back to its row, and what the help texts name is in the table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The option names of the texts: each "--" followed by a lower-case letter or a digit, up to the
// end of the name.
std::vector<std::string> long_names_in(const std::string& texts) {
  std::vector<std::string> names;
  for (std::size_t at = texts.find("--"); at != std::string::npos; at = texts.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < texts.size() && name_char(texts[end])) ++end;
    if (end > at + 2 && texts[at + 2] != '-') names.push_back(texts.substr(at + 2, end - at - 2));
  }
  return names;
}

TEST(OptionTable, EveryOptionTheHelpNamesIsARowWithItsLetter) {
  ::testing::internal::CaptureStdout();
  print_help();
  print_explanation();
  const std::string texts = ::testing::internal::GetCapturedStdout();
  const std::map<std::string, const OptionRow*> rows = rows_by_name();
  const std::vector<std::string> names = long_names_in(texts);
  for (const std::string& name : names) EXPECT_TRUE(rows.contains(name)) << "--" << name;
  EXPECT_GT(names.size(), kOptionCount);
  // "  -j, --threads=#" at the start of a line: the letter the help gives an option is its row's.
  std::size_t paired = 0;
  std::istringstream lines(texts);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t dash = line.find_first_not_of(' ');
    if (dash == 0 || dash == std::string::npos || line.compare(dash, 1, "-") != 0 ||
        line.compare(dash + 2, 4, ", --") != 0) {
      continue;
    }
    const std::vector<std::string> named = long_names_in(line.substr(dash + 4));
    ASSERT_FALSE(named.empty()) << line;
    ++paired;
    const auto row = rows.find(named.front());
    ASSERT_NE(row, rows.end()) << line;
    EXPECT_EQ(row->second->letter, line[dash + 1]) << line;
  }
  EXPECT_GT(paired, 20u);
}

}  // namespace
}  // namespace velk::cli
