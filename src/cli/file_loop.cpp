#include "cli/file_loop.h"

#include <memory>

#include "cli/album_check.h"
#include "cli/per_file.h"
#include "cli/replaygain_store.h"
#include "format/allocation.h"
#include "program/console.h"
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
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_handled_entry(names, i)) continue;
    FileRecord record;
    record.input.name = names[i];
    const int result = options.decode_mode ? decode_one_file(options, run, names[i], record)
                                           : encode_one_file(options, run, names[i], i == 0, i == last, record);
    if (record.output && !run.files.note_written(*record.output, record.output_before)) {
      program::level_print(stderr, 1, "ERROR: allocating memory\n");
      return 1;
    }
    run.deletions.file_done(record.input);
    ++handled;
    if (result != 0) ++failed;
    status |= result;
  }
  run.deletions.run_done();
  if (replay_gain && album != nullptr) return store_album_tags(*album, options, failed, handled);
  return status;
}

}  // namespace velk::cli
