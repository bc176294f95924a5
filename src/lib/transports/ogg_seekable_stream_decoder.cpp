// The OggSeekableStreamDecoder: the shared seekable layer over the Ogg stream decoder, and the
// serial number it follows.
#include "velk/ogg_seekable_stream_decoder.h"

#include "decoder/seekable_decoding_impl.h"

namespace velk {

bool OggSeekableStreamTraits::inner_ended(const Inner& inner) {
  return inner.get_state() == OggStreamDecoderState::END_OF_STREAM ||
         inner.get_inner_decoder_state() == StreamDecoderState::END_OF_STREAM;
}

StreamDecoderCore* OggSeekableStreamTraits::stream_core(Inner& inner) { return &inner.stream_core(); }

AheadSource* OggSeekableStreamTraits::hold_stream(Inner& inner, std::size_t bytes) { return inner.hold_stream(bytes); }

template class SeekableDecoding<OggSeekableStreamTraits>;

bool OggSeekableStreamDecoder::set_serial_number(std::int32_t value) {
  return settable() && decoder_->set_serial_number(value);
}

}  // namespace velk
