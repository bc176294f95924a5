// Console output: the verbosity level and the levelled print that every front-end message
// goes through, the usage-error report, the progress line, and the forms of the per-file
// messages.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace velk::program {

// 0 prints nothing, 1 errors, warnings and notes, 2 (the default) also the banner, the
// settings line, progress and statistics.
int verbosity();
void set_verbosity(int level);

// printf to `stream` when the verbosity is at least `level`. Text for standard error first
// ends an open progress line.
void level_print(std::FILE* stream, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

inline constexpr const char* kUsageHint = "Type \"velk\" for a usage summary or \"velk --help\" for all options\n";

// The message and then the usage hint, both to standard error (verbosity 1 and up): standard
// output may be the encoded or decoded stream. Returns 1, the status of a usage error.
int report_usage_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// report_usage_error, returning false so that a check can hand it on.
[[nodiscard]] bool refuse_usage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The progress line of a file, at verbosity 2 and only when standard error is a terminal (in
// a log its updates would pile up): each update starts with a carriage return and overwrites
// the one before, padded to cover a longer one. Every other message ends it first.
void show_progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The closing statistics line of a file, at verbosity 2 wherever standard error goes; on a
// terminal it takes the place of the progress line.
void show_closing_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line end when a progress line is open.
void end_progress_line();
// Whether progress lines are shown at all (verbosity 2 and standard error a terminal).
bool progress_shown();

enum class MessageKind : unsigned { ERROR, WARNING, INFO };
inline constexpr std::array<const char*, 3> MessageKindString = {"ERROR", "WARNING", "INFO"};

// "<base name>: ERROR" (or WARNING, INFO) followed by the formatted text, at level 1.
void file_message(MessageKind kind, std::string_view base_name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "%*s state = %s\n": the state name aligned under the message after the base name of the
// line before (a width of the base name's length + 1).
void file_state_line(std::string_view base_name, const char* state_name);

// Text to standard error as it is, whatever the verbosity, without ending a progress line.
void print_text(std::string_view text);

// The standard-error messages of a file that runs beside the one whose turn it is, kept until
// its turn so that every file's messages come out together and in the order of the files. Its
// progress lines are left out while they are kept; once released, it writes straight through.
struct HeldMessages {
  std::string text;
  bool released = false;
};
// The messages of the calling thread go to `held` (null: straight to standard error).
void hold_messages_of_this_thread(HeldMessages* held);
// Writes what `held` kept and lets its file write straight through from now on.
void release_held_messages(HeldMessages& held);

// Where bug reports go, named in the verify-failure and unparseable-stream advice.
inline constexpr const char* kBugReportAddress = "https://velk.invalid/bugs";

// The input name after its last "/" (or, without one, its last "\").
std::string_view base_name_of(std::string_view path);

}  // namespace velk::program
