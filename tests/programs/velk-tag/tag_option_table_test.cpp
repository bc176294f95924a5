// velk-tag's option table is the one place its options are defined: getopt_long's view of it
// is built from the rows, and every option its help names is a row with its letter.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/option_table_test_support.h"
#include "tag/tag_help.h"
#include "tag/tag_option_table.h"

namespace velk::tag {
namespace {

TEST(TagOptionTable, NamesAndLettersAreUnique) {
  EXPECT_EQ(testing::rows_by_name(kTagOptionTable.rows).size(), kTagOptionCount);
  std::set<char> letters;
  for (const TagOptionRow& row : kTagOptionTable.rows) {
    ASSERT_NE(row.set, nullptr) << row.name;
    if (row.letter != '\0') {
      EXPECT_TRUE(letters.insert(row.letter).second) << row.name;
    }
  }
}

TEST(TagOptionTable, GetoptsViewIsTheRows) {
  testing::expect_getopt_view_is_rows(kTagOptionTable);
  // The letters as the program has always taken them.
  EXPECT_STREQ(kTagOptionTable.short_options.data(), "tls:a:r:Ri:e:h");
}

TEST(TagOptionTable, EveryOptionTheHelpNamesIsARowWithItsLetter) {
  ::testing::internal::CaptureStdout();
  print_tag_help();
  const std::string help = ::testing::internal::GetCapturedStdout();
  const auto [names, paired] = testing::expect_help_names_rows(help, kTagOptionTable.rows);
  // And every row is in the help.
  for (const TagOptionRow& row : kTagOptionTable.rows) {
    EXPECT_NE(help.find(std::string("--") + row.name), std::string::npos) << row.name;
  }
  EXPECT_GE(names, kTagOptionCount);
  EXPECT_EQ(paired, 9u);
}

}  // namespace
}  // namespace velk::tag
