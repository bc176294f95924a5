// Console output: the verbosity level and the levelled print that every front-end message
// goes through, the usage-error report, and the forms of the per-file messages.
#pragma once

#include <array>
#include <cstdio>
#include <string_view>

namespace velk::program {

// 0 prints nothing, 1 errors, warnings and notes, 2 (the default) also the banner, the
// settings line, progress and statistics.
int verbosity();
void set_verbosity(int level);

// printf to `stream` when the verbosity is at least `level`.
void level_print(std::FILE* stream, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

inline constexpr const char* kUsageHint =
    "Type \"velk\" for a usage summary or \"velk --help\" for all options\n";

// The message to standard error and the usage hint to standard output (verbosity 1 and up).
// Returns 1, the status of a usage error.
int report_usage_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// report_usage_error, returning false so that a check can hand it on.
[[nodiscard]] bool refuse_usage(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class MessageKind : unsigned { ERROR, WARNING, INFO };
inline constexpr std::array<const char*, 3> MessageKindString = {"ERROR", "WARNING", "INFO"};

// "<base name>: ERROR" (or WARNING, INFO) followed by the formatted text, at level 1.
void file_message(MessageKind kind, std::string_view base_name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "%*s state = %s\n": the state name aligned under the message after the base name of the
// line before (a width of the base name's length + 1).
void file_state_line(std::string_view base_name, const char* state_name);

// Where bug reports go, named in the verify-failure and unparseable-stream advice.
inline constexpr const char* kBugReportAddress = "https://velk.invalid/bugs";

// The input name after its last "/" (or, without one, its last "\").
std::string_view base_name_of(std::string_view path);

}  // namespace velk::program
