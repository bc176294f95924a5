#include "cli/file_loop.h"

#include <memory>

#include "cli/files_at_once.h"
#include "cli/per_file.h"
#include "cli/replaygain_store.h"
#include "format/allocation.h"
#include "program/file_batch.h"
#include "program/thread_count.h"
#include "velk/replaygain.h"

namespace velk::cli {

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

int process_files(program::ProgramOptions& options) {
  const unsigned threads = program::thread_count(options.threads);
  const auto& names = options.file_names;
  const std::size_t last = last_handled_index(names);
  program::SectorReservoir reservoir;
  if (files_may_run_at_once(options, threads)) {
    // No "-" among them, so every entry is handled; no album, no reservoir shared in use.
    return program::run_files_at_once(names.size(), threads, [&](std::size_t i, unsigned file_threads) {
      return options.decode_mode ? decode_one_file(options, names[i], file_threads)
                                 : encode_one_file(options, reservoir, nullptr, names[i], i == 0, i == last, file_threads);
    });
  }
  // With --replay-gain the run is one album and every file encoded one of its titles. When it
  // cannot be made, each file says so as it reaches the encoder.
  const bool replay_gain = !options.decode_mode && options.replay_gain;
  const std::unique_ptr<ReplayGain> album = replay_gain ? make_unique_or_null<ReplayGain>() : nullptr;
  int status = 0;
  unsigned handled = 0;
  unsigned failed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_handled_entry(names, i)) continue;
    const int result = options.decode_mode ? decode_one_file(options, names[i], threads)
                                           : encode_one_file(options, reservoir, album.get(), names[i], i == 0, i == last, threads);
    ++handled;
    if (result != 0) ++failed;
    status |= result;
  }
  if (replay_gain && album != nullptr) return store_album_tags(*album, options, failed, handled);
  return status;
}

}  // namespace velk::cli
