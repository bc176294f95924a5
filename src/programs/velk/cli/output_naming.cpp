/*
 * Derives an output file's name from the options and the input's name. The encoding and decoding
 * entry points only choose the extension; compose_output_name does the rest, trying an explicit
 * name first, then standard output, then a directory or prefix. Only that last way replaces the
 * extension and keeps the name apart from the input's, while the length limit holds for all three.
 */
#include "cli/output_naming.h"

#include <algorithm>

#include "common/console.h"

namespace velk::cli {

namespace {

// Works on ASCII alone, so the result doesn't depend on the locale velk_main sets, as std::tolower
// would.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  // Without this test the subtraction below would wrap around for a short name, and substr would
  // throw.
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

std::optional<std::string> compose_output_name(const program::ProgramOptions& options, std::string_view input_name,
                                               std::string_view extension) {
  std::string name;
  if (options.output_name) {
    name = *options.output_name;
  } else if (input_name == "-" || options.write_to_stdout) {
    name = "-";
  } else {
    if (options.output_dir) {
      name = *options.output_dir;
      // An empty directory gets no slash, since "/" before the base name would point at the root
      // directory.
      if (!name.empty() && name.back() != '/') name += '/';
      name += program::base_name_of(input_name);
    } else {
      name = options.output_prefix.value_or("") + std::string(input_name);
    }
    // Only the last path component has an extension: "./song" and "dir.v1/song" have none.
    const std::size_t component = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    const std::size_t dot = name.rfind('.');
    // In "dir.v1/song" the last dot is at 3 and the last component starts at 7, so nothing is cut.
    if (dot != std::string::npos && dot >= component) name.erase(dot);
    // The extension now ends the name, so "_new" can be placed by counting back from the end:
    // "song.wav" becomes "song_new.wav".
    name += extension;
    // "_new" only where the output would otherwise have the input's own name; any other way
    // to the input itself is refused once the files are opened.
    if (name == input_name) name.insert(name.size() - extension.size(), "_new");
  }
  if (name.size() >= program::kOutputNameCapacity) return std::nullopt;
  return name;
}

std::optional<std::string> encoded_output_name(const program::ProgramOptions& options, std::string_view input_name) {
  return compose_output_name(options, input_name, options.ogg_transport ? ".ogg" : ".velk");
}

std::optional<std::string> decoded_output_name(const program::ProgramOptions& options, std::string_view input_name) {
  // The first match wins: analysis goes before raw, and raw before AIFF.
  const char* extension = options.analyze             ? ".ana"
                          : options.force_raw_format  ? ".raw"
                          : options.force_aiff_format ? ".aiff"
                                                      : ".wav";
  return compose_output_name(options, input_name, extension);
}

}  // namespace velk::cli
