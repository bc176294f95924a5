/*
 * Checks the options against each other and then reports the settings that result.
 * validate_options settles the encoder settings first and runs the checks as a chain that ends at
 * the first failure. The checks are not all passive: the ReplayGain check raises the padding, and
 * the last step loads the pictures into the options. print_startup_report reads the same options,
 * so it has to come after validation to show the settled values.
 */
#include "cli/validation.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/file_loop.h"
#include "common/console.h"
#include "common/picture_file.h"
#include "velk/format.h"
#include "velk/replaygain.h"

namespace velk::cli {

namespace {

// A negative argument turns into a very large number, so an upper limit alone refuses it: -1
// becomes 4294967295.
constexpr unsigned as_unsigned(int value) { return static_cast<unsigned>(value); }

// Only looks at whether the cue, skip and until options were given; their contents are not
// examined here.
bool check_mode_restrictions(const program::ProgramOptions& options) {
  if (!options.decode_mode) {
    if (options.cue_spec) return program::refuse_usage("ERROR: --cue is only allowed for decoding\n");
  } else if (options.test_mode) {
    if (options.skip_spec) return program::refuse_usage("ERROR: --skip is not allowed in test mode\n");
    if (options.until_spec) return program::refuse_usage("ERROR: --until is not allowed in test mode\n");
    if (options.cue_spec) return program::refuse_usage("ERROR: --cue is not allowed in test mode\n");
  }
  // A cue option that gets this far belongs to plain decoding, as encoding and test mode have
  // refused it above.
  if (options.cue_spec && (options.skip_spec || options.until_spec)) {
    return program::refuse_usage("ERROR: --cue may not be combined with --skip or --until\n");
  }
  return true;
}

// Options that were not given pass. The ranges are tested before the mode, so decoding with
// --channels 0 is refused for the number and not for the use of --channels.
bool check_raw_format(const program::ProgramOptions& options) {
  if (options.raw_channels) {
    const unsigned channels = as_unsigned(*options.raw_channels);
    // For -1 the message shows 4294967295, the converted value that failed the upper limit.
    if (channels == 0 || channels > kMaxChannels) {
      return program::refuse_usage("ERROR: invalid number of channels '%u', must be > 0 and <= %u\n", channels,
                                   kMaxChannels);
    }
  }
  if (options.raw_bps) {
    const unsigned bps = as_unsigned(*options.raw_bps);
    if (bps != 8 && bps != 16 && bps != 24) {
      return program::refuse_usage("ERROR: invalid bits per sample '%u' (must be 8/16/24)\n", bps);
    }
  }
  if (options.raw_sample_rate) {
    const unsigned rate = as_unsigned(*options.raw_sample_rate);
    if (!valid_sample_rate(rate)) {
      return program::refuse_usage("ERROR: invalid sample rate '%u', must be > 0 and <= %u\n", rate, kMaxSampleRate);
    }
  }
  if (options.force_raw_format && options.force_aiff_format) {
    return program::refuse_usage("ERROR: only one of --force-raw-format and --force-aiff-format allowed\n");
  }
  if (options.decode_mode) {
    // When decoding, byte order and sign need raw output, while the channel count, sample size and
    // rate further down are refused even with it.
    if (!options.force_raw_format) {
      if (options.raw_big_endian) {
        return program::refuse_usage("ERROR: --endian only allowed with --force-raw-format\n");
      }
      if (options.raw_unsigned) {
        return program::refuse_usage("ERROR: --sign only allowed with --force-raw-format\n");
      }
    }
    if (options.raw_channels) return program::refuse_usage("ERROR: --channels not allowed with --decode\n");
    if (options.raw_bps) return program::refuse_usage("ERROR: --bps not allowed with --decode\n");
    if (options.raw_sample_rate) return program::refuse_usage("ERROR: --sample-rate not allowed with --decode\n");
    if (options.channel_map_none) return program::refuse_usage("ERROR: --channel-map only allowed for encoding\n");
    if (options.wave_extensible && (options.force_raw_format || options.force_aiff_format)) {
      return program::refuse_usage("ERROR: --wave-extensible only allowed when decoding to WAVE\n");
    }
  } else if (options.wave_extensible) {
    return program::refuse_usage("ERROR: --wave-extensible only allowed for decoding\n");
  }
  return true;
}

bool check_coding_settings(const program::ProgramOptions& options) {
  // validate_options fills the encoder settings only when encoding, so a block size means nothing
  // for decoding.
  if (!options.decode_mode) {
    const unsigned blocksize = options.encoder.blocksize;
    if (blocksize < kMinBlockSize || blocksize > kMaxBlockSize) {
      return program::refuse_usage("ERROR: invalid blocksize '%u', must be >= %u and <= %u\n", blocksize, kMinBlockSize,
                                   kMaxBlockSize);
    }
  }
  const unsigned precision = options.encoder.qlp_coeff_precision;
  // Zero passes as a value of its own; only the numbers from 1 up to just below the minimum are
  // refused.
  if (precision > 0 && precision < kMinQlpCoeffPrecision) {
    return program::refuse_usage("ERROR: invalid value '%u' for qlp coeff precision, must be 0 or >= %u\n", precision,
                                 kMinQlpCoeffPrecision);
  }
  return true;
}

// The three raw-format tests at the end apply only to values given on the command line. Input
// whose format was not given that way passes here whatever its format is.
bool check_sector_align(const program::ProgramOptions& options) {
  if (!options.sector_align) return true;
  if (options.decode_mode) return program::refuse_usage("ERROR: --sector-align only allowed for encoding\n");
  if (options.skip_spec) return program::refuse_usage("ERROR: --sector-align not allowed with --skip\n");
  if (options.until_spec) return program::refuse_usage("ERROR: --sector-align not allowed with --until\n");
  if (options.cue_spec) return program::refuse_usage("ERROR: --sector-align not allowed with --cue\n");
  // Samples carried between files would no longer be the ones the kept chunks frame.
  if (options.keep_foreign_metadata == true) {
    return program::refuse_usage("ERROR: --sector-align not allowed with --keep-foreign-metadata\n");
  }
  if (options.raw_channels && *options.raw_channels != 2) {
    return program::refuse_usage("ERROR: --sector-align can only be done with stereo input\n");
  }
  if (options.raw_bps && *options.raw_bps != 16) {
    return program::refuse_usage("ERROR: --sector-align can only be done with 16-bit samples\n");
  }
  if (options.raw_sample_rate && *options.raw_sample_rate != 44100) {
    return program::refuse_usage("ERROR: --sector-align can only be done with a sample rate of 44100\n");
  }
  return true;
}

// Changes the padding as well as checking. It must run once per set of options, since another call
// would add the reserve again.
bool check_replay_gain(program::ProgramOptions& options) {
  if (!options.replay_gain) return true;
  if (options.write_to_stdout) return program::refuse_usage("ERROR: --replay-gain not allowed with -c/--stdout\n");
  if (options.decode_mode) return program::refuse_usage("ERROR: --replay-gain only allowed for encoding\n");
  // The channel count has passed check_raw_format by now, so the conversion cannot meet a negative
  // number here.
  if (options.raw_channels && as_unsigned(*options.raw_channels) > 2) {
    return program::refuse_usage("ERROR: --replay-gain can only be done with mono/stereo input\n");
  }
  if (options.raw_sample_rate && !replaygain_rate_is_valid(as_unsigned(*options.raw_sample_rate))) {
    return program::refuse_usage("ERROR: invalid sample rate used with --replay-gain\n");
  }
  // Without padding the reserve becomes the whole padding, and the settings line then shows that
  // number. Otherwise the limit is lowered by the reserve instead of adding to the user's number
  // first, so the test cannot overflow; a value of exactly the limit less the reserve is accepted
  // and ends at the limit.
  if (!options.padding) {
    program::level_print(stderr, 1, "NOTE: --replay-gain may leave a small PADDING block even with --no-padding\n");
    options.padding = program::kReplayGainPaddingReserve;
  } else if (*options.padding > program::kMaxPadding - program::kReplayGainPaddingReserve) {
    // The reserve comes on top of -P, and the block still has to fit its 24-bit length.
    return program::refuse_usage("ERROR: argument to -P must be <= %d with --replay-gain\n",
                                 program::kMaxPadding - program::kReplayGainPaddingReserve);
  } else {
    *options.padding += program::kReplayGainPaddingReserve;
  }
  return true;
}

// The option conflicts are settled before the folder is looked up, so the file system is touched
// only for a combination that can be used. An empty file list passes.
bool check_file_list(const program::ProgramOptions& options) {
  if (options.file_names.size() > 1 && options.output_name) {
    return program::refuse_usage("ERROR: -o/--output-name cannot be used with multiple files\n");
  }
  if (options.output_name && options.output_prefix) {
    return program::refuse_usage("ERROR: --output-prefix conflicts with -o/--output-name\n");
  }
  if (options.output_dir && (options.output_name || options.output_prefix)) {
    // With all three output options given, the checks above have already returned, so only one
    // conflict is named.
    return program::refuse_usage(options.output_name ? "ERROR: --output-dir conflicts with -o/--output-name\n"
                                                     : "ERROR: --output-dir conflicts with --output-prefix\n");
  }
  // Test mode skips the look-up, so there a missing folder is no error.
  if (options.output_dir && !options.test_mode) {
    struct stat folder {};
    // An empty name is reported as a folder that does not exist, without asking stat. As stat
    // follows symbolic links, a link that leads to a folder passes the next test too.
    if (options.output_dir->empty() || stat(options.output_dir->c_str(), &folder) != 0) {
      return program::refuse_usage("ERROR: the output folder '%s' does not exist\n", options.output_dir->c_str());
    }
    if (!S_ISDIR(folder.st_mode)) {
      return program::refuse_usage("ERROR: the output folder '%s' is not a folder\n", options.output_dir->c_str());
    }
  }
  if (!options.decode_mode && options.cuesheet_file && options.file_names.size() > 1) {
    return program::refuse_usage("ERROR: --cuesheet cannot be used when encoding multiple files\n");
  }
  return true;
}

// The pictures are read once, before any input: every file of the run gets the same.
bool load_pictures(program::ProgramOptions& options) {
  // Picture settings with no picture to belong to are refused instead of being dropped silently.
  if (options.pictures.empty()) {
    if (options.pending_picture.empty()) return true;
    return program::refuse_usage("ERROR: --picture-type, --picture-description and --picture-mime need a --picture\n");
  }
  if (options.decode_mode) return program::refuse_usage("ERROR: --picture is only allowed for encoding\n");
  // Plain pointers for the check of the whole set. The options own the blocks; moving a unique_ptr
  // into the vector, or the vector growing, leaves the block itself in place, so these pointers
  // stay valid.
  std::vector<const StreamMetadata*> blocks;
  for (const program::PictureRequest& request : options.pictures) {
    std::string error;
    std::unique_ptr<StreamMetadata> block = program::load_picture(request, error);
    if (!block) {
      program::level_print(stderr, 1, "ERROR: --picture %s: %s\n", request.file.c_str(), error.c_str());
      // Pictures loaded before the failing one stay in the options, so a failed validation leaves
      // them partly filled.
      return false;
    }
    blocks.push_back(block.get());
    options.picture_blocks.push_back(std::move(block));
  }
  // Needs every block loaded, because it judges the pictures together and not one at a time.
  if (const std::optional<std::string> problem = program::picture_set_problem(blocks)) {
    program::level_print(stderr, 1, "ERROR: --picture: %s\n", problem->c_str());
    return false;
  }
  return true;
}

}  // namespace

bool validate_options(program::ProgramOptions& options) {
  // Comes before the chain because check_coding_settings reads the result. When decoding, the
  // encoder settings stay as they were.
  if (!options.decode_mode) options.encoder = program::coding_settings(options);
  // The order matters: later checks count on the ranges tested earlier, and the pictures come last
  // so that no picture file is read for options that are refused anyway.
  return check_mode_restrictions(options) && check_raw_format(options) && check_coding_settings(options) &&
         check_sector_align(options) && check_replay_gain(options) && check_file_list(options) &&
         load_pictures(options);
}

namespace {
// The streams of several files written one after another are one file to whatever reads it,
// and a decoder ends at the end of the first.
void warn_of_streams_in_one_output(const program::ProgramOptions& options) {
  if (!options.write_to_stdout) return;
  const auto& names = options.file_names;
  std::size_t files = 0;
  // Counts only the entries that the run handles, so names that is_handled_entry leaves out cannot
  // set off the warning.
  for (std::size_t i = 0; i < names.size(); ++i) files += is_handled_entry(names, i) ? 1 : 0;
  if (files < 2) return;
  program::level_print(stderr, 1,
                       "WARNING: the %zu files are encoded to standard output one stream after another; "
                       "decoders read only the first\n",
                       files);
}
}  // namespace

void print_startup_report(const program::ProgramOptions& options) {
  program::level_print(stderr, 2, "\n");
  program::level_print(stderr, 2, "velk %s, Copyright (C) the velk authors\n", kVersionString);
  program::level_print(stderr, 2, "velk comes with no warranty of any kind.  It is free software: you may copy,\n");
  program::level_print(stderr, 2, "change and share it under the terms of its licence.\n");
  program::level_print(stderr, 2, "\n");
  // Decoding has no encoder settings to show, so it ends with the banner.
  if (options.decode_mode) return;
  warn_of_streams_in_one_output(options);
  // Joined to "-P" in the format below: unset padding prints "-P-", and 4096 prints "-P 4096" with
  // the space from this buffer. The longest int takes 13 bytes with the space and the terminator.
  char padding[16] = "-";
  if (options.padding) std::snprintf(padding, sizeof padding, " %d", *options.padding);
  const EncoderSettings& encoder = options.encoder;
  // The adaptive setting wins when both are on, so at most one of the two options is shown.
  const char* stereo = encoder.adaptive_mid_side ? " -M" : encoder.mid_side ? " -m" : "";
  char extra[16] = "";
  // The largest unsigned value needs 15 bytes with " -x " and the terminator, so it fits.
  if (encoder.extra_effort > 0) std::snprintf(extra, sizeof extra, " -x %u", encoder.extra_effort);
  // Each optional piece brings its own leading space, so an empty one leaves no gap in the line.
  program::level_print(
      stderr, 2, "options:%s%s%s%s -P%s -b %u%s -l %u%s%s%s -q %u -r %u,%u%s%s\n",
      options.delete_input_file ? " --delete-input-file" : "", options.sector_align ? " --sector-align" : "",
      options.ogg_transport ? " --ogg" : "", encoder.streamable_subset ? "" : " --lax", padding, encoder.blocksize,
      stereo, encoder.max_lpc_order, encoder.exhaustive_model_search ? " -e" : "", encoder.escape_coding ? " -E" : "",
      encoder.qlp_coeff_precision_search ? " -p" : "", encoder.qlp_coeff_precision, encoder.min_partition_order,
      encoder.max_partition_order, extra, encoder.verify ? " -V" : "");
}

}  // namespace velk::cli
