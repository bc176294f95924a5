// The decoder made for the input's transport.
#include "decode/input_decoder.h"

#include "format/allocation.h"

namespace velk::decode {

std::unique_ptr<InputDecoder> make_input_decoder(bool ogg, std::optional<std::int32_t> serial_number) {
  if (!ogg) return make_unique_or_null<InputDecoder>(std::in_place_type<FileDecoder>);
  auto input = make_unique_or_null<InputDecoder>(std::in_place_type<OggFileDecoder>);
  // A refused serial number destroys the new decoder, so the caller gets the same null as for lack
  // of memory. Native input ignores the number.
  if (input && serial_number && !std::get<OggFileDecoder>(*input).set_serial_number(*serial_number)) return nullptr;
  return input;
}

}  // namespace velk::decode
