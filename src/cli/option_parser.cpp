/*
 * Reads the command line into ProgramOptions, one getopt_long code at a time. Each code goes
 * through handle_option to the handler for letters or the one for long-only options, and these
 * store a flag or call a setter that checks the argument. A wrong value is reported at once and
 * parsing goes on, so one run can report several mistakes; running out of memory stops it. Options
 * act in command-line order, so a later one can override an earlier one, and a change of verbosity
 * affects the messages that follow it. The file names are stored only when no option failed.
 */
#include "cli/option_parser.h"
#include "format/allocation.h"

#include <getopt.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "program/seekpoint_spec.h"
#include "program/c_numbers.h"
#include "program/console.h"
#include "program/thread_count.h"
#include "cli/option_table.h"
#include "cli/presets.h"
#include "cli/tag_option.h"
#include "velk/stream_encoder.h"

namespace velk::cli {

namespace {

// ERROR means that the message is already printed and parsing may go on to the next option;
// OUT_OF_MEMORY ends parsing at once.
enum class HandlerResult : unsigned { OK, ERROR, OUT_OF_MEMORY };

// The largest partition order -r takes, as the help documents it; the encoder holds the
// orders to its own limits.
constexpr std::uint64_t kMaxPartitionOrderOption = 16;

// The message is passed as an argument to "%s", so a percent sign in it is not read as a format.
// Returning ERROR lets a setter report and leave in one statement.
HandlerResult usage_error(const char* message) {
  program::report_usage_error("%s", message);
  return HandlerResult::ERROR;
}

// True if text is a prefix of word (the empty text is a prefix of every word).
bool is_prefix_of(std::string_view text, std::string_view word) { return word.substr(0, text.size()) == text; }

HandlerResult invalid_value(const char* argument, const char* option) {
  program::report_usage_error("ERROR: invalid value '%s' for %s\n", argument, option);
  return HandlerResult::ERROR;
}

// Reads a whole number of at most `max` into `field`, or refuses the value naming the option.
template <typename Field>
HandlerResult set_number(Field& field, const char* argument, std::uint64_t max, const char* option) {
  // The max given by the caller must fit in Field, since the cast below does not check it. A
  // refused value leaves the field as it was.
  const std::optional<std::uint64_t> value = program::whole_number(argument, max);
  if (!value) return invalid_value(argument, option);
  field = static_cast<Field>(*value);
  return HandlerResult::OK;
}

HandlerResult set_padding(program::ProgramOptions& options, const char* argument) {
  const std::string_view text(argument);
  // A minus sign followed by a whole number, such as -5, gets the message about the range. A lone
  // "-" or "-x" falls through to the general message about an invalid value.
  if (text.size() > 1 && text[0] == '-' && program::whole_number(text.substr(1), UINT64_MAX)) {
    return usage_error("ERROR: argument to -P must be >= 0\n");
  }
  // Read with the widest limit so that a number which is merely too large gets the message naming
  // the maximum, not the one for text that is no number.
  const std::optional<std::uint64_t> padding = program::whole_number(text, UINT64_MAX);
  if (!padding) return invalid_value(argument, "-P");
  // The block's 24-bit length field bounds it.
  if (*padding > static_cast<std::uint64_t>(program::kMaxPadding)) {
    program::report_usage_error("ERROR: argument to -P must be <= %d\n", program::kMaxPadding);
    return HandlerResult::ERROR;
  }
  options.padding = static_cast<int>(*padding);
  return HandlerResult::OK;
}

// Each ";"-separated item must be one of the forms of program/seekpoint_spec.h.
HandlerResult add_seekpoint_spec(program::ProgramOptions& options, const char* argument) {
  if (!program::valid_seekpoint_value(argument)) return invalid_value(argument, "-S");
  // A negative count means that no seek point option has been seen. It becomes 0 first, so that
  // the first -S makes it 1.
  if (options.seekpoint_spec_count < 0) options.seekpoint_spec_count = 0;
  ++options.seekpoint_spec_count;
  // The sum leaves room for the ';' added below. Arguments a and b in two options give the text
  // "a;b;" and a count of 2; the count is of options, not of the items inside them.
  if (options.seekpoint_specs.size() + std::strlen(argument) + 2 >= program::kSeekpointSpecsCapacity) {
    return usage_error("ERROR: too many seekpoints requested\n");
  }
  options.seekpoint_specs += argument;
  options.seekpoint_specs += ';';
  return HandlerResult::OK;
}

// A picture's options go to the --picture before them; before any, they wait for the first.
void place_picture_fields(program::ProgramOptions& options) {
  // With no picture yet this does nothing, and the fields stay in pending_picture until --picture
  // applies them.
  if (!options.pictures.empty()) program::apply_picture_fields(options.pending_picture, options.pictures.back());
}

HandlerResult add_tag(program::ProgramOptions& options, const char* argument) {
  const char* reason = "";
  // A refused tag is a usage error and lets parsing continue, while a lack of memory is passed up
  // to end it.
  switch (add_tag_option(*options.tag_block, argument, reason)) {
    case TagResult::ADDED:
      return HandlerResult::OK;
    case TagResult::REFUSED:
      program::report_usage_error("ERROR: (-T/--tag) %s\n", reason);
      return HandlerResult::ERROR;
    case TagResult::OUT_OF_MEMORY:
      std::fprintf(stderr, "ERROR: %s\n", "out of memory during strdup()");
      return HandlerResult::OUT_OF_MEMORY;
  }
  return HandlerResult::ERROR;
}

// [min,]max, each a whole number up to the largest order, min not above max.
HandlerResult set_partition_orders(program::ProgramOptions& options, const char* argument) {
  const std::string_view text(argument);
  const std::size_t comma = text.find(',');
  // A single number is the maximum and the minimum becomes 0: "4" gives 0 and 4, "2,6" gives 2 and
  // 6, and "6,2" is refused below. Only the first comma splits the text, so a second one ends up
  // in the maximum.
  const std::optional<std::uint64_t> min_order =
      comma == std::string_view::npos ? 0 : program::whole_number(text.substr(0, comma), kMaxPartitionOrderOption);
  const std::optional<std::uint64_t> max_order = program::whole_number(
      comma == std::string_view::npos ? text : text.substr(comma + 1), kMaxPartitionOrderOption);
  if (!min_order || !max_order || *min_order > *max_order) return invalid_value(argument, "-r");
  // Both orders are stored only after both have passed, so a refused value changes neither of them
  // nor the flag.
  options.encoder.min_partition_order = static_cast<unsigned>(*min_order);
  options.encoder.max_partition_order = static_cast<unsigned>(*max_order);
  options.partition_orders_given = true;
  return HandlerResult::OK;
}

HandlerResult set_blocksize(program::ProgramOptions& options, const char* argument) {
  // set_number has already reported a bad value, so this only passes the error on. The flag is set
  // for accepted values alone.
  if (set_number(options.encoder.blocksize, argument, UINT_MAX, "-b") != HandlerResult::OK) return HandlerResult::ERROR;
  options.blocksize_given = true;
  return HandlerResult::OK;
}

// --compression-level=N: the presets by number.
HandlerResult set_compression_level(program::ProgramOptions& options, const char* argument) {
  // 9 is let through here so that it gets its own message below; 10 is refused as an invalid
  // value.
  const std::optional<std::uint64_t> level = program::whole_number(argument, 9);
  if (!level) return invalid_value(argument, "--compression-level");
  if (*level == 9) return usage_error("ERROR: compression level '9' is reserved\n");
  apply_compression_preset(options, static_cast<unsigned>(*level));
  return HandlerResult::OK;
}

// -x N: a whole number from 0 to the highest level.
HandlerResult set_extra_effort(program::ProgramOptions& options, const char* argument) {
  const std::optional<std::uint64_t> level = program::whole_number(argument, kMaxExtraEffort);
  if (!level) {
    program::report_usage_error("ERROR: argument to -x/--extra must be a number from 0 to %u\n", kMaxExtraEffort);
    return HandlerResult::ERROR;
  }
  options.encoder.extra_effort = static_cast<unsigned>(*level);
  return HandlerResult::OK;
}

// Any prefix is enough, so "b" and "l" work. The empty text is a prefix of both words and takes
// the first test, which makes it big-endian.
HandlerResult set_endian(program::ProgramOptions& options, std::string_view argument) {
  if (is_prefix_of(argument, "big")) {
    options.raw_big_endian = 1;
  } else if (is_prefix_of(argument, "little")) {
    options.raw_big_endian = 0;
  } else {
    return usage_error("ERROR: argument to --endian must be \"big\" or \"little\"\n");
  }
  return HandlerResult::OK;
}

// "s" gives signed and "u" gives unsigned. The empty text matches the first test and means signed.
HandlerResult set_sign(program::ProgramOptions& options, std::string_view argument) {
  if (is_prefix_of(argument, "signed")) {
    options.raw_unsigned = 0;
  } else if (is_prefix_of(argument, "unsigned")) {
    options.raw_unsigned = 1;
  } else {
    return usage_error("ERROR: argument to --sign must be \"signed\" or \"unsigned\"\n");
  }
  return HandlerResult::OK;
}

// Only "none" is a map: the channels of the input in file order.
HandlerResult set_channel_map(program::ProgramOptions& options, std::string_view argument) {
  if (argument != "none") return usage_error("ERROR: argument to --channel-map must be \"none\"\n");
  options.channel_map_none = true;
  return HandlerResult::OK;
}

// [preamp dB][a|t][l|L][n0..n3]...: which gain, the preamp, the limiter and noise shaping.
HandlerResult set_decode_gain(program::ProgramOptions& options, const char* spec) {
  program::DecodeGainSpec& gain = options.decode_gain;
  gain.enabled = true;
  // The argument is optional and getopt passes null when it is absent. The gain is then only
  // switched on, and its other fields keep what they held.
  if (spec == nullptr) return HandlerResult::OK;
  gain.limit_mode = 0;
  gain.shaping_level = 0;
  const char* rest = spec;
  // c_strtod moves rest past the number, and the letters start there. In "-6aLn1" the preamp is
  // -6, 'a' selects the album gain, 'L' sets limit_mode to 2 and "n1" sets shaping_level to 1.
  // Letters may come in any order, and of two that set the same field the last one counts.
  gain.preamp_db = program::c_strtod(spec, &rest);
  for (; *rest != '\0'; ++rest) {
    const char c = *rest;
    if (c == 'a') {
      gain.album_gain = true;
    } else if (c == 't') {
      gain.album_gain = false;
    } else if (c == 'l') {
      gain.limit_mode = 1;
    } else if (c == 'L') {
      // Looking at rest[1] is within the string even when 'n' is the last letter, because it then
      // reads the terminating zero, which fails the test.
      gain.limit_mode = 2;
    } else if (c == 'n' && rest[1] >= '0' && rest[1] <= '3') {
      gain.shaping_level = static_cast<unsigned>(rest[1] - '0');
      // Steps over the digit, which the loop would otherwise take for a letter and refuse.
      ++rest;
    } else {
      // Fields set by earlier letters stay set, but the error makes the whole parse fail.
      program::report_usage_error("ERROR: bad specification string \"%s\" for --%s\n", spec, kApplyReplayGainOptionName);
      return HandlerResult::ERROR;
    }
  }
  return HandlerResult::OK;
}

// Handles the codes that are characters. Cases that only set a field break to the OK at the end,
// while those that check an argument return the result of their setter.
HandlerResult handle_letter(program::ProgramOptions& options, int letter, const char* argument) {
  switch (letter) {
    case 'h': options.help_requested = true; break;
    case 'H': options.explain_requested = true; break;
    case 'v': options.version_requested = true; break;
    case 'd': options.decode_mode = true; break;
    // Analysis and testing are kinds of decoding, so each of them switches decode_mode on as well.
    case 'a': options.decode_mode = true; options.analyze = true; break;
    case 't': options.decode_mode = true; options.test_mode = true; break;
    case 'c': options.write_to_stdout = true; break;
    case 's': program::set_verbosity(1); break;
    case 'f': options.force_overwrite = true; break;
    case 'j':
      // Checked here first only to give a message that explains the range. set_number then reads
      // the same text again with the same limit and stores it; 0 is stored as 0.
      if (!program::whole_number(argument, program::kMaxThreads)) {
        program::report_usage_error("ERROR: invalid value '%s' for -j: 0 (as many threads as there are CPUs, at most "
                                    "%u) or 1 to %u\n",
                                    argument, program::kMaxAutoThreads, program::kMaxThreads);
        return HandlerResult::ERROR;
      }
      return set_number(options.threads, argument, program::kMaxThreads, "-j");
    case 'o': options.output_name = argument; break;
    case 'F': options.decode_through_errors = true; break;
    case 'T': return add_tag(options, argument);
    case '9': return usage_error("ERROR: compression level '9' is reserved\n");
    case 'V': options.encoder.verify = true; break;
    case 'S': return add_seekpoint_spec(options, argument);
    case 'P': return set_padding(options, argument);
    case 'b': return set_blocksize(options, argument);
    case 'e': options.encoder.exhaustive_model_search = true; break;
    case 'l': return set_number(options.encoder.max_lpc_order, argument, UINT_MAX, "-l");
    // -m and -M each write both flags, so whichever comes last decides alone.
    case 'm': options.encoder.mid_side = true; options.encoder.adaptive_mid_side = false; break;
    case 'M': options.encoder.mid_side = true; options.encoder.adaptive_mid_side = true; break;
    case 'p': options.encoder.qlp_coeff_precision_search = true; break;
    case 'q': return set_number(options.encoder.qlp_coeff_precision, argument, UINT_MAX, "-q");
    case 'r': return set_partition_orders(options, argument);
    case 'x': return set_extra_effort(options, argument);
    default:
      // The digits 0 to 8 are options of their own: '5' - '0' applies preset 5, just as
      // --compression-level=5 does. Other codes that reach this point are ignored.
      if (letter >= '0' && letter <= '8') apply_compression_preset(options, static_cast<unsigned>(letter - '0'));
      break;
  }
  return HandlerResult::OK;
}

// Handles the options without a letter, including the forms that switch another option off again.
// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new option that has no case here.
HandlerResult handle_long_only(program::ProgramOptions& options, LongOnlyOption option, const char* argument) {
  using L = LongOnlyOption;
  switch (option) {
    case L::TOTALLY_SILENT: program::set_verbosity(0); break;
    case L::DELETE_INPUT_FILE: options.delete_input_file = true; break;
    case L::OUTPUT_PREFIX: options.output_prefix = argument; break;
    case L::OUTPUT_DIR: options.output_dir = argument; break;
    case L::PICTURE:
      // The new picture must be in the list before the fields are applied, since later picture
      // options reach it through pictures.back().
      options.pictures.emplace_back();
      options.pictures.back().file = argument;
      program::apply_picture_fields(options.pending_picture, options.pictures.back());
      break;
    case L::PICTURE_TYPE: {
      const std::optional<std::uint32_t> type = program::parse_picture_type(argument);
      if (!type) return invalid_value(argument, "--picture-type");
      // The type is stored only once it has been parsed, so a refused one leaves the pending
      // picture as it was.
      options.pending_picture.type = *type;
      place_picture_fields(options);
      break;
    }
    case L::PICTURE_DESCRIPTION:
      options.pending_picture.description = argument;
      place_picture_fields(options);
      break;
    case L::PICTURE_MIME:
      options.pending_picture.mime_type = argument;
      place_picture_fields(options);
      break;
    case L::SKIP: options.skip_spec = argument; break;
    case L::UNTIL: options.until_spec = argument; break;
    case L::CUE: options.cue_spec = argument; break;
    case L::APPLY_REPLAYGAIN: return set_decode_gain(options, argument);
    case L::CUESHEET: options.cuesheet_file = argument; break;
    case L::NO_CUED_SEEKPOINTS: options.cued_seekpoints = false; break;
    case L::COMPRESSION_LEVEL: return set_compression_level(options, argument);
    case L::SUPER_SECRET_COMPRESSION: apply_impractical_compression(options); break;
    case L::FORCE_AIFF_FORMAT: options.force_aiff_format = true; break;
    case L::FORCE_RAW_FORMAT: options.force_raw_format = true; break;
    case L::WAVE_EXTENSIBLE: options.wave_extensible = true; break;
    case L::KEEP_FOREIGN_METADATA: options.keep_foreign_metadata = 1; break;
    case L::NO_KEEP_FOREIGN_METADATA: options.keep_foreign_metadata = 0; break;
    case L::LAX: options.encoder.streamable_subset = false; break;
    case L::REPLAY_GAIN: options.replay_gain = true; break;
    case L::SECTOR_ALIGN: options.sector_align = true; break;
    case L::OGG: options.ogg_transport = true; break;
    case L::SERIAL_NUMBER: {
      // A 32-bit field, kept as the signed value of the same bits.
      std::uint32_t serial_number = 0;
      // Read into an unsigned local so that the full 32-bit range passes the limit: 4294967295 is
      // accepted and stored below as -1.
      if (set_number(serial_number, argument, UINT32_MAX, "--serial-number") != HandlerResult::OK)
        return HandlerResult::ERROR;
      options.serial_number_given = true;
      options.serial_number = static_cast<std::int32_t>(serial_number);
      break;
    }
    case L::ENDIAN: return set_endian(options, argument);
    // emplace makes the optional hold a value, which is how the encoding side later tells that the
    // option was given. A refused argument leaves it holding 0, but then the parse as a whole
    // fails.
    case L::CHANNELS: return set_number(options.raw_channels.emplace(), argument, INT_MAX, "--channels");
    case L::BPS: return set_number(options.raw_bps.emplace(), argument, INT_MAX, "--bps");
    case L::SAMPLE_RATE: return set_number(options.raw_sample_rate.emplace(), argument, INT_MAX, "--sample-rate");
    case L::SIGN: return set_sign(options, argument);
    // The limit is INT64_MAX, so an accepted size is never negative and a negative raw_input_size
    // can stand for an option that was not given.
    case L::INPUT_SIZE: return set_number(options.raw_input_size, argument, INT64_MAX, "--input-size");
    case L::CHANNEL_MAP: return set_channel_map(options, argument);
    case L::RESIDUAL_GNUPLOT: options.analysis.residual_gnuplot = true; break;
    case L::RESIDUAL_TEXT: options.analysis.residual_text = true; break;
    case L::NO_DECODE_THROUGH_ERRORS: options.decode_through_errors = false; break;
    case L::NO_SILENT: program::set_verbosity(2); break;
    case L::NO_FORCE: options.force_overwrite = false; break;
    case L::NO_SEEKTABLE:
      // 0 differs from the negative count that means no option was seen: it records a request for
      // no seek points. A later -S counts up from it and starts with an empty text.
      options.seekpoint_spec_count = 0;
      options.seekpoint_specs.clear();
      break;
    case L::NO_DELETE_INPUT_FILE: options.delete_input_file = false; break;
    case L::NO_REPLAY_GAIN: options.replay_gain = false; break;
    case L::NO_SECTOR_ALIGN: options.sector_align = false; break;
    case L::NO_LAX: options.encoder.streamable_subset = true; break;
    case L::NO_OGG: options.ogg_transport = false; break;
    case L::NO_EXHAUSTIVE_MODEL_SEARCH: options.encoder.exhaustive_model_search = false; break;
    // Both names clear both flags, so either of them undoes -m as well as -M.
    case L::NO_MID_SIDE:
    case L::NO_ADAPTIVE_MID_SIDE:
      options.encoder.mid_side = false;
      options.encoder.adaptive_mid_side = false;
      break;
    case L::NO_QLP_COEFF_PREC_SEARCH: options.encoder.qlp_coeff_precision_search = false; break;
    // -P stores only values from 0 upwards, so -1 stays distinct from a padding of 0 bytes.
    case L::NO_PADDING: options.padding = -1; break;
    case L::NO_VERIFY: options.encoder.verify = false; break;
    case L::NO_RESIDUAL_GNUPLOT: options.analysis.residual_gnuplot = false; break;
    case L::NO_RESIDUAL_TEXT: options.analysis.residual_text = false; break;
    case L::DISABLE_CONSTANT_SUBFRAMES: options.encoder.disable_constant_subframes = true; break;
    case L::DISABLE_FIXED_SUBFRAMES: options.encoder.disable_fixed_subframes = true; break;
    case L::DISABLE_VERBATIM_SUBFRAMES: options.encoder.disable_verbatim_subframes = true; break;
  }
  return HandlerResult::OK;
}

// Setters copy text into strings and lists and may run out of memory. allocating_value then yields
// no result, which becomes OUT_OF_MEMORY here, so the handlers need no checks of their own.
HandlerResult handle_option(program::ProgramOptions& options, int code, const char* argument) {
  const std::optional<HandlerResult> result = allocating_value([&] {
    // This test relies on TOTALLY_SILENT being the lowest long-only value and lying above every
    // letter code.
    if (code >= static_cast<int>(LongOnlyOption::TOTALLY_SILENT)) {
      return handle_long_only(options, static_cast<LongOnlyOption>(code), argument);
    }
    return handle_letter(options, code, argument);
  });
  if (result) return *result;
  std::fprintf(stderr, "ERROR: %s\n", "out of memory during strdup()");
  return HandlerResult::OUT_OF_MEMORY;
}

}  // namespace

// The options passed in should hold their defaults, because only what the command line names is
// changed. After FAILED they hold whatever was accepted and file_names is untouched, so they
// should not be used for a run.
ParseResult parse_command_line(int argc, char** argv, program::ProgramOptions& options) {
  optind = 0;  // a full restart of getopt, POSIXLY_CORRECT read afresh
  bool failed = false;
  for (;;) {
    // getopt's own diagnostics are silenced along with everything else at verbosity 0.
    opterr = program::verbosity() > 0 ? 1 : 0;
    int option_index = 0;
    // A long option with a letter returns that letter, so both spellings end in the same case.
    // optarg is null for an option that came without an argument.
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), &option_index);
    if (code == -1) break;
    // An unknown option or a missing argument is recorded and skipped, so the rest of the line is
    // still checked.
    if (code == '?' || code == ':') {
      // getopt has named the option; the hint follows, as after every other usage error.
      if (program::verbosity() > 0) std::fputs(program::kUsageHint, stderr);
      failed = true;
      continue;
    }
    const HandlerResult result = handle_option(options, code, optarg);
    if (result == HandlerResult::OUT_OF_MEMORY) return ParseResult::OUT_OF_MEMORY;
    if (result == HandlerResult::ERROR) failed = true;
  }
  // Tested only after the last option, when every message has been printed.
  if (failed) return ParseResult::FAILED;
  if (!allocating([&] {
    // getopt_long has stopped at optind, and what remains from there to argc are the file names.
    // With none given the list is empty and the result is still OK.
    options.file_names.assign(argv + optind, argv + argc);
  })) {
    program::level_print(stderr, 1, "ERROR: %s\n", "out of memory allocating space for file names list");
    return ParseResult::OUT_OF_MEMORY;
  }
  return ParseResult::OK;
}

}  // namespace velk::cli
