/*
 * Finds the one state that explains a failure among the layers of an encoder. Each overload starts
 * at the outermost layer and steps down while a layer's state says only that the layer beneath it
 * failed, so the variant returned holds the state type of the layer where the descent stopped. The
 * finished flag picks, at each layer alike, the state kept from finish instead of the current one.
 */
#include "encode/encoder_state.h"

namespace velk::encode {

namespace {

// A file encoder over a seekable one over a stream encoder; Below is the seekable layer's
// state for a failure of the stream encoder.
template <typename File, typename FileState, typename SeekableState, SeekableState Below>
EncoderStateValue file_state_of(const File& encoder, bool finished) {
  const FileState file = finished ? encoder.get_finish_state() : encoder.get_state();
  if (file != FileState::SEEKABLE_STREAM_ENCODER_ERROR) return file;
  const SeekableState seekable =
      finished ? encoder.get_seekable_stream_encoder_finish_state() : encoder.get_seekable_stream_encoder_state();
  // Any other seekable state is that layer's own and ends the descent. A file state of
  // SEEKABLE_STREAM_ENCODER_ERROR over a seekable state equal to Below resolves to the stream
  // encoder's state.
  if (seekable != Below) return seekable;
  return finished ? encoder.get_stream_encoder_finish_state() : encoder.get_stream_encoder_state();
}

}  // namespace

EncoderStateValue state_of(const StreamEncoder& encoder, bool finished) {
  return finished ? encoder.get_finish_state() : encoder.get_state();
}

EncoderStateValue state_of(const OggStreamEncoder& encoder, bool finished) {
  const OggStreamEncoderState state = finished ? encoder.get_finish_state() : encoder.get_state();
  if (state != OggStreamEncoderState::VELK_STREAM_ENCODER_ERROR) return state;
  return finished ? encoder.get_inner_finish_state() : encoder.get_inner_encoder_state();
}

EncoderStateValue state_of(const FileEncoder& encoder, bool finished) {
  return file_state_of<FileEncoder, FileEncoderState, SeekableStreamEncoderState,
                       SeekableStreamEncoderState::STREAM_ENCODER_ERROR>(encoder, finished);
}

EncoderStateValue state_of(const OggFileEncoder& encoder, bool finished) {
  return file_state_of<OggFileEncoder, OggFileEncoderState, OggSeekableStreamEncoderState,
                       OggSeekableStreamEncoderState::VELK_STREAM_ENCODER_ERROR>(encoder, finished);
}

}  // namespace velk::encode
