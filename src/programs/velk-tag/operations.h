// The operations of velk-tag on one file, applied in memory in command-line order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tag/file_edit.h"
#include "tag/tag_options.h"
#include "velk/replaygain.h"

namespace velk::tag {

// A text file that an operation of the file writes (-e, --cue-out), with the text it will hold.
struct TextOutput {
  std::string path;
  std::string text;
  const char* what;  // for messages: "the tags", "the cue sheet"
};

// What an operation needs beyond the file.
struct RunContext {
  std::size_t file_count = 1;  // with several files, each listing names its file
  // With --gain: the file's title measurement, and the album's when every file was measured.
  std::optional<ReplayGainResult> title;
  std::optional<ReplayGainResult> album;
  // Where the file's text outputs wait: they are written only once every operation of the file
  // and the file's own write have succeeded, so that a failed run leaves them as they were.
  std::vector<TextOutput>* outputs = nullptr;
};

// False after printing why; the file must then be left as it was.
[[nodiscard]] bool apply_operation(FileEdit& edit, const Operation& op, const RunContext& context);

// The operations of each kind.
[[nodiscard]] bool apply_listing(FileEdit& edit, const Operation& op, const RunContext& context);
[[nodiscard]] bool apply_tag_edit(FileEdit& edit, const Operation& op, const RunContext& context);
[[nodiscard]] bool apply_cue_sheet(FileEdit& edit, const Operation& op, const RunContext& context);
[[nodiscard]] bool apply_layout(FileEdit& edit, const Operation& op);
[[nodiscard]] bool apply_picture(FileEdit& edit, const Operation& op, const RunContext& context);

// Keeps `text` for the file `path` among the file's text outputs. False after printing why.
[[nodiscard]] bool add_text_output(const FileEdit& edit, const RunContext& context, const std::string& path,
                                   std::string text, const char* what);

// Writes a text output of `edit`: under a temporary name, renamed into place once complete.
// False after printing why.
[[nodiscard]] bool write_text_output(const FileEdit& edit, const TextOutput& output);

// A block the edits have made longer than its 24-bit length can say is refused. False after
// printing why.
[[nodiscard]] bool blocks_fit(FileEdit& edit);

}  // namespace velk::tag
