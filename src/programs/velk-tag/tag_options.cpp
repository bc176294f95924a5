/*
 * Reads the command line in stages: getopt_long finds the options and their setters fill
 * TagOptions, then the waiting picture fields are resolved, then the file names are checked. A
 * refused option does not stop the loop, so one run can report several mistakes. The state shared
 * with getopt is global (optind, optarg, opterr), so two parses must not run at once. Operations
 * are appended, so the caller should pass fresh options.
 */
#include "tag/tag_options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "common/console.h"
#include "common/file_stats.h"
#include "tag/picture_fields.h"
#include "tag/tag_help.h"
#include "tag/tag_option_setters.h"
#include "tag/tag_option_table.h"

namespace velk::tag {

namespace {

// The name messages give an option: "-s/--set" for one with a letter, "--pad" for one without.
std::string label_of(const TagOptionRow& row) {
  std::string label;
  // The braces build three characters: 't' gives "-t/", to which "--tags" is added.
  if (row.letter != '\0') label = {'-', row.letter, '/'};
  return label + "--" + row.name;
}

// A new kind that writes a file has to be added here, or check_files will not apply its export
// rules to it.
bool is_export(const Operation& op) {
  return op.kind == OperationKind::EXPORT_TAGS || op.kind == OperationKind::EXPORT_CUE_SHEET ||
         op.kind == OperationKind::EXPORT_PICTURE;
}

// The last branch takes whatever is left, so call it after is_export has said yes.
const char* export_option(const Operation& op) {
  return op.kind == OperationKind::EXPORT_TAGS        ? "-e/--export-tags"
         : op.kind == OperationKind::EXPORT_CUE_SHEET ? "--cue-out"
                                                      : "--export-picture";
}

// What the files named allow: no standard input, each file once (a file counted twice would
// count twice in an album gain), and an export that names one file and never an input.
bool check_files(const TagOptions& options) {
  if (options.files.empty()) return refuse_tag_usage("no file given\n");
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const std::string& name : options.files) {
    if (name == "-") {
      return refuse_tag_usage("velk-tag edits files in place and reads no standard input: name a file\n");
    }
    struct stat status {};
    // Device and inode identify the file, so a.velk and ./a.velk, or two links to one file, count
    // as the same. The insertion must follow a successful stat: a failed one leaves zeros, and two
    // missing files would look equal. A missing file is not refused here.
    if (::stat(name.c_str(), &status) == 0 && !seen.emplace(status.st_dev, status.st_ino).second) {
      return refuse_tag_usage("%s is named more than once\n", name.c_str());
    }
  }
  for (const Operation& op : options.operations) {
    if (!is_export(op)) continue;
    // Tested first, so that front() below is the one input.
    if (options.files.size() > 1) {
      return refuse_tag_usage("%s writes one file: give one FILE with it, not %zu\n", export_option(op),
                              options.files.size());
    }
    if (program::is_same_file(op.argument, options.files.front())) {
      return refuse_tag_usage("%s would be written over %s itself\n", op.argument.c_str(),
                              options.files.front().c_str());
    }
    if (program::is_directory(op.argument)) return refuse_tag_usage("%s is a folder\n", op.argument.c_str());
  }
  return true;
}

bool parse_options(int argc, char** argv, TagOptions& options) {
  optind = 0;  // a full restart of getopt
  bool failed = false;
  PictureFields pictures;
  TagParse parse{options, pictures};
  for (;;) {
    // Silences getopt's own messages at the same verbosity as refuse_tag_usage.
    opterr = program::verbosity() > 0 ? 1 : 0;
    int index = 0;
    const int code =
        getopt_long(argc, argv, kTagOptionTable.short_options.data(), kTagOptionTable.long_options.data(), &index);
    if (code == -1) break;
    const TagOptionRow* row = kTagOptionTable.row_of_code(code);
    // getopt has named an unknown option or a missing argument.
    if (row == nullptr) {
      failed = true;
      continue;
    }
    const std::string label = label_of(*row);
    if (!row->set(parse, TagOptionUse{optarg, label.c_str()})) failed = true;
  }
  // Fields are resolved after the loop because one may stand before its picture operation; after a
  // failure they are not resolved at all.
  if (failed || !resolve_pictures(pictures, options)) return false;
  // GNU getopt_long has by now moved the other arguments behind the options, so in "a.velk
  // --compact" the file is still found from optind on.
  options.files.assign(argv + optind, argv + argc);
  // Leaves before the file checks, so --help works without a file.
  if (options.help_requested || options.version_requested) return true;
  // Flags are not operations: --keep-time alone still lists the tags.
  if (options.operations.empty()) push_operation(options, OperationKind::LIST_TAGS, nullptr);
  return check_files(options);
}

}  // namespace

bool parse_tag_command_line(int argc, char** argv, TagOptions& options) {
  if (parse_options(argc, argv, options)) return true;
  print_tag_usage_hint();
  return false;
}

// Also finds the listing that parsing adds by default.
bool has_operation(const TagOptions& options, OperationKind kind) {
  return std::any_of(options.operations.begin(), options.operations.end(),
                     [kind](const Operation& op) { return op.kind == kind; });
}

}  // namespace velk::tag
