#include "cli/file_loop.h"

#include <memory>

#include "cli/per_file.h"
#include "cli/replaygain_store.h"
#include "format/allocation.h"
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
  program::SectorReservoir reservoir;
  // With --replay-gain the run is one album and every file encoded one of its titles. When it
  // cannot be made, each file says so as it reaches the encoder.
  const bool replay_gain = !options.decode_mode && options.replay_gain;
  const std::unique_ptr<ReplayGain> album = replay_gain ? make_unique_or_null<ReplayGain>() : nullptr;
  int status = 0;
  unsigned handled = 0;
  unsigned failed = 0;
  const auto& names = options.file_names;
  const std::size_t last = last_handled_index(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_handled_entry(names, i)) continue;
    const int result = options.decode_mode ? decode_one_file(options, names[i])
                                           : encode_one_file(options, reservoir, album.get(), names[i], i == 0, i == last);
    ++handled;
    if (result != 0) ++failed;
    status |= result;
  }
  if (replay_gain && album != nullptr) return store_album_tags(*album, options, failed, handled);
  return status;
}

}  // namespace velk::cli
