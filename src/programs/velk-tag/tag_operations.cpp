// The tag operations: -s, -a, -r, -R, -i, -e, --gain and --no-gain, on the first
// VORBIS_COMMENT block (a new one when the file has none and a tag is added).
#include <array>
#include <string>

#include "common/console.h"
#include "common/cue_sheet_import.h"
#include "common/replaygain_messages.h"
#include "tag/operations.h"
#include "tag/shown_text.h"
#include "tag/tag_text.h"
#include "velk/metadata.h"
#include "velk/replaygain.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

namespace {

// The names that --no-gain hands to remove_names, kept as C strings because that function takes a
// span of them.
constexpr std::array<const char*, 4> kReplayGainTags = {kReplayGainTrackGain, kReplayGainTrackPeak,
                                                        kReplayGainAlbumGain, kReplayGainAlbumPeak};

// Returns false so that a failing step can report and return in one statement.
bool out_of_memory(const FileEdit& edit) {
  file_message(MessageKind::ERROR, edit.name(), " allocating memory for its tags\n");
  return false;
}

// Copies the bytes of NAME=VALUE as they are, without adding a terminating null.
VorbisCommentEntry entry_of(const std::string& text) {
  VorbisCommentEntry entry;
  entry.entry.assign(text.begin(), text.end());
  return entry;
}

// The tags to edit; null after printing why.
StreamMetadata* tags_block(FileEdit& edit) {
  // Meant for operations that add tags, as a missing block is created here. Removal and export use
  // first_block instead, so they leave a file without tags as it is.
  StreamMetadata* block = block_to_edit(edit.chain(), MetadataType::VORBIS_COMMENT);
  if (block == nullptr) out_of_memory(edit);
  return block;
}

// Serves -s with replace set, and -a and -i without it. A failure midway leaves the earlier
// entries in the block in memory, so the false result must keep the edit from being written.
bool add_entries(FileEdit& edit, const std::vector<std::string>& entries, bool replace) {
  // Returns before tags_block, so an import that yielded no entries does not give the file an
  // empty block.
  if (entries.empty()) return true;
  StreamMetadata* block = tags_block(edit);
  if (block == nullptr) return false;
  for (const std::string& text : entries) {
    VorbisCommentEntry entry = entry_of(text);
    // Replacing drops the old values of the name: with A=1 and A=2 stored, setting A=3 leaves A=3
    // alone. Appending keeps them, so two imported lines of one name both stay.
    const bool done = replace ? comments_replace(*block, entry, true, false) : comments_append(*block, entry, false);
    if (!done) return out_of_memory(edit);
  }
  return true;
}

// A missing block counts as success, since there is nothing to remove.
bool remove_names(FileEdit& edit, std::span<const char* const> names) {
  StreamMetadata* block = first_block(edit.chain(), MetadataType::VORBIS_COMMENT);
  if (block == nullptr) return true;
  for (const char* name : names) {
    // A negative result is the failure; zero, for a name that was not there, passes.
    if (comments_remove_all(*block, name) < 0) return out_of_memory(edit);
  }
  return true;
}

// The order of the tests carries the result: no block is success, then a successful resize to
// zero, and out_of_memory is reached when the resize failed.
bool remove_all(FileEdit& edit) {
  StreamMetadata* block = first_block(edit.chain(), MetadataType::VORBIS_COMMENT);
  return block == nullptr || comments_resize(*block, 0) || out_of_memory(edit);
}

// Exports the tags as they stand at this point in the operations: "-s A=1 -e out" includes A=1,
// "-e out -s A=1" does not. The text is gathered in memory and handed over at the end, so an error
// on the way leaves no partial output. Without a block the text is empty and still handed over.
bool export_tags(FileEdit& edit, const std::string& path, const RunContext& context) {
  std::string text;
  if (const StreamMetadata* block = first_block(edit.chain(), MetadataType::VORBIS_COMMENT)) {
    for (const VorbisCommentEntry& entry : std::get<VorbisComment>(block->data).comments) {
      // A cue sheet's whole text is lines by nature, and --cue-out is the way it comes out.
      if (comment_name_matches(entry, program::kCueSheetTagName)) {
        // A notice and not an error: the tag is skipped and the export goes on.
        file_message(MessageKind::INFO, edit.name(),
                     ": the CUESHEET tag is not exported: it holds a cue sheet's "
                     "lines, which --cue-out writes\n");
        continue;
      }
      if (!fits_one_line(entry.view())) {
        const std::string_view view = entry.view();
        std::string start;  // the message goes to a terminal too
        // Shows the tag up to its first line break, or 64 bytes at most: "COMMENT=one\ntwo" breaks
        // at position 11 and shows as COMMENT=one. Without a break, find_first_of gives npos and
        // the minimum is 64.
        append_shown(start, view.substr(0, std::min<std::size_t>(view.find_first_of("\r\n"), 64)));
        file_message(MessageKind::ERROR, edit.name(),
                     ": a tag holds a line break, which a NAME=VALUE line cannot (--json shows it): %s\n",
                     start.c_str());
        return false;
      }
      text += entry.view();
      text += '\n';
    }
  }
  return add_text_output(edit, context, path, std::move(text), "the tags");
}

// The rules of the encoder's --replay-gain: title tags for every file measured, album tags
// only when every file was.
bool store_gain(FileEdit& edit, const RunContext& context) {
  // Tested before tags_block, so a missing measurement does not leave a new empty block behind.
  if (!context.title) {
    file_message(MessageKind::ERROR, edit.name(), ": no ReplayGain measurement\n");
    return false;
  }
  StreamMetadata* block = tags_block(edit);
  if (block == nullptr) return false;
  // The store functions return null on success and the error's text otherwise.
  if (const char* error = replaygain_store_title(*block, context.title->gain, context.title->peak)) {
    program::report_replaygain_store_failure(edit.name(), "title", error);
    return false;
  }
  // A title without an album measurement is a success with the title tags alone.
  if (!context.album) return true;
  if (const char* error = replaygain_store_album(*block, context.album->gain, context.album->peak)) {
    program::report_replaygain_store_failure(edit.name(), "album", error);
    return false;
  }
  return true;
}

}  // namespace

// Handles the eight kinds that concern tags. Another kind ends in the default, which returns false
// without a message, so the caller has to choose this function by kind.
bool apply_tag_edit(FileEdit& edit, const Operation& op, const RunContext& context) {
  switch (op.kind) {
    case OperationKind::SET_TAG:
      return add_entries(edit, op.entries, true);
    case OperationKind::ADD_TAG:
    case OperationKind::IMPORT_TAGS:
      // Adding and importing differ in where the entries came from; the import file was already
      // read when the option was parsed.
      return add_entries(edit, op.entries, false);
    case OperationKind::REMOVE_TAG: {
      // An array of one, so that a single name takes the same path as the four ReplayGain names.
      const std::array<const char*, 1> names = {op.argument.c_str()};
      return remove_names(edit, names);
    }
    case OperationKind::REMOVE_ALL_TAGS:
      return remove_all(edit);
    case OperationKind::EXPORT_TAGS:
      return export_tags(edit, op.argument, context);
    case OperationKind::ADD_GAIN:
      return store_gain(edit, context);
    case OperationKind::REMOVE_GAIN:
      return remove_names(edit, kReplayGainTags);
    default:
      return false;
  }
}

}  // namespace velk::tag
