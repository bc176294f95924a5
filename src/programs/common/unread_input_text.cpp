/*
 * Words what was left unread in an input as finished lines, each ending in a newline, for the
 * caller to print. There are at most three, in a fixed order: other logical streams, chained
 * streams, then whatever the kind says about the trailing bytes. An input read completely gives an
 * empty list.
 */
#include "common/unread_input_text.h"

#include <cstdarg>
#include <cstdio>

#include "format/allocation.h"

namespace velk::program {

namespace {

// The attribute has the compiler check the arguments against the format: parameter 2 is the
// format, the values start at 3.
void add_line(std::vector<std::string>& lines, const char* format, ...) __attribute__((format(printf, 2, 3)));

void add_line(std::vector<std::string>& lines, const char* format, ...) {
  char text[160];
  std::va_list values;
  va_start(values, format);
  // Writes at most 160 bytes including the null, so a longer line would be cut and lose its
  // newline.
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  (void)allocating([&] { lines.emplace_back(text); });  // a warning lost, not the run
}

}  // namespace

std::vector<std::string> unread_input_lines(const UnreadInput& unread) {
  std::vector<std::string> lines;
  // The streams first: the bytes outside them are read after them.
  if (const unsigned others = unread.other_streams; others > 0) {
    add_line(lines, "the input holds %u other logical stream%s; %s not read\n", others, others == 1 ? "" : "s",
             others == 1 ? "it was" : "they were");
  }
  if (const unsigned later = unread.later_streams; later == 1) {
    add_line(lines, "another stream follows the end of this one (a chained file); it was not read\n");
  } else if (later > 1) {
    add_line(lines, "%u more streams follow the end of this one (a chained file); they were not read\n", later);
  }
  // The cast makes the argument match %llu whatever integer type the field has.
  const auto bytes = static_cast<unsigned long long>(unread.bytes);
  switch (unread.kind) {
    case UnreadKind::NONE:
      break;
    case UnreadKind::STREAM:
      add_line(lines, "another stream follows the end of this one (%llu bytes); it was not read\n", bytes);
      break;
    case UnreadKind::ID3V1_TAG:
      add_line(lines, "an ID3v1 tag (%llu bytes) follows the end of the stream; it was not read\n", bytes);
      break;
    case UnreadKind::APE_TAG:
      add_line(lines, "an APE tag (%llu bytes) follows the end of the stream; it was not read\n", bytes);
      break;
    case UnreadKind::APE_AND_ID3V1_TAGS:
      add_line(lines, "an APE tag and an ID3v1 tag (%llu bytes) follow the end of the stream; they were not read\n",
               bytes);
      break;
    case UnreadKind::BYTES:
      add_line(lines, "%llu byte%s after the end of the stream %s not read\n", bytes, bytes == 1 ? "" : "s",
               bytes == 1 ? "was" : "were");
      break;
  }
  return lines;
}

}  // namespace velk::program
