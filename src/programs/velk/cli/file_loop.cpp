#include "cli/file_loop.h"

#include <memory>
#include <mutex>

#include "cli/album_check.h"
#include "cli/files_at_once.h"
#include "cli/per_file.h"
#include "cli/replaygain_store.h"
#include "format/allocation.h"
#include "common/console.h"
#include "common/file_batch.h"
#include "velk/threads.h"
#include "velk/replaygain.h"

namespace velk::cli {

using program::file_message;
using program::MessageKind;

bool is_handled_entry(const std::vector<std::string>& names, std::size_t index) {
  return index == 0 || names[index] != "-";
}

std::size_t last_handled_index(const std::vector<std::string>& names) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (is_handled_entry(names, i)) last = i;
  }
  return last;
}

bool output_allowed(const Run& run, const std::string& output_name, const std::string& input_name) {
  const std::string_view base = program::base_name_of(input_name);
  switch (run.files.clash_of(output_name, input_name)) {
    case OutputClash::NONE:
    case OutputClash::OWN_INPUT:
      return true;
    case OutputClash::OTHER_INPUT:
      file_message(MessageKind::ERROR, base, ": the output file %s is one of the input files\n", output_name.c_str());
      return false;
    case OutputClash::WRITTEN:
      file_message(MessageKind::ERROR, base, ": the output file %s was written by this run already\n",
                   output_name.c_str());
      return false;
    case OutputClash::NO_MEMORY:
      file_message(MessageKind::ERROR, base, " allocating memory\n");
      return false;
  }
  return false;
}

namespace {

// One file and what the run notes of it once it is done: 1 for a failure, -1 when memory ran
// out for the notes (which ends the run).
int handle_file(program::ProgramOptions& options, Run& run, std::size_t i, bool last, unsigned threads) {
  const std::string& name = options.file_names[i];
  FileRecord record;
  record.input.name = name;
  const int result = options.decode_mode ? decode_one_file(options, run, name, record, threads)
                                         : encode_one_file(options, run, name, i == 0, last, record, threads);
  if (record.output && !run.files.note_written(*record.output, record.output_before)) {
    program::level_print(stderr, 1, "ERROR: allocating memory\n");
    return -1;
  }
  const std::lock_guard lock(run.deletions_mutex);
  run.deletions.file_done(record.input);
  return result;
}

}  // namespace

int process_files(program::ProgramOptions& options) {
  // Decoding deletes its input only when it writes the audio out.
  Run run(options.delete_input_file && !(options.decode_mode && (options.test_mode || options.analyze)));
  const auto& names = options.file_names;
  if (!run.files.note_inputs(names)) {
    program::level_print(stderr, 1, "ERROR: allocating memory\n");
    return 1;
  }
  // With --replay-gain the run is one album and every file encoded one of its titles. When it
  // cannot be made, each file says so as it reaches the encoder.
  const bool replay_gain = !options.decode_mode && options.replay_gain;
  if (replay_gain && !album_inputs_agree(options)) return 1;
  const std::unique_ptr<ReplayGain> album = replay_gain ? make_unique_or_null<ReplayGain>() : nullptr;
  run.album = album.get();
  int status = 0;
  unsigned handled = 0;
  unsigned failed = 0;
  const std::size_t last = last_handled_index(names);
  // The parse refused what the rule does not take.
  const unsigned threads = resolve_threads(options.threads).value_or(1);
  if (files_may_run_at_once(options, threads)) {
    // No "-" among them, so every entry is handled; no album, no samples carried between files.
    const int batch = program::run_files_at_once(names.size(), threads, [&](std::size_t i, unsigned file_threads) {
      return handle_file(options, run, i, i == last, file_threads);
    });
    run.deletions.run_done();
    return batch < 0 ? 1 : batch;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_handled_entry(names, i)) continue;
    const int result = handle_file(options, run, i, i == last, threads);
    if (result < 0) return 1;
    ++handled;
    if (result != 0) ++failed;
    status |= result;
  }
  run.deletions.run_done();
  if (replay_gain && album != nullptr) return store_album_tags(*album, options, failed, handled);
  return status;
}

}  // namespace velk::cli
