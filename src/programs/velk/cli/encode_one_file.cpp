/*
 * Encodes one input from a file or standard input, and holds the --skip and --until parsing that
 * decoding shares. The input is opened and its format detected, then the options are checked
 * against what was found, and the driver for that format does the work. The run object links
 * successive files: its reservoir passes from one to the next, and its album gathers the
 * ReplayGain of the titles. The options change too, as each Ogg stream takes the next serial
 * number.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/console.h"
#include "common/file_stats.h"
#include "common/input_file.h"
#include "common/output_file.h"
#include "cli/input_format.h"
#include "cli/output_naming.h"
#include "common/owned_file.h"
#include "cli/per_file.h"
#include "cli/replaygain_store.h"
#include "encode/encode_driver.h"
#include "velk/replaygain.h"

namespace velk::cli {

using program::file_message;
using program::MessageKind;

namespace {

// Tests that each option was given, not its value: a --sign or --endian choice stored as false
// still counts.
bool raw_format_complete(const program::ProgramOptions& options) {
  return options.raw_big_endian && options.raw_unsigned && options.raw_channels && options.raw_bps &&
         options.raw_sample_rate;
}

// Returns the current number and stores the next one in the options, so files encoded with the
// same options get consecutive numbers: a start of 7 gives 7, 8, 9. Without a start given, the
// first call draws one seeded from the clock.
std::int32_t next_serial_number(program::ProgramOptions& options) {
  if (!options.serial_number) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    options.serial_number = std::rand();
  }
  const std::int32_t serial_number = *options.serial_number;
  // The sum is done unsigned because signed overflow is undefined: 2147483647 is followed by
  // -2147483648.
  options.serial_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(serial_number) + 1u);
  return serial_number;
}

// Takes the options by non-const reference because choosing a serial number advances the one they
// hold.
program::EncodeOptions make_encode_options(program::ProgramOptions& options, Run& run,
                                           const program::SkipUntilSpec& skip, const program::SkipUntilSpec& until,
                                           bool first_file, bool last_file, unsigned threads) {
  program::EncodeOptions encode;
  encode.skip_spec = skip;
  encode.until_spec = until;
  encode.encoder = options.encoder;
  encode.threads = threads;
  encode.ogg_transport = options.ogg_transport;
  // Only an Ogg stream carries the number; a run of native streams leaves the options alone.
  encode.serial_number = options.ogg_transport ? next_serial_number(options) : options.serial_number.value_or(0);
  encode.padding = options.padding;
  encode.seekpoint_specs = options.seekpoint_specs;
  encode.seekpoint_spec_count = options.seekpoint_spec_count;
  encode.cuesheet_file = options.cuesheet_file;
  encode.cued_seekpoints = options.cued_seekpoints;
  encode.first_file = first_file;
  encode.last_file = last_file;
  // Points into the run rather than at a copy, so what one file leaves in the reservoir is there
  // for the next.
  encode.sector_reservoir = &run.reservoir;
  encode.replay_gain = options.replay_gain;
  encode.replaygain = run.album;
  encode.replace_existing = options.force_overwrite;
  encode.sector_align = options.sector_align;
  encode.channel_map_none = options.channel_map_none;
  encode.keep_foreign_metadata = options.keep_foreign_metadata.value_or(false);
  // The tag and picture blocks are lent as plain pointers, so the options that hold them must
  // outlive the encode.
  encode.tag_block = options.tag_block.get();
  for (const auto& picture : options.picture_blocks) encode.pictures.push_back(picture.get());
  encode.big_endian = options.raw_big_endian.value_or(false);
  encode.unsigned_samples = options.raw_unsigned.value_or(false);
  // Raw input reaches this with real values, since raw_format_complete was checked first; for
  // other formats an option not given becomes 0.
  encode.channels = static_cast<unsigned>(options.raw_channels.value_or(0));
  encode.bps = static_cast<unsigned>(options.raw_bps.value_or(0));
  encode.sample_rate = static_cast<unsigned>(options.raw_sample_rate.value_or(0));
  return encode;
}

}  // namespace

bool parse_skip_and_until(const program::ProgramOptions& options, program::SkipUntilSpec& skip,
                          program::SkipUntilSpec& until) {
  // A relative position is refused for the start but accepted for the stop.
  if (!program::parse_position(options.skip_spec, skip) || skip.relative) {
    return program::refuse_usage("ERROR: invalid value for --skip\n");
  }
  if (!program::parse_position(options.until_spec, until))
    return program::refuse_usage("ERROR: invalid value for --until\n");
  if (!options.until_spec) until.relative = true;  // relative 0: no stop point
  return true;
}

int encode_one_file(program::ProgramOptions& options, Run& run, const std::string& input_name, bool first_file,
                    bool last_file, FileRecord& record, unsigned threads) {
  record.input.done = "encoded";
  const std::optional<std::string> output_name = encoded_output_name(options, input_name);
  if (!output_name) {
    program::level_print(stderr, 1, "ERROR: filename too long: %s\n", input_name.c_str());
    return 1;
  }
  if (!output_allowed(run, *output_name, input_name)) return 1;
  // "-" is standard output, whatever files the folder holds.
  if (!options.force_overwrite && *output_name != "-" && program::file_size_of(*output_name) >= 0) {
    program::report_output_exists(*output_name);
    return 1;
  }

  const bool from_stdin = input_name == "-";
  // A negative size means unknown. Standard input keeps -1 unless --input-size supplies a size
  // below.
  std::int64_t input_size = -1;
  program::OwnedFile input;
  if (from_stdin) {
    input.reset(stdin);  // POSIX streams have no text mode: stdin is binary already
  } else {
    input_size = program::file_size_of(input_name);
    int error = 0;
    input = program::open_input_file(input_name, error);
    if (!input) {
      program::report_input_open_failure(input_name, error);
      return 1;
    }
    // Taken from the open handle rather than the name, so it identifies the file being read even
    // if the name is later pointed elsewhere.
    record.input.read = program::identity_of(input.get());
  }

  // Detection reads ahead, and the bytes it took go to the driver together with the stream,
  // because a pipe on standard input cannot be rewound.
  const DetectedInput detected = detect_input_format(input.get(), input_name, options.force_raw_format);
  const bool raw = detected.format == InputFormat::RAW;
  if (options.raw_input_size) {
    // A named file with a known size is refused here, so the option cannot override a measured
    // size.
    if (!raw || input_size >= 0) {
      program::level_print(stderr, 1, "ERROR: can only use --input-size when encoding raw samples from stdin\n");
      return 1;
    }
    input_size = *options.raw_input_size;
  }
  // Comes after --input-size is applied, so raw samples from standard input can be aligned when
  // their size was given.
  if (options.sector_align && raw && input_size < 0) {
    program::level_print(stderr, 1, "ERROR: can't --sector-align when the input size is unknown\n");
    return 1;
  }
  if (raw && !raw_format_complete(options)) {
    return program::report_usage_error(
        "ERROR: for encoding a raw file you must specify a value for --endian, --sign, --channels, --bps, and "
        "--sample-rate\n");
  }
  // The option is an optional bool, and an unset one does not equal true, so raw input is refused
  // just when keeping was asked for explicitly.
  if (options.keep_foreign_metadata == true && raw) {
    file_message(MessageKind::ERROR, program::base_name_of(input_name),
                 ": --keep-foreign-metadata keeps the chunks of WAVE, RF64 and AIFF files, and this input is raw\n");
    return 1;
  }
  // The title's tags are stored by file name after encoding, which needs a named output.
  if (options.replay_gain && (from_stdin || options.write_to_stdout)) {
    return program::report_usage_error("ERROR: --replay-gain cannot be used when encoding to stdout\n");
  }
  program::SkipUntilSpec skip;
  program::SkipUntilSpec until;
  if (!parse_skip_and_until(options, skip, until)) return 1;

  // Built after the last check, so a refused file does not use up a serial number.
  program::EncodeOptions encode = make_encode_options(options, run, skip, until, first_file, last_file, threads);
  record.output = *output_name;
  // Must precede the driver call, which may create or replace the output.
  record.output_before = run.files.before_writing(*output_name);
  encode::EncodeResult result;
  // One case runs, and it moves both the input and the settings into its driver, so neither may be
  // used after the switch.
  switch (detected.format) {
    case InputFormat::WAVE:
      result = encode::encode_from_wave(std::move(input), input_size, input_name, *output_name,
                                        detected.lookahead_bytes(), std::move(encode));
      break;
    case InputFormat::AIFF:
      result = encode::encode_from_aiff(std::move(input), input_size, input_name, *output_name,
                                        detected.lookahead_bytes(), std::move(encode));
      break;
    case InputFormat::VELK:
      result = encode::encode_from_velk(std::move(input), input_size, input_name, *output_name,
                                        detected.lookahead_bytes(), std::move(encode));
      break;
    case InputFormat::RAW:
      result = encode::encode_from_raw(std::move(input), input_size, input_name, *output_name,
                                       detected.lookahead_bytes(), std::move(encode));
      break;
  }

  // A failed file may have been measured in part: none of it counts in the album.
  if (result.status != 0 && run.album != nullptr) run.album->discard_title();
  if (result.status == 0 && !from_stdin && *output_name != "-") {
    // Tags are stored before the stats are copied, because changing the output afterwards would
    // disturb the copied stats.
    if (options.replay_gain && run.album != nullptr) store_title_tags(*run.album, *output_name);
    program::copy_file_stats(input_name, *output_name);
  }
  record.input.succeeded = result.status == 0;
  record.input.deletable = result.input_deletable;
  record.input.excerpt = result.excerpt;
  record.input.not_all_read = result.not_all_read;
  record.input.carry_in_kept = result.carry_in_kept;
  // Read after the driver returns: anything still in the reservoir belongs to this input but is
  // left for a later file, so the record marks the input as carrying on.
  record.input.carries_on = run.reservoir.count > 0;
  return result.status;
}

}  // namespace velk::cli
