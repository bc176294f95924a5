/*
 * Keeps two lists, the run's inputs and the outputs it has written, and compares a planned output
 * with both. Each entry pairs a file's identity with a resolved name, and two entries meet when
 * either part matches. The mutex covers the asking in clash_of and the adding in note_written;
 * note_inputs and names_meet work without it, so they belong before files run at once.
 */
#include "cli/run_files.h"

#include <cstdlib>
#include <memory>

#include "format/allocation.h"

namespace velk::cli {

namespace {

// The folder's real path and the last component, or the name as given when the folder cannot
// be resolved.
std::string resolved_name(const std::string& name) {
  // With no slash the folder is "."; a slash at position 0 means the root, since substr(0, 0)
  // would give an empty folder.
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) return name;
  const std::string resolved(real.get());
  // The root already ends in a slash: "/a.wav" stays "/a.wav" and does not become "//a.wav".
  return resolved == "/" ? "/" + base : resolved + "/" + base;
}

}  // namespace

bool RunFiles::Entry::same_as(const Entry& other) const {
  // Two missing identities do not count as equal; such entries can only meet by name.
  return (identity && other.identity && *identity == *other.identity) || resolved == other.resolved;
}

RunFiles::Entry RunFiles::entry_of(const std::string& name) {
  return {program::identity_of(name), resolved_name(name)};
}

bool RunFiles::note_inputs(const std::vector<std::string>& names) {
  return allocating([&] {
    for (const std::string& name : names) {
      if (name != "-") inputs_.push_back(entry_of(name));
    }
  });
}

OutputClash RunFiles::clash_of(const std::string& output_name, const std::string& input_name) const {
  if (output_name == "-") return OutputClash::NONE;
  const std::lock_guard lock(mutex_);
  OutputClash clash = OutputClash::NONE;
  if (!allocating([&] {
        const Entry output = entry_of(output_name);
        // Tested ahead of the list, because note_inputs has put this input there too and it would
        // come back as OTHER_INPUT.
        if (input_name != "-" && output.same_as(entry_of(input_name))) {
          clash = OutputClash::OWN_INPUT;
          return;
        }
        for (const Entry& input : inputs_) {
          if (output.same_as(input)) {
            clash = OutputClash::OTHER_INPUT;
            return;
          }
        }
        for (const Entry& written : outputs_) {
          if (output.same_as(written)) {
            clash = OutputClash::WRITTEN;
            return;
          }
        }
      })) {
    return OutputClash::NO_MEMORY;
  }
  return clash;
}

std::optional<program::FileIdentity> RunFiles::before_writing(const std::string& output_name) const {
  return output_name == "-" ? std::nullopt : program::identity_of(output_name);
}

bool RunFiles::note_written(const std::string& output_name, const std::optional<program::FileIdentity>& before) {
  if (output_name == "-") return true;
  const std::optional<program::FileIdentity> now = program::identity_of(output_name);
  if (!now || now == before) return true;  // nothing written, or a device written through
  const std::lock_guard lock(mutex_);
  // The entry is made after the writing, so that it holds the new file's identity.
  return allocating([&] { outputs_.push_back(entry_of(output_name)); });
}

bool RunFiles::names_meet(const std::vector<std::string>& outputs) const {
  bool meet = false;
  if (!allocating([&] {
        std::vector<Entry> seen;
        const auto add = [&](Entry entry) {
          // Compared before it is added, otherwise each entry would meet itself.
          for (const Entry& before : seen) meet = meet || entry.same_as(before);
          seen.push_back(std::move(entry));
        };
        for (const Entry& input : inputs_) add(input);
        for (const std::string& output : outputs) add(entry_of(output));
      })) {
    return true;
  }
  return meet;
}

}  // namespace velk::cli
