// An option table as both programs keep theirs: one row per option with its name, its letter,
// the kind of argument it takes and the setter that applies it. getopt_long's view of a table
// (the long options in table order, which resolves abbreviations, and the short-option string)
// is built from its rows, and a code getopt_long returns leads back to its row.
#pragma once

#include <getopt.h>

#include <array>
#include <cstddef>

namespace velk::program {

// One use of an option: its argument (null for none) and the name messages give it.
struct OptionUse {
  const char* argument = nullptr;
  const char* label = "";
};

template <typename Setter>
struct OptionRow {
  const char* name;
  int argument;  // no_argument, required_argument or optional_argument
  char letter;   // '\0' for a long option alone
  Setter set;
};

template <typename Setter>
constexpr OptionRow<Setter> with_letter(const char* name, int argument, char letter, Setter set) {
  return {name, argument, letter, set};
}

template <typename Setter>
constexpr OptionRow<Setter> long_only(const char* name, int argument, Setter set) {
  return {name, argument, '\0', set};
}

// The code of a long option alone: its row's index above every character code.
inline constexpr int kFirstLongOnlyCode = 256;

template <typename Row, std::size_t N>
constexpr int option_code(const std::array<Row, N>& rows, std::size_t index) {
  return rows[index].letter != '\0' ? rows[index].letter : kFirstLongOnlyCode + static_cast<int>(index);
}

// Every row, then the terminating entry.
template <typename Row, std::size_t N>
constexpr std::array<option, N + 1> long_options_of(const std::array<Row, N>& rows) {
  std::array<option, N + 1> options{};
  for (std::size_t i = 0; i < N; ++i) options[i] = {rows[i].name, rows[i].argument, nullptr, option_code(rows, i)};
  options[N] = {nullptr, 0, nullptr, 0};
  return options;
}

// Each letter once, followed by ":" when it takes an argument.
template <typename Row, std::size_t N>
constexpr std::array<char, 2 * N + 1> short_options_of(const std::array<Row, N>& rows) {
  std::array<char, 2 * N + 1> letters{};
  std::size_t end = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const char letter = rows[i].letter;
    bool seen = letter == '\0';
    for (std::size_t j = 0; j < end && !seen; ++j) seen = letters[j] == letter;
    if (seen) continue;
    letters[end++] = letter;
    if (rows[i].argument == required_argument) letters[end++] = ':';
  }
  return letters;
}

// A table's rows with getopt_long's view of them, made once from the rows.
template <typename Row, std::size_t N>
struct OptionTable {
  static constexpr std::size_t kCount = N;

  std::array<Row, N> rows;
  std::array<option, N + 1> long_options;
  std::array<char, 2 * N + 1> short_options;

  constexpr explicit OptionTable(const std::array<Row, N>& table)
      : rows(table), long_options(long_options_of(table)), short_options(short_options_of(table)) {}

  // The row that getopt_long's code names; null for a code of no row.
  [[nodiscard]] constexpr const Row* row_of_code(int code) const {
    if (code >= kFirstLongOnlyCode) {
      const auto index = static_cast<std::size_t>(code - kFirstLongOnlyCode);
      return index < N && rows[index].letter == '\0' ? &rows[index] : nullptr;
    }
    for (const Row& row : rows) {
      if (row.letter != '\0' && row.letter == code) return &row;
    }
    return nullptr;
  }
};

}  // namespace velk::program
