#include "encode/sound_data_end.h"

namespace velk::encode {

SoundDataEnd pass_rest_of_sound_data(ByteSource& source, std::uint64_t start, std::uint64_t length) {
  const std::uint64_t consumed = source.position() - start;
  // A short skip is told apart below, by the read error or the position reached.
  if (consumed < length && !source.at_end() && !source.read_error()) (void)source.skip(length - consumed);
  if (source.read_error()) return SoundDataEnd::read_failed;
  if (source.position() - start < length) return SoundDataEnd::input_ended;
  return SoundDataEnd::complete;
}

}  // namespace velk::encode
