// The life of one file's decode: output opened, decoder started, metadata and frames
// processed, then finished (signature checked, output closed, sizes fixed up) or abandoned
// (output removed).
#include "decode/decode_context.h"
#include <cstring>
#include "format/allocation.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "common/console.h"
#include "common/input_file.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

using program::level_print;

DecodeContext::DecodeContext(DecodeRequest request)
    : request_(std::move(request)),
      base_name_(program::base_name_of(request_.input_name)),
      test_mode_(!request_.output_name),
      analysis_mode_(request_.analysis && !test_mode_),
      skip_(request_.options.skip_spec),
      until_(request_.options.until_spec),
      gain_(request_.options.decode_gain) {}

DecodeResult DecodeContext::run() {
  if (!start_decoder() || !run_decoder()) return close_failed();
  return close_ok();
}

bool DecodeContext::open_output() {
  if (!test_mode_) {
    output_ = OutputStream::open(*request_.output_name, request_.options.replace_existing ? program::Existing::REPLACE
                                                                                          : program::Existing::KEEP);
    if (!output_) {
      file_message(MessageKind::ERROR, base_name_.c_str(), ": can't open output file %s: %s\n",
                   request_.output_name->c_str(), std::strerror(errno));
      return false;
    }
  }
  if (analysis_mode_) {
    analysis_.emplace(request_.analysis_options);
    analysis_->begin();
  }
  return true;
}

bool DecodeContext::start_decoder() {
  // The decoder opens the file itself; an input that cannot be opened is told by its reason.
  if (request_.input_name != "-") {
    int error = 0;
    if (!program::open_input_file(request_.input_name, error)) {
      program::report_input_open_failure(request_.input_name, error);
      return false;
    }
  }
  const program::DecodeOptions& options = request_.options;
  decoder_ = make_input_decoder(options.ogg_input, options.serial_number);
  if (!decoder_) {
    file_message(MessageKind::ERROR, base_name_.c_str(), " creating the decoder instance\n");
    return false;
  }
  const bool ready = with_decoder([&](auto& decoder) {
    using State = decltype(decoder.init());
    return decoder.set_md5_check(true) && decoder.set_threads(options.threads) &&
           decoder.set_filename(request_.input_name) &&
           (!request_.options.cue_spec || decoder.respond_to_type(MetadataType::CUESHEET)) &&
           decoder.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
             return on_decoded_frame(frame, channels);
           }) &&
           decoder.set_metadata_callback([this](const StreamMetadata& block) { on_metadata_block(block); }) &&
           decoder.set_error_callback([this](StreamDecoderErrorStatus status) { on_decoder_error(status); }) &&
           (!gain_.requested() || decoder.respond_to_type(MetadataType::VORBIS_COMMENT)) &&
           (!options.keep_foreign_metadata || analysis_mode_ || decoder.respond_to_type(MetadataType::APPLICATION)) &&
           decoder.init() == State::OK;
  });
  if (!ready) {
    report_decoder_failure("ERROR initializing decoder");
    return false;
  }
  return true;
}

bool DecodeContext::run_decoder() {
  return with_decoder([this](auto& decoder) { return run_decoder(decoder); });
}

template <typename Decoder>
bool DecodeContext::run_decoder(Decoder& decoder) {
  const bool metadata_read = decoder.decode_metadata();
  // Input that never showed the stream marker has been reported once; with -F the search went
  // on, and only a STREAMINFO found after all makes it a stream.
  // Without -F the run stops there, even when a marker turns up further on.
  if (marker_missing_ && (!stream_info_seen_ || stop_requested_)) {
    if (!stop_requested_) {
      file_message(MessageKind::ERROR, base_name_.c_str(), ": no STREAMINFO block found; this is not a VELK stream\n");
    }
    return false;
  }
  if (!metadata_read) {
    report_decoder_failure("ERROR while decoding metadata");
    return false;
  }
  if (!going_on(decoder)) {
    report_decoder_failure("ERROR during metadata decoding");
    return false;
  }
  if (stop_requested_) return false;  // the callbacks have said why
  // Without STREAMINFO there is no format to write, only whatever frames a search turns up.
  if (!stream_info_seen_) {
    file_message(MessageKind::ERROR, base_name_.c_str(), ": no STREAMINFO block found; this is not a VELK stream\n");
    return false;
  }
  // Decoding it all would pass for the range asked for.
  if (request_.options.cue_spec && !cue_sheet_seen_) {
    file_message(MessageKind::ERROR, base_name_.c_str(), ", --cue needs a cue sheet, and the stream has none\n");
    return false;
  }
  gain_.metadata_done(base_name_);
  if (!prepare_foreign_chunks()) return false;
  // Only now, with the input known to be a stream, is anything created or replaced.
  if (!open_output()) return false;
  if (!write_container_header()) return broken_pipe_;

  const auto skip = static_cast<std::uint64_t>(skip_.samples);
  next_sample_ = skip;
  const char* failure = nullptr;
  bool decoding_failed = false;
  if (skip > 0 && !decoder.get_input_seekable()) {
    // A pipe cannot be sought in: the frames before the skip point are decoded and dropped.
    samples_to_discard_ = skip;
    if (!decoder.decode_all()) {
      failure = "ERROR while decoding frames";
      decoding_failed = true;
    }
  } else if (skip > 0) {
    if (!decoder.seek_to_sample(skip)) {
      // A stream error the callbacks stopped on fails the seek's frame as it fails a decode.
      failure = stop_requested_ ? "ERROR while decoding data" : "ERROR seeking while skipping bytes";
    } else if (!decoder.decode_all()) {
      failure = "ERROR while decoding frames";
      decoding_failed = true;
    }
  } else if (!decoder.decode_all()) {
    failure = "ERROR while decoding data";
    decoding_failed = true;
  }
  // The input ending in the middle of a frame: what came before it is good audio.
  const bool cut_inside_frame =
      decoding_failed && !stop_requested_ && decoder.get_stream_decoder_state() == StreamDecoderState::END_OF_STREAM;
  if (cut_inside_frame) failure = nullptr;
  if (failure == nullptr && !cut_inside_frame && !going_on(decoder)) failure = "ERROR during decoding";
  // An error the callbacks stopped on, even when no frame came after it to abort on.
  if (failure == nullptr && stop_requested_) failure = "ERROR while decoding data";
  if (failure != nullptr && !stop_expected_) {
    report_decoder_failure(failure);
    return false;
  }
  // A stream that ends, however cleanly, before the samples its STREAMINFO announced has lost
  // its end: a failure, or with -F a warning, never a quiet success.
  if (!stop_expected_ && (cut_inside_frame || decoded_samples_ < samples_expected_) &&
      !report_cut_short(cut_inside_frame))
    return false;
  if (!stop_expected_) look_past_end();
  return broken_pipe_ || write_pad_byte();
}

bool DecodeContext::report_cut_short(bool inside_frame) {
  stream_cut_short_ = true;
  note_lost_end(inside_frame);
  const bool fatal = !request_.options.decode_through_errors;
  const char* kind = fatal ? "ERROR" : "WARNING";
  if (samples_expected_ > 0) {
    level_print(stderr, 1, "%s: %s: unexpected end of stream; expected %llu samples, got %llu samples\n",
                base_name_.c_str(), kind, static_cast<unsigned long long>(samples_expected_),
                static_cast<unsigned long long>(decoded_samples_));
  } else if (inside_frame) {
    level_print(stderr, 1, "%s: %s: unexpected end of stream inside a frame; got %llu samples\n", base_name_.c_str(),
                kind, static_cast<unsigned long long>(decoded_samples_));
  }
  return !fatal;
}

// A restored original keeps the sizes it had: they are never fixed up.
bool DecodeContext::writing_container_file() const {
  return !foreign_restore_ && !test_mode_ && !analysis_mode_ && format_.container != Container::RAW && output_ &&
         !output_->is_stdout();
}

bool DecodeContext::write_output(std::span<const std::uint8_t> bytes) { return written(output_->write(bytes)); }

bool DecodeContext::written(WriteResult result) {
  switch (result) {
    case WriteResult::OK:
      return true;
    case WriteResult::BROKEN_PIPE:
      broken_pipe_ = true;
      stop_expected_ = true;
      break;
    case WriteResult::FAILED:
      report_write_failure();
      break;
  }
  stop_requested_ = true;
  return false;
}

bool DecodeContext::write_container_header() {
  if (analysis_mode_ || test_mode_ || format_.container == Container::RAW) return true;
  if (foreign_restore_) return write_output(foreign_restore_->before);
  const char* kind = container_name(format_.container);
  if (samples_expected_ == 0 && output_->is_stdout()) {
    file_message(MessageKind::WARNING, base_name_.c_str(),
                 ", don't have accurate sample count available for %s header.\n", kind);
    level_print(stderr, 1, "             Generated %s file will have a data chunk size of 0.  Try\n", kind);
    level_print(stderr, 1, "             decoding directly to a file instead.\n");
  }
  if (!container_sizes_fit(format_, samples_expected_)) {
    file_message(MessageKind::ERROR, base_name_.c_str(), ": stream is too big to fit in a single %s file chunk\n",
                 kind);
    stop_requested_ = true;
    return false;
  }
  const ContainerHeader header = container_header(format_, samples_expected_);
  size_fields_ = header.positions;
  if (header.positions.ds64) note_rf64(samples_expected_);
  return write_output(header.bytes);
}

void DecodeContext::note_rf64(std::uint64_t samples) const {
  file_message(MessageKind::INFO, base_name_.c_str(),
               ": the audio (%llu bytes) is too large for a WAVE file's 32-bit sizes; writing RF64\n",
               static_cast<unsigned long long>(container_data_size(format_, samples)));
}

bool DecodeContext::write_pad_byte() {
  if (analysis_mode_ || test_mode_ || format_.container == Container::RAW) return true;
  if (foreign_restore_) return write_foreign_end();  // the original's pad byte is among them
  // From what was written, so that the data and any fixed-up sizes agree.
  if ((container_data_size(format_, decoded_samples_) & 1) == 0) return true;
  static constexpr std::uint8_t kPad[1] = {0};
  if (write_output(kPad)) return true;
  if (broken_pipe_) return true;
  report_decoder_failure(format_.container == Container::AIFF ? "ERROR writing pad byte to AIFF SSND chunk"
                                                              : "ERROR writing pad byte to WAVE data chunk");
  return false;
}

DecodeResult DecodeContext::close_ok() {
  const bool signature_matched = with_decoder([](auto& decoder) { return decoder.finish(); }) || stop_expected_;
  show_progress();
  decoder_.reset();
  if (analysis_) analysis_->end();

  if (output_) {
    switch (output_->close()) {
      case WriteResult::OK:
        break;
      case WriteResult::BROKEN_PIPE:
        broken_pipe_ = true;
        break;
      case WriteResult::FAILED:
        report_write_failure();
        output_->discard();
        return failed();
    }
  }
  // The header was written for the samples expected; it is corrected when they were unknown
  // or when the stream gave a different number.
  if (writing_container_file() && !broken_pipe_ && (samples_expected_ == 0 || decoded_samples_ != samples_expected_)) {
    // A stream that did not say its length, and turned out too long for a WAVE file.
    if (needs_widening(format_, size_fields_, decoded_samples_)) {
      note_rf64(decoded_samples_);
      if (!widen_to_rf64(output_->path(), output_->name(), size_fields_)) {
        output_->discard();
        return failed();
      }
    }
    if (!patch_container_sizes(output_->path(), output_->name(), format_, size_fields_, decoded_samples_)) {
      output_->discard();
      return failed();
    }
  }
  // Audio that does not match its signature is damaged: with -F the user asked to have it
  // all the same.
  if (!signature_matched && !request_.options.decode_through_errors) {
    level_print(stderr, 1, "%s: ERROR, MD5 signature mismatch\n", base_name_.c_str());
    if (output_) output_->discard();
    return failed();
  }
  if (output_ && !output_->commit()) {
    // Another program created the file while this one was decoding.
    if (errno == EEXIST) {
      program::report_output_exists(output_->name());
    } else {
      report_write_failure();
    }
    return failed();
  }

  // What -F decoded through is kept, but the run says how much and fails, so that a salvage
  // is never taken for a clean decode. A test that left part of the input unread has not
  // tested the file.
  const bool damaged = !signature_matched || damage_found();
  const bool all_read = unread_.all_read() && !unread_unknown_;
  if (!signature_matched) level_print(stderr, 1, "%s: WARNING, MD5 signature mismatch\n", base_name_.c_str());
  if (damage_found()) {
    report_damage();
  } else if (signature_matched && test_mode_ && !all_read) {
    level_print(stderr, 1, "%s: WARNING, not all of the file was tested\n", base_name_.c_str());
  } else if (signature_matched) {
    // A test passes then on the frames' checksums alone.
    if (test_mode_ && signature_absent_) {
      level_print(stderr, 1, "%s: WARNING, the stream has no MD5 signature to check the audio against\n",
                  base_name_.c_str());
    }
    // A reader that stopped early is no error, but the decode is not done either.
    program::show_closing_line("%s: %s", base_name_.c_str(),
                               broken_pipe_ ? "the output was cut short: its reader stopped reading"
                               : test_mode_ ? "ok"
                                            : "done");
  }
  DecodeResult result;
  result.status = damaged || (test_mode_ && !all_read) ? 1 : 0;
  result.input_deletable = !damaged && !broken_pipe_ && all_read;
  result.excerpt = excerpt_;
  result.not_all_read = !all_read;
  result.output_kept = true;
  return result;
}

DecodeResult DecodeContext::failed() const { return {1, false, excerpt_}; }

DecodeResult DecodeContext::close_failed() {
  if (decoder_) {
    // The file has failed already; a mismatch adds nothing.
    (void)with_decoder([](auto& decoder) { return decoder.finish(); });
    decoder_.reset();
  }
  if (analysis_) analysis_->end();
  if (output_) output_->discard();
  return failed();
}

}  // namespace velk::decode
