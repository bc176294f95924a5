// The state an encoding failed in, as a value: what the program chooses its advice by. A layer
// that failed because the layer below it did gives way to that layer's state, as the state
// names of the layers resolve.
#pragma once

#include <variant>

#include "velk/file_encoder.h"
#include "velk/ogg_file_encoder.h"
#include "velk/ogg_seekable_stream_encoder.h"
#include "velk/ogg_stream_encoder.h"
#include "velk/seekable_stream_encoder.h"
#include "velk/stream_encoder.h"

namespace velk::encode {

using EncoderStateValue = std::variant<StreamEncoderState, OggStreamEncoderState, SeekableStreamEncoderState,
                                       OggSeekableStreamEncoderState, FileEncoderState, OggFileEncoderState>;

// The encoder's state now, or with `finished` the state its finish ended in.
[[nodiscard]] EncoderStateValue state_of(const StreamEncoder& encoder, bool finished);
[[nodiscard]] EncoderStateValue state_of(const OggStreamEncoder& encoder, bool finished);
[[nodiscard]] EncoderStateValue state_of(const FileEncoder& encoder, bool finished);
[[nodiscard]] EncoderStateValue state_of(const OggFileEncoder& encoder, bool finished);

}  // namespace velk::encode
