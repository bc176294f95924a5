/*
 * Prints the program's messages, filtered by one process-wide verbosity level that set_verbosity
 * changes for every later call. The variadic functions wrap their arguments in a va_list and pass
 * it to a shared helper or to vfprintf. Silencing output does not alter return values: a usage
 * error still yields 1 or false at level 0.
 */
#include "program/console.h"

#include <cstdarg>

namespace velk::program {

namespace {

int current_verbosity = 2;

void print_at_level(std::FILE* stream, int level, const char* format, std::va_list args) {
  if (current_verbosity >= level) std::vfprintf(stream, format, args);
}

}  // namespace

int verbosity() { return current_verbosity; }

void set_verbosity(int level) { current_verbosity = level; }

void level_print(std::FILE* stream, int level, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  print_at_level(stream, level, format, args);
  va_end(args);
}

namespace {

// Standard error is flushed before the hint goes to standard output, so the message comes first
// when both reach the same terminal.
void print_usage_error(const char* format, std::va_list args) {
  if (current_verbosity < 1) return;
  std::vfprintf(stderr, format, args);
  std::fflush(stderr);
  std::fputs(kUsageHint, stdout);
  std::fflush(stdout);
}

}  // namespace

int report_usage_error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  print_usage_error(format, args);
  va_end(args);
  return 1;
}

bool refuse_usage(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  print_usage_error(format, args);
  va_end(args);
  return false;
}

// No separator or newline is added after the kind, so the format brings its own, as in " opening
// cuesheet" or ", cuesheet". MessageKindString is indexed by the enum's value, so their orders
// must match.
void file_message(MessageKind kind, std::string_view base_name, const char* format, ...) {
  if (current_verbosity < 1) return;
  std::fprintf(stderr, "%.*s: %s", static_cast<int>(base_name.size()), base_name.data(),
               MessageKindString[static_cast<unsigned>(kind)]);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void file_state_line(std::string_view base_name, const char* state_name) {
  // For "a.wav" the width is 6; with the space that follows, "state" starts in the column where
  // "ERROR" did after "a.wav: ".
  level_print(stderr, 1, "%*s state = %s\n", static_cast<int>(base_name.size() + 1), "", state_name);
}

// The result points into path and lives no longer than its characters. A path ending in "/" gives
// an empty name.
std::string_view base_name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace velk::program
