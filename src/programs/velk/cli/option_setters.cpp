/*
 * Turns the argument of one option into fields of ProgramOptions. A setter that refuses its value
 * reports it and returns ERROR, which lets the parser go on to the next option, while
 * OUT_OF_MEMORY stops it. Numbers are checked against their limit before they are narrowed, so the
 * casts lose nothing. Repeating an option generally replaces the earlier value, but tags, pictures
 * and seekpoints add up. The picture options share pending_picture, which makes their order on the
 * command line matter.
 */
#include "cli/option_setters.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/presets.h"
#include "cli/tag_option.h"
#include "common/c_numbers.h"
#include "common/console.h"
#include "common/seekpoint_spec.h"
#include "velk/stream_encoder.h"
#include "velk/threads.h"

namespace velk::cli {

namespace {

// The message is passed as an argument and not as the format, so a percent sign in it would be
// printed as it is.
HandlerResult usage_error(const char* message) {
  program::report_usage_error("%s", message);
  return HandlerResult::ERROR;
}

// True if text is a prefix of word (the empty text is a prefix of every word).
bool is_prefix_of(std::string_view text, std::string_view word) { return word.substr(0, text.size()) == text; }

// A picture's options go to the --picture before them; before any, they wait for the first.
void place_picture_fields(program::ProgramOptions& options) {
  // Only the last picture is touched. With none yet, the fields stay in pending_picture until
  // add_picture applies them.
  if (!options.pictures.empty()) program::apply_picture_fields(options.pending_picture, options.pictures.back());
}

}  // namespace

HandlerResult invalid_value(const char* argument, const char* label) {
  program::report_usage_error("ERROR: invalid value '%s' for %s\n", argument, label);
  return HandlerResult::ERROR;
}

// A 0 is stored as it is; process_files turns it into a real count through resolve_threads.
HandlerResult set_threads(program::ProgramOptions& options, const OptionUse& use) {
  const std::optional<std::uint64_t> threads = program::whole_number(use.argument, kMaxThreads);
  if (!threads) {
    program::report_usage_error(
        "ERROR: invalid value '%s' for -j: 0 (as many threads as there are CPUs, at most "
        "%u) or 1 to %u\n",
        use.argument, kMaxAutoThreads, kMaxThreads);
    return HandlerResult::ERROR;
  }
  options.threads = static_cast<unsigned>(*threads);
  return HandlerResult::OK;
}

// A 32-bit field, kept as the signed value of the same bits.
HandlerResult set_serial_number(program::ProgramOptions& options, const OptionUse& use) {
  const std::optional<std::uint64_t> serial_number = program::whole_number(use.argument, UINT32_MAX);
  if (!serial_number) return invalid_value(use.argument, use.label);
  // For example 4294967295 is stored as -1, and 2147483648 as -2147483648. Going through the
  // unsigned 32-bit type keeps the bits.
  options.serial_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(*serial_number));
  return HandlerResult::OK;
}

HandlerResult set_padding(program::ProgramOptions& options, const OptionUse& use) {
  const std::string_view text(use.argument);
  // A negative number such as -5 gets a message of its own. A lone "-", or a "-" before something
  // that is no number, falls through to the general one.
  if (text.size() > 1 && text[0] == '-' && program::whole_number(text.substr(1), UINT64_MAX)) {
    return usage_error("ERROR: argument to -P must be >= 0\n");
  }
  // The bound is the widest possible, so that a number merely too large reaches the check below
  // and is told the limit.
  const std::optional<std::uint64_t> padding = program::whole_number(text, UINT64_MAX);
  if (!padding) return invalid_value(use.argument, use.label);
  // The block's 24-bit length field bounds it.
  if (*padding > static_cast<std::uint64_t>(program::kMaxPadding)) {
    program::report_usage_error("ERROR: argument to -P must be <= %d\n", program::kMaxPadding);
    return HandlerResult::ERROR;
  }
  options.padding = static_cast<int>(*padding);
  return HandlerResult::OK;
}

HandlerResult no_padding(program::ProgramOptions& options, const OptionUse&) {
  // An empty value is not the same as the 0 that -P 0 stores.
  options.padding.reset();
  return HandlerResult::OK;
}

// Each ";"-separated item must be one of the forms of program/seekpoint_spec.h.
HandlerResult add_seekpoint_spec(program::ProgramOptions& options, const OptionUse& use) {
  if (!program::valid_seekpoint_value(use.argument)) return invalid_value(use.argument, use.label);
  // The count tells three cases apart: empty when nothing was said, 0 after --no-seektable, and
  // otherwise the number of uses since then.
  options.seekpoint_spec_count = options.seekpoint_spec_count.value_or(0) + 1;
  // The 2 covers the semicolon added below and one character more. With an empty list, "10x" needs
  // 0 + 3 + 2 = 5 to be below the capacity, and then adds the four characters "10x;".
  if (options.seekpoint_specs.size() + std::strlen(use.argument) + 2 >= program::kSeekpointSpecsCapacity) {
    return usage_error("ERROR: too many seekpoints requested\n");
  }
  options.seekpoint_specs += use.argument;
  options.seekpoint_specs += ';';
  return HandlerResult::OK;
}

HandlerResult no_seektable(program::ProgramOptions& options, const OptionUse&) {
  // Set to 0 and not reset, so that it reads as a choice. A later -S starts again from 1 with an
  // empty list.
  options.seekpoint_spec_count = 0;
  options.seekpoint_specs.clear();
  return HandlerResult::OK;
}

HandlerResult add_tag(program::ProgramOptions& options, const OptionUse& use) {
  const char* reason = "";
  // The tag block must exist before the parse starts, since it is dereferenced unchecked. The
  // reason is used only for a refused tag.
  switch (add_tag_option(*options.tag_block, use.argument, reason)) {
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

HandlerResult add_picture(program::ProgramOptions& options, const OptionUse& use) {
  // The entry is added first, so that the fields given before it can be applied to it. Failing to
  // allocate here surfaces as OUT_OF_MEMORY in handle_option.
  options.pictures.emplace_back();
  options.pictures.back().file = use.argument;
  program::apply_picture_fields(options.pending_picture, options.pictures.back());
  return HandlerResult::OK;
}

HandlerResult set_picture_type(program::ProgramOptions& options, const OptionUse& use) {
  const std::optional<std::uint32_t> type = program::parse_picture_type(use.argument);
  if (!type) return invalid_value(use.argument, use.label);
  // With --picture-type=4 before --picture=a.png the type waits for that picture; after it, the
  // type goes to a.png at once.
  options.pending_picture.type = *type;
  place_picture_fields(options);
  return HandlerResult::OK;
}

HandlerResult set_picture_description(program::ProgramOptions& options, const OptionUse& use) {
  options.pending_picture.description = use.argument;
  place_picture_fields(options);
  return HandlerResult::OK;
}

HandlerResult set_picture_mime(program::ProgramOptions& options, const OptionUse& use) {
  options.pending_picture.mime_type = use.argument;
  place_picture_fields(options);
  return HandlerResult::OK;
}

// [min,]max, each a whole number up to the largest order, min not above max.
HandlerResult set_partition_orders(program::ProgramOptions& options, const OptionUse& use) {
  const std::string_view text(use.argument);
  const std::size_t comma = text.find(',');
  // Without a comma the minimum is the value 0, not an empty optional, so it passes the check
  // below. Thus "4" gives 0 and 4, "3,6" gives 3 and 6, and "6,3" is refused.
  const std::optional<std::uint64_t> min_order =
      comma == std::string_view::npos ? 0 : program::whole_number(text.substr(0, comma), kMaxPartitionOrderOption);
  const std::optional<std::uint64_t> max_order =
      program::whole_number(comma == std::string_view::npos ? text : text.substr(comma + 1), kMaxPartitionOrderOption);
  if (!min_order || !max_order || *min_order > *max_order) return invalid_value(use.argument, use.label);
  options.partition_orders =
      program::PartitionOrders{static_cast<unsigned>(*min_order), static_cast<unsigned>(*max_order)};
  return HandlerResult::OK;
}

// --compression-level=N: the presets by number.
HandlerResult set_compression_level(program::ProgramOptions& options, const OptionUse& use) {
  // The limit is 9, not 8, so that 9 is read as a number and gets the message about the reserved
  // level; 10 is simply invalid.
  const std::optional<std::uint64_t> level = program::whole_number(use.argument, 9);
  if (!level) return invalid_value(use.argument, use.label);
  if (*level == 9) return refuse_reserved_level(options, use);
  apply_compression_preset(options, static_cast<unsigned>(*level));
  return HandlerResult::OK;
}

// Shared by the numbered form above, and it needs neither argument, so it can serve as a setter
// directly.
HandlerResult refuse_reserved_level(program::ProgramOptions&, const OptionUse&) {
  return usage_error("ERROR: compression level '9' is reserved\n");
}

HandlerResult set_impractical_compression(program::ProgramOptions& options, const OptionUse&) {
  apply_impractical_compression(options);
  return HandlerResult::OK;
}

// -x N: a whole number from 0 to the highest level.
HandlerResult set_extra_effort(program::ProgramOptions& options, const OptionUse& use) {
  const std::optional<std::uint64_t> level = program::whole_number(use.argument, kMaxExtraEffort);
  if (!level) {
    program::report_usage_error("ERROR: argument to -x/--extra must be a number from 0 to %u\n", kMaxExtraEffort);
    return HandlerResult::ERROR;
  }
  options.encoder.extra_effort = static_cast<unsigned>(*level);
  return HandlerResult::OK;
}

HandlerResult set_endian(program::ProgramOptions& options, const OptionUse& use) {
  const std::string_view argument(use.argument);
  // Abbreviations count: "b" and "bi" mean big, "l" means little. The two words start with
  // different letters, so one letter is enough.
  if (is_prefix_of(argument, "big")) {
    options.raw_big_endian = true;
  } else if (is_prefix_of(argument, "little")) {
    options.raw_big_endian = false;
  } else {
    return usage_error("ERROR: argument to --endian must be \"big\" or \"little\"\n");
  }
  return HandlerResult::OK;
}

HandlerResult set_sign(program::ProgramOptions& options, const OptionUse& use) {
  const std::string_view argument(use.argument);
  // Here too one letter decides, "s" or "u"; "signed" is not a prefix of "unsigned", so the order
  // of the tests does not matter.
  if (is_prefix_of(argument, "signed")) {
    options.raw_unsigned = false;
  } else if (is_prefix_of(argument, "unsigned")) {
    options.raw_unsigned = true;
  } else {
    return usage_error("ERROR: argument to --sign must be \"signed\" or \"unsigned\"\n");
  }
  return HandlerResult::OK;
}

// Only "none" is a map: the channels of the input in file order.
HandlerResult set_channel_map(program::ProgramOptions& options, const OptionUse& use) {
  // This must match in full; unlike the byte order and the sign, it takes no abbreviation.
  if (std::string_view(use.argument) != "none")
    return usage_error("ERROR: argument to --channel-map must be \"none\"\n");
  options.channel_map_none = true;
  return HandlerResult::OK;
}

// [preamp dB][a|t][l|L][n0..n3]...: which gain, the preamp, the limiter and noise shaping.
HandlerResult set_decode_gain(program::ProgramOptions& options, const OptionUse& use) {
  // A second use starts from what the first gave.
  program::DecodeGainSpec& gain = options.decode_gain ? *options.decode_gain : options.decode_gain.emplace();
  const char* spec = use.argument;
  // Without a specification the option just switches the gain on, with the defaults or with what
  // an earlier use set.
  if (spec == nullptr) return HandlerResult::OK;
  // The limiter and the shaping start over with each specification, but the album choice carries
  // over: "a" followed by "-3L" leaves album gain on, a preamp of -3 and limit mode 2.
  gain.limit_mode = 0;
  gain.shaping_level = 0;
  const char* rest = spec;
  // The number comes first and rest moves past it. In "-6aLn2" the preamp is -6, and the loop then
  // reads a, L and n2.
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
      gain.limit_mode = 2;
    } else if (c == 'n' && rest[1] >= '0' && rest[1] <= '3') {
      // Looking at rest[1] stays inside the string, since rest is not at the terminator and the
      // next character is at worst that.
      gain.shaping_level = static_cast<unsigned>(rest[1] - '0');
      // Steps over the digit, which the loop would otherwise refuse as an unknown letter.
      ++rest;
    } else {
      // The letters before the bad one have already taken effect, but the error makes the whole
      // parse fail.
      program::report_usage_error("ERROR: bad specification string \"%s\" for --%s\n", spec,
                                  kApplyReplayGainOptionName);
      return HandlerResult::ERROR;
    }
  }
  return HandlerResult::OK;
}

HandlerResult analyze(program::ProgramOptions& options, const OptionUse&) {
  // Analysis is a form of decoding, and code such as process_files looks at this flag before the
  // finer one.
  options.decode_mode = true;
  options.analyze = true;
  return HandlerResult::OK;
}

HandlerResult test(program::ProgramOptions& options, const OptionUse&) {
  // Setting the test flag leaves analyze alone, so -t and -a can both be in force.
  options.decode_mode = true;
  options.test_mode = true;
  return HandlerResult::OK;
}

}  // namespace velk::cli
