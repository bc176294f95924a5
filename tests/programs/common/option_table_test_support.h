// Checks that hold for every option table of program/option_rows.h: getopt_long's view of it
// is its rows, a code leads back to its row, and the options a help text names are rows with
// the letters the help gives them.
#pragma once

#include <getopt.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/option_rows.h"

namespace velk::testing {

template <typename Row, std::size_t N>
std::map<std::string, const Row*> rows_by_name(const std::array<Row, N>& rows) {
  std::map<std::string, const Row*> by_name;
  for (const Row& row : rows) by_name[row.name] = &row;
  return by_name;
}

template <typename Row, std::size_t N>
void expect_getopt_view_is_rows(const program::OptionTable<Row, N>& table) {
  const std::array<Row, N>& rows = table.rows;
  const std::array<option, N + 1>& long_options = table.long_options;
  const auto row_of_code = [&table](int code) { return table.row_of_code(code); };
  for (std::size_t i = 0; i < N; ++i) {
    const option& entry = long_options[i];
    const Row& row = rows[i];
    EXPECT_STREQ(entry.name, row.name);
    EXPECT_EQ(entry.has_arg, row.argument) << row.name;
    EXPECT_EQ(entry.flag, nullptr) << row.name;
    const Row* found = row_of_code(entry.val);
    ASSERT_NE(found, nullptr) << row.name;
    EXPECT_EQ(found->set, row.set) << row.name;
    if (row.letter != '\0') {
      EXPECT_EQ(entry.val, row.letter) << row.name;
    } else {
      EXPECT_GT(entry.val, 255) << row.name;
    }
  }
  EXPECT_EQ(long_options[N].name, nullptr);
  EXPECT_EQ(row_of_code('?'), nullptr);
  EXPECT_EQ(row_of_code(':'), nullptr);
  EXPECT_EQ(row_of_code(program::kFirstLongOnlyCode + static_cast<int>(N)), nullptr);

  // Each letter once, with ":" exactly when it takes an argument.
  const std::string letters(table.short_options.data());
  std::set<char> seen;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char letter = letters[i];
    ASSERT_NE(letter, ':') << letters;
    EXPECT_TRUE(seen.insert(letter).second) << letter;
    const Row* row = row_of_code(letter);
    ASSERT_NE(row, nullptr) << letter;
    const bool colon = i + 1 < letters.size() && letters[i + 1] == ':';
    EXPECT_EQ(colon, row->argument == required_argument) << letter;
    if (colon) ++i;
  }
  std::set<char> in_rows;
  for (const Row& row : rows) {
    if (row.letter != '\0') in_rows.insert(row.letter);
  }
  EXPECT_EQ(seen, in_rows);
}

inline bool option_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The option names of the texts: each "--" followed by a lower-case letter or a digit, up to the
// end of the name.
inline std::vector<std::string> long_names_in(const std::string& texts) {
  std::vector<std::string> names;
  for (std::size_t at = texts.find("--"); at != std::string::npos; at = texts.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < texts.size() && option_name_char(texts[end])) ++end;
    if (end > at + 2 && texts[at + 2] != '-') names.push_back(texts.substr(at + 2, end - at - 2));
  }
  return names;
}

// Every option the help texts name is a row, and the letter of each "  -j, --threads=#" at the
// start of a line is its row's. Returns how many names and how many such lines there were.
template <typename Row, std::size_t N>
std::pair<std::size_t, std::size_t> expect_help_names_rows(const std::string& texts, const std::array<Row, N>& table) {
  const std::map<std::string, const Row*> rows = rows_by_name(table);
  const std::vector<std::string> names = long_names_in(texts);
  for (const std::string& name : names) EXPECT_TRUE(rows.contains(name)) << "--" << name;
  std::size_t paired = 0;
  std::istringstream lines(texts);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t dash = line.find_first_not_of(' ');
    if (dash == 0 || dash == std::string::npos || line.compare(dash, 1, "-") != 0 ||
        line.compare(dash + 2, 4, ", --") != 0) {
      continue;
    }
    const std::vector<std::string> named = long_names_in(line.substr(dash + 4));
    EXPECT_FALSE(named.empty()) << line;
    if (named.empty()) continue;
    ++paired;
    const auto row = rows.find(named.front());
    EXPECT_NE(row, rows.end()) << line;
    if (row != rows.end()) {
      EXPECT_EQ(row->second->letter, line[dash + 1]) << line;
    }
  }
  return {names.size(), paired};
}

}  // namespace velk::testing
