/*
 * Turns the velk-tag command line into an ordered list of operations, a list of files and a few
 * flags. parse_options passes each option to handle, which checks the value and in most cases
 * appends an operation. Picture fields are set aside until all options are read, because they may
 * stand before the operation they belong to; resolve_pictures then places them and loads the
 * pictures to add. check_files comes last, as it compares the finished operations with the files.
 * A refused option does not stop the parsing, but it makes the whole command line fail.
 */
#include "tag/tag_options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

#include "program/console.h"
#include "program/file_stats.h"
#include "program/owned_file.h"
#include "program/c_numbers.h"
#include "program/picture_file.h"
#include "program/seekpoint_spec.h"
#include "tag/tag_help.h"
#include "tag/tag_text.h"
#include "velk/format.h"

namespace velk::tag {

namespace {

// Starts at 256, above the character codes that getopt_long returns for short options, so that the
// two cannot collide in handle.
enum LongOnly : int {
  JSON = 256,
  CUE_IN,
  CUE_OUT,
  GAIN,
  NO_GAIN,
  SEEK,
  PAD,
  COMPACT,
  KEEP_TIME,
  REWRITE,
  VERSION,
  ADD_PICTURE,
  REMOVE_PICTURES,
  EXPORT_PICTURE,
  PICTURE_TYPE,
  PICTURE_DESCRIPTION,
  PICTURE_MIME,
  PICTURE_INDEX,
};

// A colon marks a letter that takes an argument; it must agree with required_argument for the same
// letter in the table below.
constexpr const char* kShortOptions = "tls:a:r:Ri:e:h";

// getopt_long stops at the all-zero entry, which the size counts: 27 options and the end. With a
// null flag pointer it returns the last value of an entry, so a new option needs a row here, a
// larger size and a case in handle.
constexpr std::array<option, 28> kLongOptions = {{
    {"tags", no_argument, nullptr, 't'},
    {"blocks", no_argument, nullptr, 'l'},
    {"json", no_argument, nullptr, JSON},
    {"set", required_argument, nullptr, 's'},
    {"add", required_argument, nullptr, 'a'},
    {"remove", required_argument, nullptr, 'r'},
    {"remove-all", no_argument, nullptr, 'R'},
    {"import-tags", required_argument, nullptr, 'i'},
    {"export-tags", required_argument, nullptr, 'e'},
    {"cue-in", required_argument, nullptr, CUE_IN},
    {"cue-out", required_argument, nullptr, CUE_OUT},
    {"gain", no_argument, nullptr, GAIN},
    {"no-gain", no_argument, nullptr, NO_GAIN},
    {"seek", required_argument, nullptr, SEEK},
    {"pad", required_argument, nullptr, PAD},
    {"compact", no_argument, nullptr, COMPACT},
    {"keep-time", no_argument, nullptr, KEEP_TIME},
    {"rewrite", no_argument, nullptr, REWRITE},
    {"add-picture", required_argument, nullptr, ADD_PICTURE},
    {"remove-pictures", no_argument, nullptr, REMOVE_PICTURES},
    {"export-picture", required_argument, nullptr, EXPORT_PICTURE},
    {"picture-type", required_argument, nullptr, PICTURE_TYPE},
    {"picture-description", required_argument, nullptr, PICTURE_DESCRIPTION},
    {"picture-mime", required_argument, nullptr, PICTURE_MIME},
    {"picture-index", required_argument, nullptr, PICTURE_INDEX},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0},
}};

// A tag file is read whole; a VORBIS_COMMENT block cannot hold more than this.
constexpr std::size_t kLargestTagFile = kMaxMetadataLength;

// The argument must not be null, since it is assigned to a string; options without one use the
// default.
Operation operation(OperationKind kind, const char* argument = "") {
  Operation op;
  op.kind = kind;
  op.argument = argument;
  return op;
}

bool named_file_argument(const char* option, const char* argument) {
  if (std::string_view(argument) == "-") {
    return refuse_tag_usage("%s needs a file name: velk-tag reads and writes no standard input or output\n", option);
  }
  if (*argument == '\0') return refuse_tag_usage("%s needs a file name\n", option);
  return true;
}

// The text is stored as the argument and also as the single entry, so that entries holds the tags
// here just as it does for an import, which may bring many.
bool tag_entry(OperationKind kind, const char* option, const char* argument, TagOptions& options) {
  if (const char* problem = tag_text_problem(argument)) {
    return refuse_tag_usage("(%s) %s: %s\n", option, problem, argument);
  }
  Operation op = operation(kind, argument);
  op.entries.emplace_back(argument);
  options.operations.push_back(std::move(op));
  return true;
}

bool field_name(const char* argument, TagOptions& options) {
  const std::string_view name(argument);
  // Removal goes by name alone: "TITLE=x" is refused, not taken as the name TITLE with a value.
  if (name.find('=') != std::string_view::npos) {
    return refuse_tag_usage("(-r/--remove) takes a field name alone, without '=': %s\n", argument);
  }
  if (const char* problem = field_name_problem(name)) return refuse_tag_usage("(-r/--remove) %s: %s\n", problem, argument);
  options.operations.push_back(operation(OperationKind::REMOVE_TAG, argument));
  return true;
}

bool import_tags(const char* argument, TagOptions& options) {
  if (!named_file_argument("-i/--import-tags", argument)) return false;
  // Tested before opening, because on POSIX systems fopen can open a folder for reading and only
  // the read then fails.
  if (program::is_directory(argument)) return refuse_tag_usage("(-i/--import-tags) %s is a folder\n", argument);
  const program::OwnedFile file(std::fopen(argument, "rb"));
  if (!file) return refuse_tag_usage("(-i/--import-tags) cannot open %s\n", argument);
  std::string text;
  std::array<char, 65536> piece;
  for (;;) {
    const std::size_t count = std::fread(piece.data(), 1, piece.size(), file.get());
    text.append(piece.data(), count);
    // Tested after each piece, so a huge file is given up once the text is at most one piece of
    // 65536 bytes over the limit.
    if (text.size() > kLargestTagFile) {
      return refuse_tag_usage("(-i/--import-tags) %s holds more than a VORBIS_COMMENT block can (%u bytes)\n",
                              argument, static_cast<unsigned>(kMaxMetadataLength));
    }
    // A short count means the end or an error, which ferror tells apart below. A file of exactly
    // 65536 bytes takes a second read that returns 0.
    if (count < piece.size()) break;
  }
  if (std::ferror(file.get())) return refuse_tag_usage("(-i/--import-tags) cannot read %s\n", argument);
  TagLines lines = parse_tag_lines(text);
  // The operation is added only after the whole file has parsed, so one bad line adds none of its
  // tags.
  if (!lines) {
    return refuse_tag_usage("(-i/--import-tags) %s, line %llu: %s\n", argument,
                            static_cast<unsigned long long>(lines.line), lines.error);
  }
  Operation op = operation(OperationKind::IMPORT_TAGS, argument);
  op.entries = std::move(lines.entries);
  options.operations.push_back(std::move(op));
  return true;
}

bool padding(const char* argument, TagOptions& options) {
  const std::string_view text(argument);
  std::uint64_t bytes = 0;
  // Eight characters at most keep the sum far from overflow. Leading zeros count too, so
  // "000000001" is refused.
  bool valid = !text.empty() && text.size() <= 8;
  for (const char c : text) {
    // Once false, valid stays false, so "-1" and "12k" are refused. "409" builds up as 4, 40, 409.
    valid = valid && c >= '0' && c <= '9';
    if (valid) bytes = bytes * 10 + static_cast<unsigned>(c - '0');
  }
  if (!valid || bytes > kMaxMetadataLength) {
    return refuse_tag_usage("(--pad) needs a number of bytes from 0 to %u: %s\n",
                            static_cast<unsigned>(kMaxMetadataLength), argument);
  }
  Operation op = operation(OperationKind::ADD_PADDING, argument);
  // The limit checked above makes this cast lossless.
  op.padding = static_cast<std::uint32_t>(bytes);
  options.operations.push_back(std::move(op));
  return true;
}

// Checked as velk -S checks its value, with the same message, before any file is opened.
bool seek_points(const char* argument, TagOptions& options) {
  if (!program::valid_seekpoint_value(argument)) return refuse_tag_usage("invalid value '%s' for --seek\n", argument);
  options.operations.push_back(operation(OperationKind::ADD_SEEK_POINTS, argument));
  return true;
}

// --picture-type, --picture-description, --picture-mime and --picture-index, as given: each
// goes to the picture operation before it or, with none before it, to the first one.
struct PictureField {
  int code;
  std::string value;
  std::size_t operations_before;  // how many picture operations came before it
};

// Operations are kept as places, not pointers, because the operation list may move in memory as it
// grows. After "--add-picture a --picture-type 3 --remove-pictures", operations has two places and
// the one field has operations_before 1.
struct PictureFields {
  std::vector<PictureField> fields;
  std::vector<std::size_t> operations;  // the picture operations' places in the operation list
};

bool is_picture_field(int code) {
  return code == PICTURE_TYPE || code == PICTURE_DESCRIPTION || code == PICTURE_MIME || code == PICTURE_INDEX;
}

// The last name serves as the default, so call this only with codes that is_picture_field accepts.
const char* option_name(int code) {
  switch (code) {
    case PICTURE_TYPE: return "--picture-type";
    case PICTURE_DESCRIPTION: return "--picture-description";
    case PICTURE_MIME: return "--picture-mime";
    default: return "--picture-index";
  }
}

// One field given to its operation; false after printing why it does not go there.
bool place_field(const PictureField& field, Operation& op, program::PictureRequest& request) {
  const auto refuse = [&](const char* goes_with) {
    return refuse_tag_usage("%s goes with %s\n", option_name(field.code), goes_with);
  };
  switch (field.code) {
    case PICTURE_TYPE: {
      // The value is checked before the operation it goes to, so a bad value is reported even
      // where the option would not belong.
      const std::optional<std::uint32_t> type = program::parse_picture_type(field.value);
      if (!type) return refuse_tag_usage("invalid value '%s' for --picture-type\n", field.value.c_str());
      if (op.kind == OperationKind::EXPORT_PICTURE) return refuse("--add-picture and --remove-pictures");
      // Stored twice: the request is what load_picture gets for a picture to add, while the
      // operation keeps the type for a removal, whose request is not used again. A repeated option
      // replaces the earlier value.
      request.type = *type;
      op.picture_type = *type;
      return true;
    }
    case PICTURE_DESCRIPTION:
    case PICTURE_MIME:
      if (op.kind != OperationKind::ADD_PICTURE) return refuse("--add-picture");
      if (field.code == PICTURE_MIME) request.mime_type = field.value;
      else request.description = field.value;
      return true;
    default: {
      // Indexes start at 1. UINT32_MAX is passed as the bound because the value is stored in 32
      // bits.
      const std::optional<std::uint64_t> index = program::whole_number(field.value, UINT32_MAX);
      if (!index || *index == 0) return refuse_tag_usage("invalid value '%s' for --picture-index\n", field.value.c_str());
      if (op.kind != OperationKind::EXPORT_PICTURE) return refuse("--export-picture");
      op.picture_index = static_cast<std::uint32_t>(*index);
      return true;
    }
  }
}

// The fields placed, and the pictures to add read from their files, before any file is touched.
bool resolve_pictures(const PictureFields& given, TagOptions& options) {
  // Returns here in both cases, since without a picture operation the loop below would index empty
  // lists.
  if (given.operations.empty()) {
    if (given.fields.empty()) return true;
    return refuse_tag_usage("%s needs --add-picture, --remove-pictures or --export-picture\n",
                            option_name(given.fields.front().code));
  }
  // One request for each picture operation, at the same index as in given.operations.
  std::vector<program::PictureRequest> requests(given.operations.size());
  for (const PictureField& field : given.fields) {
    // A field after two picture operations has operations_before 2 and goes to index 1, the
    // second. One given before them all has 0 and goes to index 0, the first.
    const std::size_t which = field.operations_before == 0 ? 0 : field.operations_before - 1;
    if (!place_field(field, options.operations[given.operations[which]], requests[which])) return false;
  }
  // A second pass, because a picture can be loaded only when its type, description and MIME type
  // have all been placed.
  for (std::size_t i = 0; i < given.operations.size(); ++i) {
    Operation& op = options.operations[given.operations[i]];
    if (op.kind != OperationKind::ADD_PICTURE) continue;
    requests[i].file = op.argument;
    std::string error;
    std::unique_ptr<StreamMetadata> block = program::load_picture(requests[i], error);
    if (!block) return refuse_tag_usage("(--add-picture) %s: %s\n", op.argument.c_str(), error.c_str());
    op.picture = std::move(block);
  }
  return true;
}

bool handle(int code, const char* argument, TagOptions& options, PictureFields& pictures) {
  if (is_picture_field(code)) {
    // The count at this moment records where the field stood among the picture operations.
    pictures.fields.push_back({code, argument, pictures.operations.size()});
    return true;
  }
  const auto picture_operation = [&](OperationKind kind) {
    // Taken before the push, so it is the place the new operation is about to get.
    pictures.operations.push_back(options.operations.size());
    // getopt_long leaves the argument null for --remove-pictures, which takes none.
    options.operations.push_back(operation(kind, argument == nullptr ? "" : argument));
    return true;
  };
  switch (code) {
    case ADD_PICTURE:
      return named_file_argument("--add-picture", argument) && picture_operation(OperationKind::ADD_PICTURE);
    case REMOVE_PICTURES: return picture_operation(OperationKind::REMOVE_PICTURES);
    case EXPORT_PICTURE:
      return named_file_argument("--export-picture", argument) && picture_operation(OperationKind::EXPORT_PICTURE);
    case 't': options.operations.push_back(operation(OperationKind::LIST_TAGS)); return true;
    case 'l': options.operations.push_back(operation(OperationKind::LIST_BLOCKS)); return true;
    case JSON: options.operations.push_back(operation(OperationKind::LIST_JSON)); return true;
    case 's': return tag_entry(OperationKind::SET_TAG, "-s/--set", argument, options);
    case 'a': return tag_entry(OperationKind::ADD_TAG, "-a/--add", argument, options);
    case 'r': return field_name(argument, options);
    case 'R': options.operations.push_back(operation(OperationKind::REMOVE_ALL_TAGS)); return true;
    case 'i': return import_tags(argument, options);
    case 'e':
      if (!named_file_argument("-e/--export-tags", argument)) return false;
      options.operations.push_back(operation(OperationKind::EXPORT_TAGS, argument));
      return true;
    case CUE_IN:
      if (!named_file_argument("--cue-in", argument)) return false;
      options.operations.push_back(operation(OperationKind::IMPORT_CUE_SHEET, argument));
      return true;
    case CUE_OUT:
      if (!named_file_argument("--cue-out", argument)) return false;
      options.operations.push_back(operation(OperationKind::EXPORT_CUE_SHEET, argument));
      return true;
    case GAIN: options.operations.push_back(operation(OperationKind::ADD_GAIN)); return true;
    case NO_GAIN: options.operations.push_back(operation(OperationKind::REMOVE_GAIN)); return true;
    case SEEK: return seek_points(argument, options);
    case PAD: return padding(argument, options);
    case COMPACT: options.operations.push_back(operation(OperationKind::COMPACT_PADDING)); return true;
    case KEEP_TIME: options.keep_time = true; return true;
    case REWRITE: options.rewrite = true; return true;
    case 'h': options.help_requested = true; return true;
    case VERSION: options.version_requested = true; return true;
    default: return false;
  }
}

bool is_export(const Operation& op) {
  return op.kind == OperationKind::EXPORT_TAGS || op.kind == OperationKind::EXPORT_CUE_SHEET ||
         op.kind == OperationKind::EXPORT_PICTURE;
}

// Anything that is not a tag or cue sheet export is named as a picture export, so ask is_export
// first.
const char* export_option(const Operation& op) {
  return op.kind == OperationKind::EXPORT_TAGS        ? "-e/--export-tags"
         : op.kind == OperationKind::EXPORT_CUE_SHEET ? "--cue-out"
                                                      : "--export-picture";
}

// What the files named allow: no standard input, each file once (a file counted twice would
// count twice in an album gain), and an export that names one file and never an input.
bool check_files(const TagOptions& options) {
  if (options.files.empty()) return refuse_tag_usage("no file given\n");
  // Device and inode identify a file whatever it is called, so "a.velk" and "./a.velk", or two
  // hard links to one file, count as the same.
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const std::string& name : options.files) {
    if (name == "-") {
      return refuse_tag_usage("velk-tag edits files in place and reads no standard input: name a file\n");
    }
    struct stat status {};
    // A file that stat cannot reach is passed over here and not refused. The emplace must come
    // second, as status is filled only when stat succeeds.
    if (::stat(name.c_str(), &status) == 0 && !seen.emplace(status.st_dev, status.st_ino).second) {
      return refuse_tag_usage("%s is named more than once\n", name.c_str());
    }
  }
  for (const Operation& op : options.operations) {
    if (!is_export(op)) continue;
    if (options.files.size() > 1) {
      return refuse_tag_usage("%s writes one file: give one FILE with it, not %zu\n", export_option(op),
                              options.files.size());
    }
    // Comparing with the first file is enough: by now there is exactly one.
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
  for (;;) {
    // getopt_long prints its own message for an unknown option or a missing argument; a verbosity
    // of 0 silences it.
    opterr = program::verbosity() > 0 ? 1 : 0;
    int index = 0;
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), &index);
    if (code == -1) break;
    // Parsing goes on after a mistake, so one run can report several.
    if (code == '?' || code == ':') {
      failed = true;
      continue;
    }
    if (!handle(code, optarg, options, pictures)) failed = true;
  }
  // After a failed option the pictures are not resolved, so no picture file is read for a command
  // line already refused.
  if (failed || !resolve_pictures(pictures, options)) return false;
  // GNU getopt_long normally moves the file names behind the options, so they may also stand
  // before or between them; from optind on, only names are left.
  options.files.assign(argv + optind, argv + argc);
  // Help and version need no file, so they leave before check_files. Their command line must still
  // have parsed without a mistake.
  if (options.help_requested || options.version_requested) return true;
  // Without an operation the tags are listed, also when only a flag such as --keep-time was given.
  if (options.operations.empty()) options.operations.push_back(operation(OperationKind::LIST_TAGS));
  return check_files(options);
}

}  // namespace

bool parse_tag_command_line(int argc, char** argv, TagOptions& options) {
  if (parse_options(argc, argv, options)) return true;
  print_tag_usage_hint();
  return false;
}

bool has_operation(const TagOptions& options, OperationKind kind) {
  return std::any_of(options.operations.begin(), options.operations.end(),
                     [kind](const Operation& op) { return op.kind == kind; });
}

}  // namespace velk::tag
