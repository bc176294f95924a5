// The option table is the one place an option is defined: getopt_long's view of it is built
// from the rows, a code leads back to its row, and what the help texts name is in the table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/help_texts.h"
#include "cli/option_table.h"
#include "common/option_table_test_support.h"

namespace velk::cli {
namespace {

TEST(OptionTable, NamesAreUniqueAndALetterMeansOneThing) {
  EXPECT_EQ(testing::rows_by_name(kOptionTable.rows).size(), kOptionCount);
  std::map<char, const OptionRow*> first_with_letter;
  for (const OptionRow& row : kOptionTable.rows) {
    ASSERT_NE(row.set, nullptr) << row.name;
    if (row.letter == '\0') continue;
    const auto [first, inserted] = first_with_letter.emplace(row.letter, &row);
    if (inserted) continue;
    // --best and --fast: other names of a level, which the letter alone cannot tell apart.
    EXPECT_EQ(row.set, first->second->set) << row.name << " and " << first->second->name;
    EXPECT_EQ(row.argument, first->second->argument) << row.name;
  }
}

TEST(OptionTable, GetoptsViewIsTheRows) { testing::expect_getopt_view_is_rows(kOptionTable); }

TEST(OptionTable, EveryOptionTheHelpNamesIsARowWithItsLetter) {
  ::testing::internal::CaptureStdout();
  print_help();
  print_explanation();
  const std::string texts = ::testing::internal::GetCapturedStdout();
  const auto [names, paired] = testing::expect_help_names_rows(texts, kOptionTable.rows);
  EXPECT_GT(names, kOptionCount);
  EXPECT_GT(paired, 20u);
}

}  // namespace
}  // namespace velk::cli
