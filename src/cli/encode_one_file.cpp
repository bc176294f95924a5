/*
 * Takes one input file from its name to a finished encode. It settles the output name, opens the
 * input, detects its format and checks the options against it, then passes the stream with a
 * filled EncodeOptions to the encoder for that format. Refusals come before the encoder is called,
 * so a bad option starts no encode. The options and the sector reservoir are shared by successive
 * calls, and each call that gets as far as encoding advances the serial number in the options.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "cli/console.h"
#include "cli/file_stats.h"
#include "cli/input_format.h"
#include "cli/output_naming.h"
#include "cli/owned_file.h"
#include "cli/per_file.h"
#include "cli/replaygain_calls.h"
#include "encode/encode_driver.h"

namespace velk::cli {

namespace {

// A negative byte order or sign means that the option was not given, so 0 counts as an answer.
bool raw_format_complete(const ProgramOptions& options) {
  return options.raw_big_endian >= 0 && options.raw_unsigned >= 0 && options.raw_channels && options.raw_bps &&
         options.raw_sample_rate;
}

// Without a given number the first call draws a random one and marks it as given, so later files
// count on from it: a first value of 7 is followed by 8 and 9.
std::int32_t next_serial_number(ProgramOptions& options) {
  if (!options.serial_number_given) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    options.serial_number = std::rand();
    options.serial_number_given = true;
  }
  const std::int32_t serial_number = options.serial_number;
  // Added as unsigned because signed overflow is undefined; 2147483647 is followed by -2147483648.
  options.serial_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(serial_number) + 1u);
  return serial_number;
}

// Call it once for each file, since it uses up a serial number even when the output is not Ogg.
EncodeOptions make_encode_options(ProgramOptions& options, SectorReservoir& reservoir, const SkipUntilSpec& skip,
                                  const SkipUntilSpec& until, bool first_file, bool last_file) {
  EncodeOptions encode;
  encode.skip_spec = skip;
  encode.until_spec = until;
  encode.verify = options.verify;
  encode.ogg_transport = options.ogg_transport;
  encode.serial_number = next_serial_number(options);
  encode.lax = options.lax;
  encode.mid_side = options.mid_side;
  encode.adaptive_mid_side = options.adaptive_mid_side;
  encode.exhaustive_model_search = options.exhaustive_model_search;
  encode.escape_coding = options.escape_coding;
  encode.qlp_coeff_precision_search = options.qlp_coeff_precision_search;
  encode.min_partition_order = static_cast<unsigned>(options.min_partition_order);
  encode.max_partition_order = static_cast<unsigned>(options.max_partition_order);
  encode.rice_search_distance = static_cast<unsigned>(options.rice_search_distance);
  encode.max_lpc_order = static_cast<unsigned>(options.max_lpc_order);
  encode.blocksize = static_cast<unsigned>(options.blocksize);
  encode.qlp_coeff_precision = static_cast<unsigned>(options.qlp_coeff_precision);
  encode.extra_effort = static_cast<unsigned>(options.extra_effort);
  encode.padding = options.padding;
  encode.seekpoint_specs = options.seekpoint_specs;
  encode.seekpoint_spec_count = options.seekpoint_spec_count;
  encode.cuesheet_file = options.cuesheet_file;
  encode.cued_seekpoints = options.cued_seekpoints;
  encode.first_file = first_file;
  encode.last_file = last_file;
  // The reservoir and the tag block are borrowed, so both must outlive the encode.
  encode.sector_reservoir = &reservoir;
  encode.replay_gain = options.replay_gain;
  encode.sector_align = options.sector_align;
  encode.tag_block = options.tag_block.get();
  encode.debug_switches = options.debug_switches;
  encode.big_endian = options.raw_big_endian == 1;
  encode.unsigned_samples = options.raw_unsigned == 1;
  // For raw input raw_format_complete has made sure that these are present. The 0 is passed for
  // other formats when the options were not given.
  encode.channels = static_cast<unsigned>(options.raw_channels.value_or(0));
  encode.bps = static_cast<unsigned>(options.raw_bps.value_or(0));
  encode.sample_rate = static_cast<unsigned>(options.raw_sample_rate.value_or(0));
  return encode;
}

// A failure to store the tags is printed but does not change the status of the file.
void store_title_gain(const std::string& output_name) {
  float gain = 0.0f;
  float peak = 0.0f;
  replaygain_title_result(gain, peak);
  if (replaygain_store_title_in_file(output_name, gain, peak, true) != nullptr) {
    level_print(stderr, 1, "%s: ERROR writing ReplayGain title tags\n", output_name.c_str());
  }
}

}  // namespace

// A skip must be an absolute position, so a relative one is refused; an until may be relative.
bool parse_skip_and_until(const ProgramOptions& options, SkipUntilSpec& skip, SkipUntilSpec& until) {
  if (!parse_position(options.skip_spec, skip) || skip.relative) {
    return refuse_usage("ERROR: invalid value for --skip\n");
  }
  if (!parse_position(options.until_spec, until)) return refuse_usage("ERROR: invalid value for --until\n");
  if (!options.until_spec) until.relative = true;  // relative 0: no stop point
  return true;
}

int encode_one_file(ProgramOptions& options, SectorReservoir& reservoir, const std::string& input_name,
                    bool first_file, bool last_file) {
  const std::optional<std::string> output_name = encoded_output_name(options, input_name);
  if (!output_name) {
    level_print(stderr, 1, "ERROR: filename too long: %s\n", input_name.c_str());
    return 1;
  }
  // "-" is standard output, whatever files the folder holds.
  if (!options.force_overwrite && *output_name != "-" && file_size_of(*output_name) >= 0) {
    // A size of 0 still counts as an existing file; only a negative size lets the encode go on.
    level_print(stderr, 1, "ERROR: output file %s already exists, use -f to override\n", output_name->c_str());
    return 1;
  }

  const bool from_stdin = input_name == "-";
  // Stays -1 for standard input, whose length is not known here.
  std::int64_t input_size = -1;
  OwnedFile input;
  if (from_stdin) {
    input.reset(stdin);  // POSIX streams have no text mode: stdin is binary already
  } else {
    // A folder opens like a file but reads as nothing.
    if (!is_directory(input_name)) {
      input_size = file_size_of(input_name);
      input.reset(std::fopen(input_name.c_str(), "rb"));
    }
    if (!input) {
      level_print(stderr, 1, "ERROR: can't open input file %s\n", input_name.c_str());
      return 1;
    }
  }

  // Detection may consume the first bytes of the stream. They travel on as lookahead_bytes(),
  // because a pipe cannot be rewound.
  const DetectedInput detected = detect_input_format(input.get(), input_name, options.force_raw_format);
  const bool raw = detected.format == InputFormat::RAW;
  if (options.raw_input_size >= 0) {
    // A size from the command line is accepted only where none is known: raw samples from standard
    // input. It then also satisfies the --sector-align check below.
    if (!raw || input_size >= 0) {
      level_print(stderr, 1, "ERROR: can only use --input-size when encoding raw samples from stdin\n");
      return 1;
    }
    input_size = options.raw_input_size;
  }
  if (options.sector_align && raw && input_size < 0) {
    level_print(stderr, 1, "ERROR: can't --sector-align when the input size is unknown\n");
    return 1;
  }
  if (raw && !raw_format_complete(options)) {
    return report_usage_error(
        "ERROR: for encoding a raw file you must specify a value for --endian, --sign, --channels, --bps, and "
        "--sample-rate\n");
  }
  if (options.replay_gain && (from_stdin || options.write_to_stdout)) {
    return report_usage_error("ERROR: --replay-gain cannot be used when encoding to stdout\n");
  }
  SkipUntilSpec skip;
  SkipUntilSpec until;
  if (!parse_skip_and_until(options, skip, until)) return 1;

  // Built after all the checks, so a refused file uses up no serial number.
  EncodeOptions encode = make_encode_options(options, reservoir, skip, until, first_file, last_file);
  EncodeResult result;
  switch (detected.format) {
    case InputFormat::WAVE:
      result = encode_from_wave(std::move(input), input_size, input_name, *output_name, detected.lookahead_bytes(),
                                std::move(encode));
      break;
    case InputFormat::AIFF:
      result = encode_from_aiff(std::move(input), input_size, input_name, *output_name, detected.lookahead_bytes(),
                                std::move(encode));
      break;
    case InputFormat::RAW:
      result = encode_from_raw(std::move(input), input_size, input_name, *output_name, detected.lookahead_bytes(),
                               std::move(encode));
      break;
  }

  // The gain tags are written before the file stats are copied, so that rewriting the output does
  // not disturb the copied stats. The input is removed last, because copy_file_stats still needs
  // it by name.
  if (result.status == 0 && !from_stdin) {
    if (*output_name != "-") {
      if (options.replay_gain) store_title_gain(*output_name);
      copy_file_stats(input_name, *output_name);
    }
    // Asking for deletion is not enough: the encoder must also report the input as deletable. The
    // result of unlink is ignored, so a failed removal leaves the status at 0.
    if (options.delete_input_file && result.input_deletable) ::unlink(input_name.c_str());
  }
  return result.status;
}

}  // namespace velk::cli
