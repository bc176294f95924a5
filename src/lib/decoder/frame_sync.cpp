// The search for the next frame sync: the 14 bits 11111111111110 at a byte boundary.
#include "decoder/stream_decoder_core.h"

namespace velk {

bool StreamDecoderCore::find_frame_sync() {
  // A known total ends the stream by count, before another byte is read; a total of 0 never does.
  if (has_stream_info_) {
    const auto& info = std::get<StreamInfo>(stream_info_.data);
    if (info.total_samples != 0 && samples_decoded_ >= info.total_samples) {
      state_ = StreamDecoderState::END_OF_STREAM;
      return true;
    }
  }
  if (!input_.read_is_byte_aligned()) {
    std::uint32_t dropped = 0;
    if (!input_.read_bits(dropped, input_.bits_to_byte_boundary())) return false;
  }

  bool report = true;
  for (;;) {
    std::uint8_t byte = 0;
    if (!take_byte(byte)) return false;
    if (byte == 0xFF) {
      sync_bytes_[0] = byte;
      if (!take_byte(byte)) return false;
      // This 0xFF may itself open the sync, so it is held for another look: in FF FF F8 the sync
      // is the last two bytes.
      if (byte == 0xFF) {
        lookahead_byte_ = byte;
        lookahead_held_ = true;
      } else if ((byte >> 2) == 0x3E) {
        // The six high bits are 111110, so F8 to FB pass.
        sync_bytes_[1] = byte;
        state_ = StreamDecoderState::READ_FRAME;
        return true;
      }
    }
    // One error per search, however many bytes are skipped.
    if (report) {
      report_error(StreamDecoderErrorStatus::LOST_SYNC);
      report = false;
    }
  }
}

}  // namespace velk
