// The file decoder the decode driver drives: the FileDecoder for a native stream or the
// OggFileDecoder for one carried in Ogg. Both are faces of one file layer with the same
// operations, so the driver visits whichever it holds; what it adds is the two questions it
// asks of their states.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "velk/file_decoder.h"
#include "velk/ogg_file_decoder.h"

namespace velk::decode {

using InputDecoder = std::variant<FileDecoder, OggFileDecoder>;

// For Ogg input, following the logical stream with this serial number (none: the first one in
// the input); null when there was no memory for it.
std::unique_ptr<InputDecoder> make_input_decoder(bool ogg, std::optional<std::int32_t> serial_number);

// The decoder is OK, or at the end of the file.
template <typename Decoder>
bool going_on(const Decoder& decoder) {
  using State = decltype(decoder.get_state());
  return decoder.get_state() == State::OK || decoder.get_state() == State::END_OF_FILE;
}

template <typename Decoder>
bool opening_failed(const Decoder& decoder) {
  using State = decltype(decoder.get_state());
  return decoder.get_state() == State::ERROR_OPENING_FILE;
}

}  // namespace velk::decode
