/*
 * Formats the readers' messages and hands each to the sink, or to the program's own printing when
 * no sink was given.
 */
#include "encode/input_report.h"
#include "format/allocation.h"
#include "common/console.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <utility>

namespace velk::encode {

std::string_view input_base_name(std::string_view path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string_view::npos) cut = path.rfind('\\');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

InputReport::InputReport(std::string_view input_name, MessageSink sink)
    : base_name_(input_base_name(input_name)), sink_(std::move(sink)) {}

void InputReport::print(int level, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list measuring;
  va_copy(measuring, arguments);
  // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
  // the original for the second pass.
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  std::string text;
  if (!allocating([&] {
        if (length > 0) {
          // One byte more for the terminating null vsnprintf writes, which pop_back() then
          // removes.
          text.resize(static_cast<std::size_t>(length) + 1);
          std::vsnprintf(text.data(), text.size(), format, arguments);
          text.pop_back();
        }
      })) {
    text.clear();  // a message lost for want of memory must not end the program
  }
  va_end(arguments);
  // Covers an empty message, a formatting error (negative length) and a failed allocation alike.
  if (text.empty()) return;
  if (sink_)
    sink_(level, text);
  else
    program::print_text(text);
}

}  // namespace velk::encode
