/*
 * Writes the run's messages so that output from several threads does not mix on standard error. A
 * message passes the verbosity test where it has one, takes console_mutex, and is then either
 * appended to the calling thread's HeldMessages or written out. The progress line is shared state:
 * progress_open and progress_width describe what stands on the terminal and change only under the
 * mutex. A thread registers its HeldMessages first; release_held_messages later prints what was
 * kept and switches that thread to direct writing.
 */
#include "common/console.h"

#include <unistd.h>

#include <cstdarg>
#include <mutex>
#include <string>

#include "format/allocation.h"

namespace velk::program {

namespace {

int current_verbosity = 2;

// The progress line on the terminal that waits for its line end, and its width.
bool progress_open = false;
std::size_t progress_width = 0;

// Files run at once write standard error one message at a time; the progress line is theirs
// in common, and a file's kept messages are written while others may be writing.
std::mutex console_mutex;
// One per thread, so that one file's messages can be kept while another's go out. The released
// flag behind it may be set from a different thread, so holding() is called with console_mutex
// held.
thread_local HeldMessages* held_messages = nullptr;

// Whether the calling thread's messages are being kept.
bool holding() { return held_messages != nullptr && !held_messages->released; }

// Keeps `text` for later; a message lost for want of memory must not end the program.
void keep(std::string_view text) {
  (void)allocating([&] { held_messages->text.append(text); });
}

// The caller already holds console_mutex, which is not recursive and must not be locked again
// here.
void end_progress_line_locked() {
  if (!progress_open) return;
  std::fputc('\n', stderr);
  progress_open = false;
  progress_width = 0;
}

std::string formatted(const char* format, std::va_list args);

void print_at_level(std::FILE* stream, int level, const char* format, std::va_list args) {
  if (current_verbosity < level) return;
  // Other streams skip the mutex, the keeping and the progress line, which concern standard error
  // only.
  if (stream != stderr) {
    std::vfprintf(stream, format, args);
    return;
  }
  const std::lock_guard lock(console_mutex);
  if (holding()) {
    keep(formatted(format, args));
    return;
  }
  end_progress_line_locked();
  std::vfprintf(stream, format, args);
}

// The formatted text; empty when memory runs out (a lost progress line must not end the run).
std::string formatted(const char* format, std::va_list args) {
  // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
  // the second pass.
  std::va_list measuring;
  va_copy(measuring, args);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  std::string text;
  if (length <= 0) return text;
  // vsnprintf also writes a terminating null: for "abc" the length is 3 and the buffer 4, and
  // pop_back drops the null again.
  if (!allocating([&] { text.resize(static_cast<std::size_t>(length) + 1); })) {
    return std::string();
  }
  std::vsnprintf(text.data(), text.size(), format, args);
  text.pop_back();
  return text;
}

// "\r" and the text over the open progress line, with blanks where that line was longer.
void overwrite_progress_line(const std::string& text) {
  std::fputc('\r', stderr);
  std::fputs(text.c_str(), stderr);
  // After a line of 20 characters, a text of 15 is followed by 5 blanks, so no old characters stay
  // visible.
  for (std::size_t i = text.size(); i < progress_width; ++i) std::fputc(' ', stderr);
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

void print_usage_error(const char* format, std::va_list args) {
  if (current_verbosity < 1) return;
  const std::lock_guard lock(console_mutex);
  if (holding()) {
    keep(formatted(format, args));
    keep(kUsageHint);
    return;
  }
  end_progress_line_locked();
  std::vfprintf(stderr, format, args);
  std::fputs(kUsageHint, stderr);
  std::fflush(stderr);
}

}  // namespace

int report_usage_error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  print_usage_error(format, args);
  va_end(args);
  // The status is 1 even at verbosity 0, where nothing is printed.
  return 1;
}

bool refuse_usage(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  print_usage_error(format, args);
  va_end(args);
  return false;
}

bool progress_shown() { return current_verbosity >= 2 && ::isatty(STDERR_FILENO) == 1; }

void show_progress(const char* format, ...) {
  if (!progress_shown()) return;
  std::va_list args;
  va_start(args, format);
  // Formatted before the lock is taken, so other threads wait only for the writing.
  const std::string text = formatted(format, args);
  va_end(args);
  if (text.empty()) return;
  const std::lock_guard lock(console_mutex);
  if (holding()) return;
  overwrite_progress_line(text);
  std::fflush(stderr);
  progress_open = true;
  // The length of this text alone is enough for the next update, since the tail of a longer
  // earlier line is already blank.
  progress_width = text.size();
}

void show_closing_line(const char* format, ...) {
  if (current_verbosity < 2) return;
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  const std::lock_guard lock(console_mutex);
  if (holding()) {
    keep(text);
    keep("\n");
    return;
  }
  if (progress_open) {
    overwrite_progress_line(text);
  } else {
    std::fputs(text.c_str(), stderr);
  }
  std::fputc('\n', stderr);
  progress_open = false;
  progress_width = 0;
}

void end_progress_line() {
  const std::lock_guard lock(console_mutex);
  if (!holding()) end_progress_line_locked();
}

void file_message(MessageKind kind, std::string_view base_name, const char* format, ...) {
  if (current_verbosity < 1) return;
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  const std::lock_guard lock(console_mutex);
  if (holding()) {
    keep(base_name);
    keep(": ");
    keep(MessageKindString[static_cast<unsigned>(kind)]);
    keep(text);
    return;
  }
  end_progress_line_locked();
  // The view need not end in a null, so its length goes along as the precision.
  std::fprintf(stderr, "%.*s: %s", static_cast<int>(base_name.size()), base_name.data(),
               MessageKindString[static_cast<unsigned>(kind)]);
  std::fputs(text.c_str(), stderr);
}

void print_text(std::string_view text) {
  const std::lock_guard lock(console_mutex);
  if (holding()) {
    keep(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

// Only the pointer is stored: the caller owns the object and must keep it alive until this thread
// registers another or null.
void hold_messages_of_this_thread(HeldMessages* held) { held_messages = held; }

void release_held_messages(HeldMessages& held) {
  const std::lock_guard lock(console_mutex);
  // A second release ends here, so kept text is written once.
  if (held.released) return;
  if (!held.text.empty()) {
    end_progress_line_locked();
    std::fwrite(held.text.data(), 1, held.text.size(), stderr);
  }
  held.text = std::string();
  // Set under the same lock as the write above, so the file's next message cannot overtake its
  // kept ones.
  held.released = true;
}

void file_state_line(std::string_view base_name, const char* state_name) {
  // For "a.wav" the width is 6, which prints six blanks before " state".
  level_print(stderr, 1, "%*s state = %s\n", static_cast<int>(base_name.size() + 1), "", state_name);
}

std::string_view base_name_of(std::string_view path) {
  // A backslash counts only when there is no "/": "a\b/c.wav" gives "c.wav", "a\b.wav" gives
  // "b.wav", and a path ending in "/" gives an empty name.
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace velk::program
