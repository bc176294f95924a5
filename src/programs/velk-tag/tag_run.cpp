#include "tag/tag_run.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "common/console.h"
#include "common/replaygain_messages.h"
#include "tag/file_edit.h"
#include "tag/operations.h"
#include "tag/stream_scan.h"
#include "velk/replaygain.h"

namespace velk::tag {

namespace {

// One file of the run: its edit, once opened, and its title's ReplayGain.
struct FileWork {
  std::unique_ptr<FileEdit> edit;
  std::optional<ReplayGainResult> title;
  bool failed = false;
};

bool needs_frames(const TagOptions& options) {
  return has_operation(options, OperationKind::ADD_SEEK_POINTS) ||
         has_operation(options, OperationKind::IMPORT_CUE_SHEET);
}

// Opens the file and measures its title into the album; the frames found on the way are kept
// when the operations need them.
bool measure(FileWork& work, const std::string& name, ReplayGain* album, bool keep_frames) {
  work.edit = std::make_unique<FileEdit>();
  if (!work.edit->open(name)) return false;
  const StreamInfo& info = work.edit->stream_info();
  if (!program::begin_replaygain_title(name, album, info.channels, info.sample_rate, "--gain")) return false;
  std::optional<StreamScan> scan = scan_stream(work.edit->path(), name, info, album);
  if (!scan) {
    album->discard_title();
    return false;
  }
  work.title = album->title_result();
  if (keep_frames) work.edit->set_scan(std::move(*scan));
  return true;
}

bool edit_file(FileWork& work, const std::string& name, const TagOptions& options, RunContext context) {
  if (!work.edit) {
    work.edit = std::make_unique<FileEdit>();
    if (!work.edit->open(name)) return false;
  }
  context.title = work.title;
  std::vector<TextOutput> outputs;
  context.outputs = &outputs;
  for (const Operation& op : options.operations) {
    if (!apply_operation(*work.edit, op, context)) return false;
  }
  if (!work.edit->write(options.rewrite, options.keep_time)) return false;
  // The text outputs only now: a run that failed before this point leaves them as they were.
  bool written = true;
  for (const TextOutput& output : outputs) written = write_text_output(*work.edit, output) && written;
  return written;
}

}  // namespace

int run_tag_operations(const TagOptions& options) {
  std::vector<FileWork> files(options.files.size());
  RunContext context;
  context.file_count = files.size();
  if (has_operation(options, OperationKind::ADD_GAIN)) {
    // The album gain needs every title before any file is written.
    const std::unique_ptr<ReplayGain> album = std::make_unique<ReplayGain>();
    unsigned failed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!measure(files[i], options.files[i], album.get(), needs_frames(options))) {
        files[i].failed = true;
        ++failed;
      }
    }
    if (failed == 0) {
      context.album = album->album_result();
    } else {
      program::warn_album_tags_not_written(failed, static_cast<unsigned>(files.size()));
    }
  }
  int status = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Its edit goes before the next file's, and its memory with it.
    if (files[i].failed || !edit_file(files[i], options.files[i], options, context)) status = 1;
    files[i].edit.reset();
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    program::level_print(stderr, 1, "ERROR: writing to standard output\n");
    status = 1;
  }
  return status;
}

}  // namespace velk::tag
