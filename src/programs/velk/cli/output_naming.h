// Names of output files: the encoded name (".velk" or ".ogg"), the decoded name (".wav",
// ".aiff", ".raw" or ".ana"), both built by compose_output_name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/options.h"

namespace velk::cli {

// -o when given; "-" for standard input or -c; otherwise --output-dir and the input's base
// name, or the --output-prefix and the input, with the extension of the last path component
// replaced. "_new" goes before the extension only where the name would otherwise be the
// input's own. None when the name would not fit kOutputNameCapacity.
std::optional<std::string> compose_output_name(const program::ProgramOptions& options, std::string_view input_name,
                                               std::string_view extension);

std::optional<std::string> encoded_output_name(const program::ProgramOptions& options, std::string_view input_name);
std::optional<std::string> decoded_output_name(const program::ProgramOptions& options, std::string_view input_name);

// True if `name` ends in `suffix`, ASCII case ignored.
[[nodiscard]] bool ends_with_ignoring_case(std::string_view name, std::string_view suffix);

}  // namespace velk::cli
