// What follows the stream in the input of a SeekableStreamDecoder.
#include "velk/seekable_stream_decoder.h"

#include <array>
#include <cstdint>
#include <span>

#include "decoder/stream_decoder_core.h"
#include "format/unread_bytes.h"

namespace velk {

namespace {
constexpr std::size_t kPieceBytes = 4096;
constexpr std::size_t kTailBytes = 160;  // enough to name a tag that ends the file
}  // namespace

bool SeekableStreamDecoder::get_unread_input(UnreadInput& unread) {
  unread = UnreadInput{};
  if (state_ == SeekableStreamDecoderState::UNINITIALIZED || decoder_->get_state() != StreamDecoderState::END_OF_STREAM)
    return false;
  UnreadBytes rest;
  std::array<std::uint8_t, kPieceBytes> piece{};
  for (std::size_t taken = 0; (taken = decoder_->take_unconsumed_bytes(piece)) > 0;)
    rest.add(std::span(piece).first(taken));

  // Reads up to `wanted` bytes into the piece; false on a read error.
  const auto read = [&](std::size_t wanted, std::size_t& got) {
    got = 0;
    while (got < wanted && !eof_callback_()) {
      std::size_t bytes = wanted - got;
      if (read_callback_(std::span(piece).subspan(got, bytes), bytes) != SeekableStreamDecoderReadStatus::OK)
        return false;
      if (bytes == 0) break;
      got += bytes;
    }
    return true;
  };
  // A long rest of known length: its first bytes, then its last ones.
  std::uint64_t position = 0;
  std::uint64_t length = 0;
  if (tell_callback_(position) == SeekableStreamDecoderTellStatus::OK &&
      length_callback_(length) == SeekableStreamDecoderLengthStatus::OK && length >= position &&
      length - position > kPieceBytes + kTailBytes) {
    std::size_t got = 0;
    if (!read(kPieceBytes, got)) return false;
    rest.add(std::span(piece).first(got));
    const std::uint64_t tail_start = length - kTailBytes;
    if (got == kPieceBytes && seek_callback_(tail_start) == SeekableStreamDecoderSeekStatus::OK) {
      rest.add_unseen(tail_start - (position + got));
    }
  }
  for (;;) {
    std::size_t got = 0;
    if (!read(piece.size(), got)) return false;
    if (got == 0) break;
    rest.add(std::span(piece).first(got));
  }
  unread.bytes = rest.count();
  unread.kind = rest.kind();
  return true;
}

}  // namespace velk
