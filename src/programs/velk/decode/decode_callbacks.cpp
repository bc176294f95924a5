// The decoder's callbacks: STREAMINFO fixes the output format and the range to decode, each
// frame is checked against it, cut at the until point and written, and stream errors are
// reported.
#include <algorithm>
#include <array>

#include "common/console.h"
#include "decode/decode_context.h"
#include "decode/sample_packing.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

using program::level_print;

void DecodeContext::on_metadata_block(const StreamMetadata& block) {
  if (block.type == MetadataType::STREAMINFO) {
    on_stream_info(std::get<StreamInfo>(block.data));
  } else if (is_foreign_chunks_block(block)) {
    on_foreign_chunks_piece(block);
  } else if (block.type == MetadataType::CUESHEET) {
    on_cue_sheet(std::get<CueSheet>(block.data));
  } else if (block.type == MetadataType::VORBIS_COMMENT && stream_info_seen_) {
    gain_.take_tags(block, base_name_, format_.bits_per_sample);
  }
}

void DecodeContext::on_stream_info(const StreamInfo& info) {
  stream_info_seen_ = true;
  signature_absent_ = std::all_of(info.md5sum.begin(), info.md5sum.end(), [](std::uint8_t byte) { return byte == 0; });
  format_ = make_output_format(request_.container, info.bits_per_sample, info.channels, info.sample_rate,
                               request_.options.big_endian, request_.options.unsigned_samples);
  format_.wave_extensible = request_.options.wave_extensible;
  const char* base = base_name_.c_str();
  program::position_to_samples(skip_, info.sample_rate);
  // A skip is never relative, but a huge time can still come out negative.
  const std::uint64_t skip = static_cast<std::uint64_t>(skip_.samples);
  const std::uint64_t total = info.total_samples;
  stream_total_ = total;
  stream_min_blocksize_ = info.min_blocksize;
  stream_max_blocksize_ = info.max_blocksize;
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
  samples_expected_ = total - skip;
  if (!program::resolve_until(until_, base_name_, info.sample_rate, skip, total, program::kUntilNeedsStreamTotal)) {
    stop_requested_ = true;
    return;
  }
  const auto until = static_cast<std::uint64_t>(until_.samples);
  if (until > 0) samples_expected_ = until - skip;  // resolve_until made sure that until > skip
  excerpt_ = skip > 0 || (until > 0 && until < total);
  // Widths between whole bytes are written left-justified in the next whole byte; testing and
  // analysis need no output form and take every width.
  const bool writing_pcm = !test_mode_ && !analysis_mode_;
  if (writing_pcm && (info.bits_per_sample < kMinPackedBits || info.bits_per_sample > 24)) {
    file_message(MessageKind::ERROR, base, ": bits per sample is %u; only 4 to 24 can be decoded\n",
                 info.bits_per_sample);
    stop_requested_ = true;
  }
}

void DecodeContext::on_decoder_error(StreamDecoderErrorStatus status) {
  stream_errors_ = true;
  if (status == StreamDecoderErrorStatus::FRAME_CRC_MISMATCH) silence_pending_ = true;
  // Whatever the input is, it does not start as a stream: said once, not for every stray byte.
  if (status == StreamDecoderErrorStatus::NO_STREAM_MARKER) {
    if (marker_missing_) return;
    marker_missing_ = true;
    if (request_.options.decode_through_errors) {
      file_message(MessageKind::WARNING, base_name_.c_str(),
                   ": the input does not begin like a velk stream; searching on for one\n");
    } else {
      const program::DecodeOptions& options = request_.options;
      if (options.ogg_input && options.serial_number) {
        file_message(MessageKind::ERROR, base_name_.c_str(), ": the input holds no velk stream of serial number %d\n",
                     static_cast<int>(*options.serial_number));
      } else {
        file_message(MessageKind::ERROR, base_name_.c_str(), ": the input is not a velk stream\n");
      }
      stop_requested_ = true;
    }
    return;
  }
  level_print(stderr, 1, "%s: *** Got error code %d:%s\n", base_name_.c_str(), static_cast<int>(status),
              name_of(StreamDecoderErrorStatusString, status));
  if (!request_.options.decode_through_errors) stop_requested_ = true;
}

StreamDecoderWriteStatus DecodeContext::on_decoded_frame(const Frame& frame,
                                                         std::span<const std::int32_t* const> channels) {
  constexpr auto kAbort = StreamDecoderWriteStatus::ABORT;
  if (stop_requested_) return kAbort;
  const FrameHeader& header = frame.header;
  const char* base = base_name_.c_str();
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

  note_frame_damage(header);

  // Input that could not seek to the skip point is decoded up to it.
  std::uint32_t first = 0;
  if (samples_to_discard_ > 0) {
    if (samples_to_discard_ >= header.blocksize) {
      samples_to_discard_ -= header.blocksize;
      return StreamDecoderWriteStatus::CONTINUE;
    }
    first = static_cast<std::uint32_t>(samples_to_discard_);
    samples_to_discard_ = 0;
  }
  std::uint32_t samples = header.blocksize - first;
  const auto until = static_cast<std::uint64_t>(until_.samples);
  if (until > 0) {
    const std::uint64_t passed = static_cast<std::uint64_t>(skip_.samples) + decoded_samples_;
    if (passed >= until) {
      samples = 0;
    } else if (until - passed < samples) {
      samples = static_cast<std::uint32_t>(until - passed);
    }
    if (samples == 0) {
      stop_requested_ = true;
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

  decoded_samples_ += samples;
  ++frames_done_;
  if (frames_done_ % 64 == 0) show_progress();

  if (analysis_) {
    analysis_->frame(frame, frames_done_ - 1, output_->file());
  } else if (!test_mode_ && !write_samples(frame, channels, first, samples)) {
    return kAbort;
  }
  return StreamDecoderWriteStatus::CONTINUE;
}

bool DecodeContext::write_samples(const Frame& frame, std::span<const std::int32_t* const> channels,
                                  std::uint32_t first, std::uint32_t samples) {
  const std::size_t bytes = static_cast<std::size_t>(samples * format_.bytes_per_interleaved_sample());
  // Packed straight into the output's piece.
  std::span<std::uint8_t> out;
  if (!written(output_->make_room(bytes, out))) return false;
  // Each channel from sample `first` on, for the gain stage as for the plain packing.
  std::array<const std::int32_t*, kMaxChannels> from{};
  const unsigned count = frame.header.channels;
  for (unsigned c = 0; c < count; ++c) from[c] = channels[c] + first;
  const auto used = std::span<const std::int32_t* const>(from).first(count);
  if (gain_.active() ? !gain_.convert(format_, used, samples, out) : !pack_samples(format_, used, 0, samples, out)) {
    stop_requested_ = true;
    return false;
  }
  // Bytes in the signature's own layout spare the decoder packing the frame again; it hashes
  // them only when they are the whole frame (not a frame cut at the until point).
  // Otherwise the decoder packs them itself.
  if (output_is_signature_layout()) (void)with_decoder([&](auto& decoder) { return decoder.hash_frame_bytes(out); });
  output_->added(bytes);
  return true;
}

bool DecodeContext::output_is_signature_layout() const {
  // The signature takes each sample's low bytes, little-endian and signed: the output's own
  // when its width is whole bytes (a width between them is shifted up into the next whole
  // byte). The gain stage, when on, writes other samples than the decoded ones.
  return !format_.big_endian && !format_.unsigned_samples && format_.padding_bits() == 0 && !gain_.active();
}

}  // namespace velk::decode
