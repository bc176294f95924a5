#include "cli/files_at_once.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/output_naming.h"
#include "cli/run_files.h"
#include "format/allocation.h"

namespace velk::cli {

namespace {

bool names_meet(const program::ProgramOptions& options) {
  std::vector<std::string> reads;
  std::vector<std::string> outputs;
  if (!allocating([&] {
        reads = options.file_names;
        if (options.cuesheet_file) reads.push_back(*options.cuesheet_file);
        if (options.decode_mode && options.test_mode) return;
        for (const std::string& input : options.file_names) {
          const std::optional<std::string> output =
              options.decode_mode ? decoded_output_name(options, input) : encoded_output_name(options, input);
          // A name too long fails alone, as it does one file at a time.
          if (output) outputs.push_back(*output);
        }
      })) {
    return true;
  }
  RunFiles files;
  return !files.note_inputs(reads) || files.names_meet(outputs);
}

}  // namespace

bool files_may_run_at_once(const program::ProgramOptions& options, unsigned threads) {
  if (threads < 2 || options.file_names.size() < 2) return false;
  if (options.write_to_stdout || options.output_name) return false;
  if (!options.decode_mode && (options.sector_align || options.replay_gain || options.ogg_transport)) return false;
  // The plot files have the same names for every file of the run: the last one's stay.
  if (options.decode_mode && options.analyze && options.analysis.residual_gnuplot) return false;
  for (const std::string& name : options.file_names) {
    if (name == "-") return false;
  }
  return !names_meet(options);
}

}  // namespace velk::cli
