/*
 * Proves encoded output by decoding it again and comparing the result with the input samples. The
 * input waits in one queue per channel, filled by the append methods. Each encoded unit, a
 * metadata block or a frame, is then passed to a decoder, which pulls its bytes through read and
 * hands decoded samples to compare; that leaves its findings in a shared report and drops matched
 * samples from the queues. start must succeed first, and a frame's samples must be queued before
 * the frame is checked.
 */
#include "encoder/stream_encoder_verify.h"
#include "format/allocation.h"

#include <algorithm>
#include <new>

namespace velk {

EncoderVerifier::Result EncoderVerifier::start(unsigned channels, std::uint32_t blocksize) {
  stop();
  // Each queue gets its full block size at once, so appending never allocates; tail_ tells how
  // much of it is filled.
  if (!allocating([&] { fifo_.assign(channels, std::vector<std::int32_t>(blocksize)); })) {
    fifo_.clear();
    return Result::MEMORY_ALLOCATION_ERROR;
  }
  capacity_ = blocksize;
  tail_ = 0;
  mismatch_ = {};

  if (!allocating([&] { decoder_ = std::make_unique<StreamDecoder>(); })) {
    return Result::DECODER_ERROR;
  }
  // The callbacks hold this, so the verifier must stay at the same address while the decoder
  // lives.
  const bool configured = decoder_->set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    return read(buffer, bytes);
  }) && decoder_->set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> decoded) {
    return compare(frame, decoded);
  }) && decoder_->set_metadata_callback([](const StreamMetadata&) {}) &&
                          decoder_->set_error_callback([this](StreamDecoderErrorStatus) { report_.error = true; });
  if (!configured || decoder_->init() != StreamDecoderState::SEARCH_FOR_METADATA) return Result::DECODER_ERROR;
  return Result::OK;
}

void EncoderVerifier::stop() {
  if (decoder_) decoder_->finish();
  decoder_.reset();
  std::vector<std::vector<std::int32_t>>().swap(fifo_);
  capacity_ = tail_ = 0;
  // start runs stop first, so a marker set before start would be lost.
  marker_ = window_ = {};
}

bool EncoderVerifier::append(std::span<const std::int32_t* const> channels, std::size_t from, std::uint32_t count) {
  // Subtracting from the capacity cannot overflow, as tail_ never exceeds it. With 4000 of 4096
  // places filled, 96 samples fit and 97 are refused with nothing copied.
  if (count > capacity_ - tail_ || channels.size() < fifo_.size()) return false;
  for (std::size_t c = 0; c < fifo_.size(); ++c) std::copy_n(channels[c] + from, count, fifo_[c].begin() + tail_);
  tail_ += count;
  return true;
}

bool EncoderVerifier::append_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t count) {
  const std::size_t channels = fifo_.size();
  // Dividing the size avoids an overflow in count * channels, and the zero test before it guards
  // the division.
  if (count > capacity_ - tail_ || channels == 0 || interleaved.size() / channels < count) return false;
  for (std::size_t c = 0; c < channels; ++c) {
    std::int32_t* out = fifo_[c].data() + tail_;
    for (std::uint32_t i = 0; i < count; ++i) out[i] = interleaved[std::size_t{i} * channels + c];
  }
  tail_ += count;
  return true;
}

bool EncoderVerifier::decode_unit(std::span<const std::uint8_t> bytes) {
  window_ = bytes;
  report_ = {};
  const bool decoded = decoder_->decode_next();
  // A unit the decoder did not take exactly as one leaves bytes behind on one side or the other.
  const bool whole = window_.empty() && marker_.empty() && decoder_->get_unconsumed_byte_count() == 0;
  // The view is dropped because the caller's bytes need not outlive this call.
  window_ = {};
  return decoded && whole && !report_.error && !report_.wrong_frame;
}

EncoderVerifier::Result EncoderVerifier::check_metadata(std::span<const std::uint8_t> bytes) {
  if (!decoder_) return Result::DECODER_ERROR;
  expecting_frame_ = false;
  const bool decoded = decode_unit(bytes);
  const StreamDecoderState state = decoder_->get_state();
  const bool in_metadata =
      state == StreamDecoderState::READ_METADATA || state == StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
  return decoded && in_metadata && report_.frames == 0 ? Result::OK : Result::DECODER_ERROR;
}

EncoderVerifier::Result EncoderVerifier::check_frame(std::span<const std::uint8_t> bytes, std::uint32_t blocksize,
                                                     std::uint32_t frame_number, std::uint64_t first_sample) {
  if (!decoder_) return Result::DECODER_ERROR;
  expecting_frame_ = true;
  expected_ = {blocksize, frame_number, first_sample};
  const bool decoded = decode_unit(bytes);
  expecting_frame_ = false;
  // The mismatch is asked for first: compare aborts the decoder on one, which would otherwise pass
  // for a decoder error.
  if (report_.mismatch) return Result::MISMATCH;
  return decoded && report_.frames == 1 ? Result::OK : Result::DECODER_ERROR;
}

StreamDecoderReadStatus EncoderVerifier::read(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  // Being a reference, source shrinks the member itself when it is advanced below. The marker is
  // used up first; a later call goes on with the window.
  std::span<const std::uint8_t>& source = marker_.empty() ? window_ : marker_;
  if (source.empty()) {
    // Past the unit: the decoder wanted more than the encoder wrote.
    bytes = 0;
    return StreamDecoderReadStatus::ABORT;
  }
  bytes = std::min(buffer.size(), source.size());
  std::copy_n(source.begin(), bytes, buffer.begin());
  source = source.subspan(bytes);
  return StreamDecoderReadStatus::CONTINUE;
}

StreamDecoderWriteStatus EncoderVerifier::compare(const Frame& frame, std::span<const std::int32_t* const> decoded) {
  ++report_.frames;
  const FrameHeader& header = frame.header;
  const std::uint32_t n = expected_.blocksize;
  // The queue must hold n samples before they are compared, and the header's number is matched
  // against the first sample, not the frame number.
  if (!expecting_frame_ || report_.frames > 1 || header.blocksize != n || n > tail_ ||
      header.channels != fifo_.size() || decoded.size() != fifo_.size() || header.number != expected_.first_sample) {
    report_.wrong_frame = true;
    return StreamDecoderWriteStatus::ABORT;
  }
  for (std::size_t c = 0; c < fifo_.size(); ++c) {
    const auto input = fifo_[c].begin();
    const auto at = std::mismatch(input, input + n, decoded[c]).first;
    if (at != input + n) {
      const auto s = static_cast<std::uint32_t>(at - input);
      // The position is given both in the stream and in the block: with a first sample of 8192, a
      // difference at offset 5 is reported as sample 8197.
      mismatch_ = {expected_.first_sample + s, expected_.number, static_cast<unsigned>(c), s, *at, decoded[c][s]};
      report_.mismatch = true;
      return StreamDecoderWriteStatus::ABORT;
    }
  }
  // Samples beyond this frame move to the front for the next one: with 4096 queued and a frame of
  // 1024, 3072 remain.
  for (auto& channel : fifo_) std::copy(channel.begin() + n, channel.begin() + tail_, channel.begin());
  tail_ -= n;
  return StreamDecoderWriteStatus::CONTINUE;
}

}  // namespace velk
