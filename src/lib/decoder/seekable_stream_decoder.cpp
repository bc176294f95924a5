// The SeekableStreamDecoder: the shared seekable layer over the stream's own bytes, and where
// the next stream byte lies in the input.
#include "velk/seekable_stream_decoder.h"

#include "decoder/seekable_decoding_impl.h"
#include "decoder/stream_decoder_core.h"

namespace velk {

bool SeekableStreamTraits::inner_ended(const Inner& inner) {
  return inner.get_state() == StreamDecoderState::END_OF_STREAM;
}

template class SeekableDecoding<SeekableStreamTraits>;

bool SeekableStreamDecoder::get_stream_position(std::uint64_t& offset) const {
  if (state_ == SeekableStreamDecoderState::UNINITIALIZED) return false;
  std::uint64_t client_offset = 0;
  if (tell_callback_(client_offset) != SeekableStreamDecoderTellStatus::OK) return false;
  const std::uint64_t unconsumed = decoder_->get_unconsumed_byte_count();
  if (unconsumed > client_offset) return false;  // a tell that disagrees with what was read
  offset = client_offset - unconsumed;
  return true;
}

}  // namespace velk
