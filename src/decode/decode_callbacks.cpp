// The decoder's callbacks: STREAMINFO fixes the output format and the range to decode, each
// frame is checked against it, cut at the until point and written, and stream errors are
// reported.
#include <new>

#include "program/console.h"
#include "format/allocation.h"
#include "decode/decode_context.h"
#include "decode/sample_packing.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

using program::level_print;

// Tags count only after STREAMINFO, because take_tags needs the sample width that on_stream_info
// puts in format_. Tags that come earlier are ignored.
void DecodeContext::on_metadata_block(const StreamMetadata& block) {
  if (block.type == MetadataType::STREAMINFO) {
    on_stream_info(std::get<StreamInfo>(block.data));
  } else if (block.type == MetadataType::CUESHEET) {
    on_cue_sheet(std::get<CueSheet>(block.data));
  } else if (block.type == MetadataType::VORBIS_COMMENT && stream_info_seen_) {
    gain_.take_tags(block, base_name_, format_.bits_per_sample);
  }
}

// Settles the output format and the sample range before any frame is written. The skip is turned
// into samples first, since the until point is resolved against both it and the stream total. A
// failure cannot be returned from here, so it sets stop_requested_, which on_decoded_frame tests
// before anything else.
void DecodeContext::on_stream_info(const StreamInfo& info) {
  stream_info_seen_ = true;
  format_ = make_output_format(request_.container, info.bits_per_sample, info.channels, info.sample_rate,
                               request_.options.big_endian, request_.options.unsigned_samples);
  format_.wave_extensible = request_.options.wave_extensible;
  const char* base = base_name_.c_str();
  program::position_to_samples(skip_, info.sample_rate);
  // A skip is never relative, but a huge time can still come out negative.
  const std::uint64_t skip = static_cast<std::uint64_t>(skip_.samples);
  const std::uint64_t total = info.total_samples;
  stream_total_ = total;
  if (total > 0 && skip >= total) {
    file_message(MessageKind::ERROR, base, " trying to --skip more samples than in stream\n");
    stop_requested_ = true;
    return;
  }
  if (total == 0 && skip > 0) {
    file_message(MessageKind::ERROR, base, ", can't --skip when VELK metadata has total sample count of 0\n");
    stop_requested_ = true;
    return;
  }
  // A total of 0 means the length is unknown, and the checks above leave only a skip of 0 with it,
  // so the subtraction cannot wrap.
  samples_expected_ = total - skip;
  if (!program::resolve_until(until_, base_name_, info.sample_rate, skip, total, program::kUntilNeedsStreamTotal)) {
    stop_requested_ = true;
    return;
  }
  const auto until = static_cast<std::uint64_t>(until_.samples);
  // The until point counts from the start of the stream, not from the skip: skip 200 and until 700
  // in a stream of 1000 lower the expected count from 800 to 500.
  if (until > 0) samples_expected_ = until - skip;  // resolve_until made sure that until > skip
  excerpt_ = skip > 0 || (until > 0 && until < total);
  // Widths between whole bytes are written left-justified in the next whole byte.
  if (info.bits_per_sample < kMinPackedBits || info.bits_per_sample > 24) {
    file_message(MessageKind::ERROR, base, ": bits per sample is %u; only 4 to 24 can be decoded\n",
                 info.bits_per_sample);
    stop_requested_ = true;
  }
}

// The error is remembered even when decoding through errors, where the stream carries on after the
// message.
void DecodeContext::on_decoder_error(StreamDecoderErrorStatus status) {
  stream_errors_ = true;
  level_print(stderr, 1, "%s: *** Got error code %d:%s\n", base_name_.c_str(), static_cast<int>(status),
              name_of(StreamDecoderErrorStatusString, status));
  if (!request_.options.decode_through_errors) stop_requested_ = true;
}

// Checks one frame, cuts it at the until point, then hands it to the analysis, to write_samples
// or, in test mode, to neither. Returning ABORT ends the decode.
StreamDecoderWriteStatus DecodeContext::on_decoded_frame(const Frame& frame,
                                                         std::span<const std::int32_t* const> channels) {
  constexpr auto kAbort = StreamDecoderWriteStatus::ABORT;
  if (stop_requested_) return kAbort;
  const FrameHeader& header = frame.header;
  const char* base = base_name_.c_str();
  // The output layout was fixed from STREAMINFO, so a frame that differs in width, channels or
  // rate cannot go into the same output.
  if (header.bits_per_sample != format_.bits_per_sample) {
    file_message(MessageKind::ERROR, base, ", bits-per-sample is %u in frame but %u in STREAMINFO\n",
                header.bits_per_sample, format_.bits_per_sample);
    stop_requested_ = true;
    return kAbort;
  }
  if (header.channels != format_.channels || channels.size() < header.channels) {
    file_message(MessageKind::ERROR, base, ", channels is %u in frame but %u in STREAMINFO\n", header.channels,
                format_.channels);
    stop_requested_ = true;
    return kAbort;
  }
  if (header.sample_rate != format_.sample_rate) {
    file_message(MessageKind::ERROR, base, ", sample rate is %u in frame but %u in STREAMINFO\n", header.sample_rate,
                format_.sample_rate);
    stop_requested_ = true;
    return kAbort;
  }

  std::uint32_t samples = header.blocksize;
  const auto until = static_cast<std::uint64_t>(until_.samples);
  if (until > 0) {
    // Position in the whole stream, comparable with until. With skip 1000, until 10000 and 8192
    // samples decoded, passed is 9192, so a frame of 4096 is cut to 808.
    const std::uint64_t passed = static_cast<std::uint64_t>(skip_.samples) + decoded_samples_;
    if (passed >= until) {
      samples = 0;
    } else if (until - passed < samples) {
      samples = static_cast<std::uint32_t>(until - passed);
    }
    if (samples == 0) {
      stop_requested_ = true;
      // Sets this stop apart from the error stops, which leave the flag alone. It happens on the
      // frame after the cut one, when passed has reached until.
      stop_expected_ = true;
      return kAbort;
    }
  }
  // A stream longer than its header said must still fit the sizes the file gets at the end
  // (AIFF only: WAVE becomes RF64).
  if (writing_container_file() && !container_sizes_fit(format_, decoded_samples_ + samples)) {
    file_message(MessageKind::ERROR, base, ": stream is too big to fit in a single %s file chunk\n",
                container_name(format_.container));
    stop_requested_ = true;
    return kAbort;
  }

  // Adds the cut count, not the block size, so that the next frame's position is right and never
  // goes beyond until.
  decoded_samples_ += samples;
  ++frames_done_;
  if (frames_done_ % 64 == 0) show_progress();

  if (analysis_) {
    // frames_done_ is already advanced, so subtracting one numbers the first frame 0. The analysis
    // receives the frame itself, without the cut count.
    analysis_->frame(frame, frames_done_ - 1, output_->file());
  } else if (!test_mode_ && !write_samples(frame, channels, samples)) {
    return kAbort;
  }
  return StreamDecoderWriteStatus::CONTINUE;
}

bool DecodeContext::write_samples(const Frame& frame, std::span<const std::int32_t* const> channels,
                                  std::uint32_t samples) {
  const std::size_t bytes = static_cast<std::size_t>(samples * format_.bytes_per_interleaved_sample());
  // The buffer grows but never shrinks, so later frames of the same size or smaller need no
  // allocation.
  if (buffer_.size() < bytes) {
    if (!allocating([&] {
      buffer_.resize(bytes);
    })) {
      file_message(MessageKind::ERROR, base_name_.c_str(), ": out of memory for the output buffer\n");
      stop_requested_ = true;
      return false;
    }
  }
  // Limits the output to this frame's bytes, as the buffer may be larger. At 4 bytes per
  // interleaved sample, 808 samples use the first 3232 bytes of a buffer sized for 4096.
  const std::span<std::uint8_t> out = std::span(buffer_).first(bytes);
  // Needs at least header.channels entries in the span, which on_decoded_frame has checked.
  const auto used = channels.first(frame.header.channels);
  // Exactly one of the two fills the buffer: the gain conversion when it is active, plain packing
  // otherwise.
  if (gain_.active() ? !gain_.convert(format_, used, samples, out) : !pack_samples(format_, used, 0, samples, out)) {
    stop_requested_ = true;
    return false;
  }
  return write_output(out);
}

}  // namespace velk::decode
