#include "cli/file_loop.h"

#include <cstdio>

#include "program/console.h"
#include "cli/output_naming.h"
#include "cli/per_file.h"
#include "cli/replaygain_calls.h"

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

namespace {

int store_album_gain(const program::ProgramOptions& options) {
  float gain = 0.0f;
  float peak = 0.0f;
  replaygain_album_result(gain, peak);
  int status = 0;
  const auto& names = options.file_names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_handled_entry(names, i)) continue;
    const std::optional<std::string> output_name = encoded_output_name(options, names[i]);
    if (!output_name) {
      program::level_print(stderr, 1, "ERROR: filename too long: %s\n", names[i].c_str());
      return 1;
    }
    if (names[i] == "-") {
      program::level_print(stderr, 1, "internal error\n");
      return 2;
    }
    if (replaygain_store_album_in_file(*output_name, gain, peak, true) != nullptr) {
      file_message(MessageKind::ERROR, output_name->c_str(), " writing ReplayGain album tags\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace

int process_files(program::ProgramOptions& options) {
  program::SectorReservoir reservoir;
  int status = 0;
  const auto& names = options.file_names;
  const std::size_t last = last_handled_index(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_handled_entry(names, i)) continue;
    if (options.decode_mode) {
      status |= decode_one_file(options, names[i]);
    } else {
      status |= encode_one_file(options, reservoir, names[i], i == 0, i == last);
    }
  }
  if (!options.decode_mode && options.replay_gain && status == 0) status = store_album_gain(options);
  return status;
}

}  // namespace velk::cli
