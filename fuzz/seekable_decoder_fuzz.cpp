// Arbitrary bytes as a seekable input held in memory: the SeekableStreamDecoder reads the
// metadata, seeks to sample positions taken from the input's last bytes, decodes a little after
// each seek and finishes. A seek must end (the libFuzzer timeout catches one that does not), a
// successful seek must deliver a frame that starts exactly at the target (or, after reporting
// the damage that cost the target, a later frame or the end of the stream), and a failed one
// must leave a failure state and a decoder that can still be driven.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "velk/seekable_stream_decoder.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The input, with switches that make the callbacks fail at a chosen call.
struct Input {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
  bool lie_about_length = false;  // report a length larger than the input
  unsigned failing_seek = 0;      // 1-based number of the seek callback call that fails; 0: none
  unsigned seeks = 0;

  velk::SeekableStreamDecoderReadStatus read(std::span<std::uint8_t> buffer, std::size_t& count) {
    require(count == buffer.size());
    const std::uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    position += count;
    return velk::SeekableStreamDecoderReadStatus::OK;
  }
  velk::SeekableStreamDecoderSeekStatus seek(std::uint64_t offset) {
    if (++seeks == failing_seek || offset > bytes.size()) return velk::SeekableStreamDecoderSeekStatus::ERROR;
    position = offset;
    return velk::SeekableStreamDecoderSeekStatus::OK;
  }
};

// What the write callback saw since the last seek.
struct Delivered {
  bool any = false;
  std::uint64_t first_sample = 0;
  std::uint64_t sum = 0;
};

std::uint64_t sink = 0;
unsigned errors_reported = 0;

std::uint64_t read_all(const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
  require(frame.header.blocksize >= 1 && channels.size() == frame.header.channels);
  std::uint64_t sum = 0;
  for (const std::int32_t* channel : channels)
    for (std::uint32_t i = 0; i < frame.header.blocksize; ++i) sum += static_cast<std::uint32_t>(channel[i]);
  return sum;
}

// The sample to seek to from two bytes of the input: a fraction of the stream's total when it
// has one (now and then the total itself, which is past the end), else the value itself.
std::uint64_t seek_target(std::uint16_t value, std::uint64_t total) {
  if (total == 0) return value;
  return (total + 1) * value >> 16;  // the total has 36 bits, so the product fits
}

void run(std::span<const std::uint8_t> bytes) {
  // The last byte holds the switches, the four pairs before it the seek targets.
  const std::uint8_t switches = bytes.empty() ? 0 : bytes.back();
  std::uint16_t targets[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = 2 * i + 3;
    if (bytes.size() >= at)
      targets[i] = static_cast<std::uint16_t>(bytes[bytes.size() - at] | bytes[bytes.size() - at + 1] << 8);
  }

  Input input{bytes};
  input.lie_about_length = switches & 1;
  input.failing_seek = switches >> 5;  // 0 to 7
  Delivered delivered;
  std::uint64_t total = 0;

  velk::SeekableStreamDecoder decoder;
  require(decoder.set_md5_check(switches & 2));
  if (switches & 4) require(decoder.respond_to_all());
  require(decoder.set_read_callback(
      [&input](std::span<std::uint8_t> buffer, std::size_t& count) { return input.read(buffer, count); }));
  require(decoder.set_seek_callback([&input](std::uint64_t offset) { return input.seek(offset); }));
  require(decoder.set_tell_callback([&input](std::uint64_t& offset) {
    offset = input.position;
    return velk::SeekableStreamDecoderTellStatus::OK;
  }));
  require(decoder.set_length_callback([&input](std::uint64_t& length) {
    length = input.bytes.size() + (input.lie_about_length ? 100000 : 0);
    return velk::SeekableStreamDecoderLengthStatus::OK;
  }));
  require(decoder.set_eof_callback([&input] { return input.position >= input.bytes.size(); }));
  require(
      decoder.set_write_callback([&delivered](const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
        if (!delivered.any) {
          delivered.any = true;
          delivered.first_sample = frame.header.number;
        }
        delivered.sum += read_all(frame, channels);
        return velk::StreamDecoderWriteStatus::CONTINUE;
      }));
  require(decoder.set_metadata_callback([&total](const velk::StreamMetadata& block) {
    if (const auto* info = std::get_if<velk::StreamInfo>(&block.data)) total = info->total_samples;
  }));
  require(decoder.set_error_callback([](velk::StreamDecoderErrorStatus status) {
    sink += static_cast<unsigned>(status);
    ++errors_reported;
  }));
  require(decoder.init() == velk::SeekableStreamDecoderState::OK);

  if (switches & 8) (void)decoder.decode_next();  // from the middle of the metadata
  (void)decoder.decode_metadata();                // arbitrary bytes: failing is one of the outcomes
  for (const std::uint16_t value : targets) {
    const std::uint64_t target = seek_target(value, total);
    delivered = Delivered{};
    const unsigned errors_before = errors_reported;
    if (decoder.seek_to_sample(target)) {
      const bool damage_reported = errors_reported > errors_before;
      if (decoder.get_state() == velk::SeekableStreamDecoderState::END_OF_STREAM) {
        require(damage_reported && !delivered.any);
      } else {
        require(decoder.get_state() == velk::SeekableStreamDecoderState::OK && delivered.any);
        require(delivered.first_sample == target || (damage_reported && delivered.first_sample > target));
      }
    } else {
      const auto state = decoder.get_state();
      require(state == velk::SeekableStreamDecoderState::SEEK_ERROR ||
              state == velk::SeekableStreamDecoderState::STREAM_DECODER_ERROR ||
              state == velk::SeekableStreamDecoderState::READ_ERROR ||
              state == velk::SeekableStreamDecoderState::MEMORY_ALLOCATION_ERROR);
    }
    // Decode on a little, whatever the seek did.
    for (int frames = 0; frames < 3 && decoder.decode_next(); ++frames) {
    }
    if (switches & 16) (void)decoder.skip_next_frame();  // arbitrary bytes: failing is one outcome
    sink += delivered.sum;
  }
  if (switches & 16) (void)decoder.decode_all();  // arbitrary bytes: failing is one outcome
  velk::UnreadInput unread;
  if (decoder.get_unread_input(unread)) require(unread.bytes <= bytes.size());
  (void)decoder.finish();  // arbitrary bytes: failing is one outcome
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run(std::span<const std::uint8_t>(data, size));
  return 0;
}
