/*
 * Carries one input file through its encoding: the context is opened with buffers and an output
 * target, the encoder is started once the format is known, samples are fed, and one of the two
 * closing functions gives the exit result. EncodeContext holds all the state, and the encoder's
 * frame callback updates its counters for the progress line. Failures are printed where they are
 * found, and encoder_started and failure_reported tell the later steps what has already happened.
 * The finished output is kept only after the encoder has finished, and is discarded after other
 * failures than a verify mismatch.
 */
#include "encode/encode_context.h"
#include "format/allocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/console.h"
#include "encode/encode_metadata.h"
#include "encode/replaygain_feed.h"
#include "velk/metadata.h"

namespace velk::encode {

using program::file_message;
using program::MessageKind;

namespace {

using program::level_print;

// Creating the output would truncate the input before it is read.
bool output_is_the_input(std::FILE* input, const std::string& output_path) {
  // Device and inode are compared rather than names, so another spelling of the path, a hard link
  // or a symbolic link to the input is caught too. An output that does not exist yet makes stat
  // fail, which counts as a different file.
  struct stat input_status {};
  struct stat output_status {};
  return input != nullptr && ::fstat(fileno(input), &input_status) == 0 &&
         ::stat(output_path.c_str(), &output_status) == 0 && input_status.st_dev == output_status.st_dev &&
         input_status.st_ino == output_status.st_ino;
}

// Sizes the buffers for the largest input, because the file's own channel count is not known yet
// when the context is opened. The pointers are taken after each resize, which may move the
// storage; resizing a samples vector later would leave its pointer dangling.
bool allocate_buffers(EncodeContext& context) {
  if (!allocating([&] {
        context.bytes.resize(kChunkBytes);
        for (std::size_t channel = 0; channel < context.samples.size(); ++channel) {
          context.samples[channel].resize(kSamplesPerChunk);
          context.sample_pointers[channel] = context.samples[channel].data();
        }
      })) {
    return false;
  }
  return true;
}

// Runs from the encoder's frame callback. With a mask of 63 the line is shown at frames 0, 64, 128
// and so on, with 15 at every sixteenth frame. An unknown total (0) shows nothing, since
// show_encode_progress divides by it.
void note_frame_written(EncodeContext& context, std::uint32_t frame_number) {
  context.encoded_bytes = context.encoder->bytes_written();
  context.encoded_samples = context.encoder->samples_written();
  if (context.samples_to_encode > 0 && (frame_number & context.progress_mask) == 0)
    show_encode_progress(context, false);
}

// For settings whose limits only the encoder knows, the option and its range, printed before
// the state line (empty for other states).
std::string limit_for(const EncoderStateValue& state) {
  // The value may hold the state of the stream encoder or of a file layer; get_if gives null for
  // the latter, and the result is then the empty string.
  const StreamEncoderState* coding = std::get_if<StreamEncoderState>(&state);
  char line[128] = "";
  if (coding == nullptr) return line;
  switch (*coding) {
    case StreamEncoderState::INVALID_MAX_LPC_ORDER:
      std::snprintf(line, sizeof line, "-l (--max-lpc-order) must be from 0 to %u", kMaxLpcOrder);
      break;
    case StreamEncoderState::INVALID_QLP_COEFF_PRECISION:
      std::snprintf(line, sizeof line, "-q (--qlp-coeff-precision) must be 0 or from %u to %u", kMinQlpCoeffPrecision,
                    kMaxQlpCoeffPrecision);
      break;
    case StreamEncoderState::BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER:
      std::snprintf(line, sizeof line, "-l (--max-lpc-order) must not be above the block size (-b)");
      break;
    case StreamEncoderState::INVALID_BLOCK_SIZE:
      std::snprintf(line, sizeof line, "-b (--blocksize) must be from %u to %u", kMinBlockSize, kMaxBlockSize);
      break;
    default:
      break;
  }
  return line;
}

constexpr const char* kNotStreamableAdvice =
    "\nThe encoding parameters specified do not conform to the VELK Subset and may not\n"
    "be streamable or playable in hardware devices.  Add --lax to the command-line\n"
    "options to encode with these parameters.\n";
constexpr const char* kWriteFailureAdvice =
    "\nAn error occurred while writing; the most common cause is that the disk is full.\n";
constexpr const char* kOpenFailureAdvice =
    "\nAn error occurred opening the output file; it is likely that the output\n"
    "directory does not exist or is not writable, the output file already exists and\n"
    "is not writable, or the disk is full.\n";

// The advice after the state line, for a file encoder's own failures, native or Ogg.
template <typename FileState>
const char* file_advice_for(FileState state) {
  // Works for both file state enums because they share these two enumerator names.
  if (state == FileState::FATAL_ERROR_WHILE_WRITING) return kWriteFailureAdvice;
  if (state == FileState::ERROR_OPENING_FILE) return kOpenFailureAdvice;
  return "";
}

// The advice that follows the state line for the failures a user can do something about. A
// failed write resolves to the stream encoder's state through the file layers.
const char* advice_for(const EncoderStateValue& state) {
  // The variant holds one alternative at a time, so at most one of these three lookups succeeds. A
  // state without advice gives an empty string, which the caller can print as it is.
  if (const auto* coding = std::get_if<StreamEncoderState>(&state)) {
    if (*coding == StreamEncoderState::NOT_STREAMABLE) return kNotStreamableAdvice;
    if (*coding == StreamEncoderState::FATAL_ERROR_WHILE_WRITING) return kWriteFailureAdvice;
  }
  if (const auto* file = std::get_if<FileEncoderState>(&state)) return file_advice_for(*file);
  if (const auto* file = std::get_if<OggFileEncoderState>(&state)) return file_advice_for(*file);
  return "";
}

}  // namespace

// Works in an order that leaves an existing output alone as long as possible: the identity check,
// the buffers and the seek table come before the target is created. After a false return
// encoder_started is still unset, so close_encode_failed returns 1 without asking the encoder to
// discard anything.
bool open_encode_context(EncodeContext& context, program::OwnedFile input, const std::string& input_name,
                         const std::string& output_name, const program::EncodeOptions& options) {
  context.input_stream = std::move(input);
  context.base_name = std::string(program::base_name_of(input_name));
  context.output_path = output_name;
  context.ogg_transport = options.ogg_transport;
  context.verify = options.encoder.verify;
  context.to_stdout = output_name == "-";
  const char* name = context.base_name.c_str();
  if (!context.to_stdout && output_is_the_input(context.input_stream.get(), output_name)) {
    file_message(MessageKind::ERROR, name, ": the output file %s is the input file\n", output_name.c_str());
    return false;
  }
  if (!allocate_buffers(context)) {
    file_message(MessageKind::ERROR, name, " allocating memory\n");
    return false;
  }
  context.seek_template = block_new(MetadataType::SEEKTABLE);
  if (!context.seek_template) {
    file_message(MessageKind::ERROR, name, " allocating memory for seek table\n");
    return false;
  }
  const program::Existing existing = options.replace_existing ? program::Existing::REPLACE : program::Existing::KEEP;
  if (context.ogg_transport) {
    context.encoder = context.to_stdout
                          ? make_ogg_stream_target(stdout, options.serial_number)
                          : make_ogg_file_target(output_name, options.serial_number, options.threads, existing);
  } else {
    context.encoder =
        context.to_stdout ? make_stream_target(stdout) : make_file_target(output_name, options.threads, existing);
  }
  if (!context.encoder) {
    file_message(MessageKind::ERROR, name, " creating the encoder instance\n");
    return false;
  }
  return true;
}

// The format fields are copied into the context before the ReplayGain title and the metadata are
// set up, and the metadata must be complete before start receives it. samples_to_encode has to be
// set by then, as it becomes the total the encoder is told.
bool start_encoder(EncodeContext& context, const program::EncodeOptions& options, const PcmFormat& format) {
  context.replay_gain = options.replay_gain;
  context.channels = format.channels;
  context.bits_per_sample = format.stored_bits();
  context.sample_rate = format.sample_rate;
  if (options.replay_gain && !begin_replaygain_title(context, options.replaygain, format)) return false;
  if (!build_encode_metadata(context, options)) return false;
  // The exhaustive searches make each frame slower, so progress is shown every 16 frames instead
  // of every 64.
  context.progress_mask =
      options.encoder.exhaustive_model_search || options.encoder.qlp_coeff_precision_search ? 15 : 63;

  // A copy, because the options are shared and must not take on this file's channel count, sample
  // size or rate.
  EncoderSettings settings = options.encoder;
  const bool stereo = format.channels == 2;  // mid-side needs a pair of channels
  settings.mid_side = settings.mid_side && stereo;
  settings.adaptive_mid_side = settings.adaptive_mid_side && stereo;
  settings.channels = format.channels;
  settings.bits_per_sample = format.stored_bits();
  settings.sample_rate = format.sample_rate;
  settings.total_samples_estimate = context.samples_to_encode;

  // Set before the attempt, not after it: if start fails, close_encode_failed then discards
  // whatever output it left.
  context.encoder_started = true;
  const SpreadSeekPoints spread{context.spread_seek_point_spacing, context.spread_seek_point_room};
  // The callback holds a reference to the context, which therefore must stay at the same address
  // for as long as the encoder can write frames.
  if (!context.encoder->start(settings, spread, context.metadata,
                              [&context](std::uint32_t frame_number) { note_frame_written(context, frame_number); })) {
    report_encoder_failure(context, "ERROR initializing encoder");
    return false;
  }
  // Counts what start has already written, before the first frame updates the figure.
  context.encoded_bytes = context.encoder->bytes_written();
  return true;
}

// samples_fed grows only after the encoder accepted the chunk; close_encode_ok compares it with
// the announced total. The ReplayGain measurement comes first and so includes a chunk that the
// encoder then refuses.
bool feed_encoder(EncodeContext& context, std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  measure_replaygain(context, channels, samples);
  if (!context.encoder->encode(channels, samples)) return false;
  context.samples_fed += samples;
  return true;
}

bool pending_frames_written(EncodeContext& context) {
  if (context.failure_reported) return false;
  // An encoder that was not started has nothing pending, and the short circuit keeps it from being
  // called.
  if (!context.encoder_started || context.encoder->write_pending_frames()) return true;
  report_encoder_failure(context, "ERROR during encoding");
  return false;
}

// Needs a nonzero samples_to_encode. The ratio compares the bytes written with the same share of
// the PCM size: at 441000 of 882000 samples and a pcm_size of 3528000, 1058400 bytes are set
// against 1764000, giving 0.600.
void show_encode_progress(EncodeContext& context, bool closing) {
  // An input longer than announced is capped here, so the percentage cannot pass 100.
  const std::uint64_t samples = std::min(context.encoded_samples, context.samples_to_encode);
  const double progress = static_cast<double>(samples) / static_cast<double>(context.samples_to_encode);
  const double compared = static_cast<double>(context.pcm_size) * std::min(progress, 1.0);
  const double ratio = compared > 0 ? static_cast<double>(context.encoded_bytes) / compared : 0.0;
  const char* name = context.base_name.c_str();
  const auto show = closing ? program::show_closing_line : program::show_progress;
  // The wording follows the sample count, not `closing`: a file that ended early closes with its
  // percentage.
  if (samples == context.samples_to_encode) {
    show("%s:%s wrote %llu bytes, ratio=%0.3f", name, context.verify ? " Verify OK," : "",
         static_cast<unsigned long long>(context.encoded_bytes), ratio);
  } else {
    // Adding 0.5 before floor rounds to the nearest percent, so 0.996 already shows as 100%
    // complete.
    show("%s: %u%% complete, ratio=%0.3f", name, static_cast<unsigned>(std::floor(progress * 100.0 + 0.5)), ratio);
  }
}

// Sets failure_reported first, which makes pending_frames_written return false from then on
// without a second report. The state line is followed by one explanation, the most specific
// available: a closed pipe, then the system's error on opening, then general advice.
void report_encoder_failure(EncodeContext& context, const char* message) {
  context.failure_reported = true;
  const char* name = context.base_name.c_str();
  const char* state = context.encoder->state_string();
  const EncoderStateValue value = context.encoder->failed_state();
  level_print(stderr, 1, "\n%s: %s\n", name, message);
  const std::string limit = limit_for(value);
  // The padding puts the limit under the message text: for an 8-character name it is 9 blanks plus
  // the space in the format, as wide as the name with its colon and space.
  if (!limit.empty())
    level_print(stderr, 1, "%*s %s\n", static_cast<int>(context.base_name.size() + 1), "", limit.c_str());
  program::file_state_line(context.base_name, state);
  // Must come before the general advice, which would blame a full disk for a write that failed
  // because the reader left.
  if (context.encoder->write_error() == EPIPE) {
    level_print(stderr, 1, "\nThe output is a pipe whose reader stopped reading.\n");
  } else if (const int error = context.encoder->open_error(); error != 0) {
    level_print(stderr, 1, "\n%s: ERROR: can't open output file %s: %s\n", name, context.output_path.c_str(),
                std::strerror(error));
  } else {
    level_print(stderr, 1, "%s", advice_for(value));
  }
}

void report_verify_mismatch(const EncodeContext& context) {
  const VerifyMismatch& mismatch = context.encoder->verify_mismatch();
  const char* output = context.output_path.c_str();
  file_message(MessageKind::ERROR, context.base_name.c_str(), ": mismatch in decoded data, verify FAILED!\n");
  // The braces refuse a narrowing conversion at compile time, so the values are sure to fit the %u
  // and %d they are printed with.
  level_print(stderr, 1, "       Absolute sample=%llu, frame=%u, channel=%u, sample=%u, expected %d, got %d\n",
              static_cast<unsigned long long>(mismatch.absolute_sample), unsigned{mismatch.frame_number},
              mismatch.channel, mismatch.sample, int{mismatch.expected}, int{mismatch.got});
  level_print(stderr, 1, "       In all known cases, verify errors are caused by hardware problems,\n");
  level_print(stderr, 1, "       usually overclocking or bad RAM.  Delete %s\n", output);
  level_print(stderr, 1, "       and repeat the velk command exactly as before.  If it does not give a\n");
  level_print(stderr, 1, "       verify error in the exact same place each time you try it, then there is\n");
  level_print(stderr, 1, "       a problem with your hardware.  If it does, keep the bad VELK file and\n");
  level_print(stderr, 1, "       submit a bug report to:\n");
  level_print(stderr, 1, "           %s\n", program::kBugReportAddress);
  level_print(stderr, 1, "       Make sure to include an email contact in the comment and/or use the\n");
  level_print(stderr, 1, "       \"Monitor\" feature to monitor the bug status.\n");
  level_print(stderr, 1, "Verify FAILED!  Do not trust %s\n", output);
}

// The encoder must finish before anything else is decided: finishing can still write frames, find
// a verify mismatch or fail. The counters are therefore read again afterwards, and the output is
// put under its name only when all of that succeeded.
int close_encode_ok(EncodeContext& context) {
  if (!context.encoder_started) return close_encode_failed(context);
  const bool finished = context.encoder->finish();
  context.encoded_bytes = context.encoder->bytes_written();
  context.encoded_samples = context.encoder->samples_written();
  // Left out when the total is unknown, since the line divides by it.
  if (finished && context.samples_to_encode > 0) show_encode_progress(context, true);
  program::end_progress_line();
  if (!finished) {
    // A mismatch also makes finish fail, so it is tested before the general failure, which would
    // discard the output that is to stay for inspection.
    if (context.encoder->verify_mismatch_found()) {
      (void)keep_output_or_report(context);  // it stays, named as not to be trusted, or it said why not
      report_verify_mismatch(context);
      return 1;
    }
    // The report takes its state and error numbers from the encoder, so it comes before the output
    // is discarded.
    report_encoder_failure(context, "ERROR finishing encoding");
    context.encoder->discard_output();
    return 1;
  }
  const char* name = context.base_name.c_str();
  // The header announced a total that the stream does not have, and a stream on standard
  // output cannot be rewritten: decoders would reject it.
  if (context.to_stdout && context.samples_to_encode > 0 && context.samples_fed != context.samples_to_encode) {
    level_print(stderr, 1,
                "%s: ERROR: the input ended after %llu of the %llu samples its header announced; the stream "
                "written to standard output announces them all and cannot be corrected\n",
                name, static_cast<unsigned long long>(context.samples_fed),
                static_cast<unsigned long long>(context.samples_to_encode));
    return 1;
  }
  // An output that cannot be put in place makes the file fail even though its encoding succeeded.
  if (!keep_output_or_report(context)) return 1;
  // Unsaid, a decoder's "ok" would pass for a checked signature.
  if (!context.encoder->signature_stored()) {
    file_message(MessageKind::WARNING, name,
                 ", cannot write back the MD5 signature when encoding to stdout; the "
                 "stream has none\n");
  }
  // The test is for 0 or more because -1 marks "not aligned"; a count of 0 is still reported.
  if (context.carried_samples >= 0) {
    file_message(MessageKind::INFO, name, ": sector alignment causing %lld samples to be carried over\n",
                 static_cast<long long>(context.carried_samples));
  }
  if (context.appended_zero_samples >= 0) {
    file_message(MessageKind::INFO, name, ": sector alignment causing %lld zero samples to be appended\n",
                 static_cast<long long>(context.appended_zero_samples));
  }
  return 0;
}

// Usable after a failure at any stage, including one in open_encode_context that left no encoder
// at all. It returns 1 on every path; what differs is whether the output is discarded or, after a
// verify mismatch, finished and kept.
int close_encode_failed(EncodeContext& context) {
  program::end_progress_line();
  // The null test comes first for contexts whose opening failed before a target was made.
  if (!context.encoder || !context.encoder_started) return 1;
  if (context.encoder->verify_mismatch_found()) {
    (void)context.encoder->finish();       // closes the output, which stays for inspection
    (void)keep_output_or_report(context);  // or says why it cannot
    report_verify_mismatch(context);
    return 1;
  }
  context.encoder->discard_output();
  return 1;
}

// keep_output leaves its reason in errno, so no call that could change errno may come between it
// and the tests below.
bool keep_output_or_report(EncodeContext& context) {
  if (context.encoder->keep_output()) return true;
  // Another program created the file while this one was encoding.
  if (errno == EEXIST) {
    program::report_output_exists(context.output_path);
    return false;
  }
  // strerror is evaluated as an argument, before file_message itself can disturb errno.
  file_message(MessageKind::ERROR, context.base_name.c_str(), ": can't write output file %s: %s\n",
               context.output_path.c_str(), std::strerror(errno));
  return false;
}

}  // namespace velk::encode
