// The search for the stream marker, which skips a leading ID3v2 tag and notices a stream that
// starts straight with a frame.
#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {
constexpr std::array<std::uint8_t, 3> kId3v2Identifier = {'I', 'D', '3'};
constexpr std::uint8_t kFirstSyncByte = 0xFF;
constexpr bool is_second_sync_byte(std::uint8_t byte) { return (byte >> 2) == 0x3E; }
}  // namespace

bool StreamDecoderCore::take_byte(std::uint8_t& byte) {
  if (lookahead_held_) {
    byte = lookahead_byte_;
    lookahead_held_ = false;
    return true;
  }
  std::uint32_t value = 0;
  if (!input_.read_bits(value, 8)) return false;
  byte = static_cast<std::uint8_t>(value);
  return true;
}

// Matches the marker and, in parallel, the ID3v2 identifier. A stray byte breaks a partial
// match of either, and a byte that breaks one may itself begin the next, so that bytes like
// "vvElK" or "\xFFvElK", or letters of "ID3" scattered through garbage, neither hide the marker
// nor start a skip over real data.
bool StreamDecoderCore::find_stream_marker() {
  std::size_t marker_position = 0;
  std::size_t tag_position = 0;
  bool report = true;
  const auto lost_sync = [&] {
    if (report) {
      report_error(StreamDecoderErrorStatus::NO_STREAM_MARKER);
      report = false;
    }
  };
  while (marker_position < kStreamMarker.size()) {
    std::uint8_t byte = 0;
    if (!take_byte(byte)) {
      // An input that ends where the marker belongs (empty, or a piece of the marker) lacks
      // it as much as one of stray bytes does.
      if (state_ == StreamDecoderState::END_OF_STREAM) lost_sync();
      return false;
    }
    if (byte == kStreamMarker[marker_position]) {
      ++marker_position;
      tag_position = 0;
      report = true;
      continue;
    }
    if (byte == kId3v2Identifier[tag_position] || byte == kId3v2Identifier[0]) {
      tag_position = byte == kId3v2Identifier[tag_position] ? tag_position + 1 : 1;
      marker_position = 0;
      if (tag_position == kId3v2Identifier.size()) {
        if (!skip_id3v2_tag()) return false;
        tag_position = 0;
      }
      continue;
    }
    tag_position = 0;
    if (byte == kStreamMarker[0]) {
      // The partial marker before it was stray.
      lost_sync();
      marker_position = 1;
      report = true;
      continue;
    }
    if (byte == kFirstSyncByte) {
      sync_bytes_[0] = byte;
      if (!take_byte(byte)) return false;
      if (is_second_sync_byte(byte)) {
        sync_bytes_[1] = byte;
        state_ = StreamDecoderState::READ_FRAME;
        return true;
      }
      // Not a sync: the byte is looked at again, as it may begin a sync, the marker or a tag.
      lookahead_byte_ = byte;
      lookahead_held_ = true;
    }
    marker_position = 0;
    lost_sync();
  }
  state_ = StreamDecoderState::READ_METADATA;
  return true;
}

// After "ID3": version and flags, then a 28-bit size in four bytes of 7 bits each.
bool StreamDecoderCore::skip_id3v2_tag() {
  std::uint32_t ignored = 0;
  if (!input_.read_bits(ignored, 24)) return false;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t byte = 0;
    if (!input_.read_bits(byte, 8)) return false;
    size = (size << 7) | (byte & 0x7F);
  }
  return input_.skip_aligned_bytes(size);
}

}  // namespace velk
