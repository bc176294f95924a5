#include "cli/files_at_once.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/output_naming.h"

namespace velk::cli {

namespace {

// The name with its folder resolved (the file itself need not exist), or the name as given.
std::string resolved_name(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (real == nullptr) return name;
  return std::string(real.get()) + "/" + name.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Adds the keys of a file: its resolved name and, when it exists, its device and inode. False
// when one was there already.
bool add_keys(std::set<std::string>& keys, const std::string& name) {
  bool fresh = keys.insert("name " + resolved_name(name)).second;
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) {
    fresh = keys.insert("file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)).second && fresh;
  }
  return fresh;
}

bool names_meet(const program::ProgramOptions& options) {
  std::set<std::string> keys;
  if (options.cuesheet_file && !add_keys(keys, *options.cuesheet_file)) return true;
  for (const std::string& input : options.file_names) {
    if (!add_keys(keys, input)) return true;
    if (options.decode_mode && options.test_mode) continue;
    const std::optional<std::string> output =
        options.decode_mode ? decoded_output_name(options, input) : encoded_output_name(options, input);
    // A name too long fails alone, as it does one file at a time.
    if (output && (*output == "-" || !add_keys(keys, *output))) return true;
  }
  return false;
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
