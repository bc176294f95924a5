// The step the WAVE and AIFF walks share after the data handler returns.
#pragma once

#include <cstdint>

#include "encode/byte_source.h"

namespace velk::encode {

enum class SoundDataEnd {
  complete,     // the whole chunk has been passed; the walk goes on
  input_ended,  // the input ends inside the chunk: the handler read all there was (and warned
                // about the rest), so the walk is over and still successful
  read_failed,  // the stream failed
};

// Passes what the handler left of a data chunk of `length` bytes that began at `start`.
SoundDataEnd pass_rest_of_sound_data(ByteSource& source, std::uint64_t start, std::uint64_t length);

}  // namespace velk::encode
