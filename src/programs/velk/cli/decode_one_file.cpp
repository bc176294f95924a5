/*
 * Decodes one input to WAVE, AIFF or raw samples, or just tests it. The output name is worked out
 * first, then checks on the output and the options can refuse the file before the decoder is
 * called. The options are then repacked for the decoder, the driver for the output format runs,
 * and its result is copied into the file's record for the caller.
 */
#include <cstdio>

#include "common/console.h"
#include "common/file_stats.h"
#include "common/output_file.h"
#include "common/stream_transport.h"
#include "cli/output_naming.h"
#include "cli/per_file.h"
#include "decode/decode_driver.h"

namespace velk::cli {

using program::file_message;
using program::MessageKind;

namespace {

enum class OutputFormat : unsigned { WAVE, AIFF, RAW };

// Forced raw wins over forced AIFF, and both win over the name. Without either, "song.AIFF" gives
// AIFF because case is ignored, and any other name, "-" included, gives WAVE.
OutputFormat output_format_of(const program::ProgramOptions& options, const std::string& output_name) {
  if (options.force_raw_format) return OutputFormat::RAW;
  if (options.force_aiff_format || ends_with_ignoring_case(output_name, ".aif") ||
      ends_with_ignoring_case(output_name, ".aiff")) {
    return OutputFormat::AIFF;
  }
  return OutputFormat::WAVE;
}

// Gathers the decoder's settings from the program options and the values already parsed by the
// caller. A null cue leaves the cue range at its default.
program::DecodeOptions make_decode_options(const program::ProgramOptions& options, const std::string& input_name,
                                           const program::SkipUntilSpec& skip, const program::SkipUntilSpec& until,
                                           const program::CueRange* cue, unsigned threads) {
  program::DecodeOptions decode;
  decode.decode_through_errors = options.decode_through_errors;
  decode.decode_gain = options.decode_gain;
  decode.threads = threads;
  // What the first bytes say wins over --ogg and the name; they decide only when neither form
  // is there, for the messages of the decoder that input was meant for.
  switch (program::stream_transport_of(input_name)) {
    case program::StreamTransport::NATIVE:
      decode.ogg_input = false;
      break;
    case program::StreamTransport::OGG:
      decode.ogg_input = true;
      break;
    case program::StreamTransport::UNKNOWN:
      decode.ogg_input = options.ogg_transport || ends_with_ignoring_case(input_name, ".ogg");
      break;
  }
  decode.serial_number = options.serial_number;
  decode.skip_spec = skip;
  decode.until_spec = until;
  decode.wave_extensible = options.wave_extensible;
  // Unset means keep here, whereas encoding takes unset as not keeping.
  decode.keep_foreign_metadata = options.keep_foreign_metadata.value_or(true);
  if (cue != nullptr) decode.cue_spec = *cue;
  decode.replace_existing = options.force_overwrite;
  decode.big_endian = options.raw_big_endian.value_or(false);
  decode.unsigned_samples = options.raw_unsigned.value_or(false);
  return decode;
}

}  // namespace

int decode_one_file(const program::ProgramOptions& options, Run& run, const std::string& input_name, FileRecord& record,
                    unsigned threads) {
  // Set ahead of the checks, so the record carries the word even when the file is refused.
  record.input.done = "decoded";
  const std::optional<std::string> output_name = decoded_output_name(options, input_name);
  if (!output_name) {
    program::level_print(stderr, 1, "ERROR: filename too long: %s\n", input_name.c_str());
    return 1;
  }
  // Test mode writes no output, so this and the next two checks on the output path are skipped for
  // it.
  if (!options.test_mode && !output_allowed(run, *output_name, input_name)) return 1;
  // "-" is standard output, whatever files the folder holds.
  if (!options.force_overwrite && !options.test_mode && *output_name != "-" &&
      program::file_size_of(*output_name) >= 0) {
    program::report_output_exists(*output_name);
    return 1;
  }
  // Writing the output would destroy the input before it is read.
  if (!options.test_mode && input_name != "-" && *output_name != "-" &&
      program::is_same_file(input_name, *output_name)) {
    file_message(MessageKind::ERROR, program::base_name_of(input_name), ": the output file %s is the input file\n",
                 output_name->c_str());
    return 1;
  }
  // Headerless samples cannot tell a reader their byte order or sign, so neither is guessed.
  // Testing and analysis are exempt, and make_decode_options then falls back to little-endian and
  // signed.
  if (options.force_raw_format && !options.test_mode && !options.analyze &&
      (!options.raw_big_endian || !options.raw_unsigned)) {
    return program::report_usage_error(
        "ERROR: for decoding to a raw file you must specify a value for --endian and --sign\n");
  }
  program::SkipUntilSpec skip;
  program::SkipUntilSpec until;
  // Shared with the encoder, so --skip and --until follow the same rules in both directions.
  if (!parse_skip_and_until(options, skip, until)) return 1;
  program::CueRange cue;
  if (options.cue_spec && !program::parse_cue_range(*options.cue_spec, cue)) {
    return program::report_usage_error("ERROR: invalid value for --cue\n");
  }

  program::DecodeOptions decode =
      make_decode_options(options, input_name, skip, until, options.cue_spec ? &cue : nullptr, threads);
  // No name tells the driver that nothing is to be written. The record's output fields are then
  // left alone too.
  const std::optional<std::string> driver_output = options.test_mode ? std::nullopt : output_name;
  if (driver_output) {
    record.output = *driver_output;
    // Has to come before the driver runs, because the driver may create or replace the file at
    // this path.
    record.output_before = run.files.before_writing(*driver_output);
  }
  // The decoder opens the input by this name right after: what it leads to now is what is read.
  if (input_name != "-") record.input.read = program::identity_of(input_name);
  decode::DecodeResult result;
  // The format follows the output name and the options, not the kind of input.
  switch (output_format_of(options, *output_name)) {
    case OutputFormat::WAVE:
      result = decode::decode_to_wave(input_name, driver_output, options.analyze, options.analysis, decode);
      break;
    case OutputFormat::AIFF:
      result = decode::decode_to_aiff(input_name, driver_output, options.analyze, options.analysis, decode);
      break;
    case OutputFormat::RAW:
      result = decode::decode_to_raw(input_name, driver_output, options.analyze, options.analysis, decode);
      break;
  }

  // Depends on the output being kept, not on the status, so a failed decode whose output stays
  // also gets the input's stats. It waits for the driver to return, since later writing would
  // change the file again. Standard input and output have no named file to copy between.
  if (result.output_kept && input_name != "-" && !options.test_mode && *output_name != "-") {
    program::copy_file_stats(input_name, *output_name);
  }
  // Reached once a driver has run; the early returns above leave these fields as the caller passed
  // them. The other flags are copied even when the status is not 0.
  record.input.succeeded = result.status == 0;
  record.input.deletable = result.input_deletable;
  record.input.excerpt = result.excerpt;
  record.input.not_all_read = result.not_all_read;
  return result.status;
}

}  // namespace velk::cli
