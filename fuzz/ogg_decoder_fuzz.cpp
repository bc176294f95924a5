// Feeds arbitrary bytes to the OggStreamDecoder three times: once with every metadata block
// delivered and everything decoded in one go; once in small reads, one unit at a time, with
// frames skipped, a flush, a flush for a new position and a reset along the way; and once
// following only the serial number of the input's first page header (or the one after it), so
// that pages of other logical streams are skipped. Every array the decoder hands out is read
// in full, so the sanitizers see any access outside it; a record that contradicts itself traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "velk/ogg_stream_decoder.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::uint64_t sink = 0;

std::uint64_t touch(const velk::StreamMetadata& block) {
  std::uint64_t sum = block.length;
  const auto add = [&](std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) sum += b;
  };
  if (const auto* info = std::get_if<velk::StreamInfo>(&block.data)) {
    require(info->channels >= 1 && info->channels <= 8);
    add(info->md5sum);
  } else if (const auto* table = std::get_if<velk::SeekTable>(&block.data)) {
    require(table->points.size() == block.length / velk::kSeekPointLength);
    for (const auto& point : table->points) sum += point.sample_number + point.frame_samples;
  } else if (const auto* application = std::get_if<velk::Application>(&block.data)) {
    add(application->data);
  } else if (const auto* comment = std::get_if<velk::VorbisComment>(&block.data)) {
    add(comment->vendor_string.entry);
    for (const auto& entry : comment->comments) add(entry.entry);
  } else if (const auto* unknown = std::get_if<velk::UnknownBlock>(&block.data)) {
    add(unknown->data);
  }
  return sum;
}

std::uint64_t touch(const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
  const velk::FrameHeader& header = frame.header;
  require(header.blocksize >= 1 && header.blocksize <= 65536);
  require(channels.size() == header.channels && header.channels >= 1 && header.channels <= 8);
  std::uint64_t sum = 0;
  for (const std::int32_t* channel : channels)
    for (std::uint32_t i = 0; i < header.blocksize; ++i) sum += static_cast<std::uint32_t>(channel[i]);
  return sum;
}

struct Input {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  std::size_t reads = 0;
  bool small_reads = false;

  velk::StreamDecoderReadStatus read(std::span<std::uint8_t> buffer, std::size_t& count) {
    require(count == buffer.size() && count > 0);
    if (position == bytes.size()) return velk::StreamDecoderReadStatus::END_OF_STREAM;
    static constexpr std::size_t kSmall[] = {1, 27, 5000, 3, 64, 255};
    std::size_t chunk = small_reads ? kSmall[reads++ % std::size(kSmall)] : count;
    chunk = std::min({chunk, count, bytes.size() - position});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), chunk, buffer.begin());
    position += chunk;
    count = chunk;
    return velk::StreamDecoderReadStatus::CONTINUE;
  }
};

bool init(velk::OggStreamDecoder& decoder, Input& input, std::optional<std::int32_t> serial_number) {
  require(decoder.set_read_callback(
      [&input](std::span<std::uint8_t> buffer, std::size_t& count) { return input.read(buffer, count); }));
  require(decoder.set_write_callback([](const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
    sink += touch(frame, channels);
    return velk::StreamDecoderWriteStatus::CONTINUE;
  }));
  require(decoder.set_metadata_callback([](const velk::StreamMetadata& block) { sink += touch(block); }));
  require(
      decoder.set_error_callback([](velk::StreamDecoderErrorStatus status) { sink += static_cast<unsigned>(status); }));
  if (serial_number) require(decoder.set_serial_number(*serial_number));
  return decoder.init() == velk::OggStreamDecoderState::OK;
}

bool ended(const velk::OggStreamDecoder& decoder) {
  const auto state = decoder.get_inner_decoder_state();
  return state == velk::StreamDecoderState::END_OF_STREAM || state == velk::StreamDecoderState::ABORTED ||
         decoder.get_state() == velk::OggStreamDecoderState::END_OF_STREAM;
}

void decode_everything(std::span<const std::uint8_t> bytes, std::optional<std::int32_t> serial_number) {
  Input input{bytes};
  velk::OggStreamDecoder decoder;
  require(decoder.respond_to_all());
  require(init(decoder, input, serial_number));
  if (decoder.decode_metadata()) (void)decoder.decode_all();  // arbitrary bytes: failing is one outcome
  require(decoder.get_state_string()[0] != '\0');
  // What lies beyond the stream is read to the end of the input and counted within it.
  velk::UnreadInput unread;
  if (decoder.get_unread_input(unread)) require(unread.bytes <= bytes.size());
}

void decode_in_steps(std::span<const std::uint8_t> bytes) {
  Input input{bytes};
  input.small_reads = true;
  velk::OggStreamDecoder decoder;
  require(init(decoder, input, std::nullopt));
  // Every step consumes input or ends the stream, so the input's size bounds the steps.
  for (std::size_t step = 0; step <= bytes.size() + 16 && !ended(decoder); ++step) {
    const auto state = decoder.get_inner_decoder_state();
    const bool in_frames =
        state == velk::StreamDecoderState::SEARCH_FOR_FRAME_SYNC || state == velk::StreamDecoderState::READ_FRAME;
    bool ok = in_frames && step % 3 == 1 ? decoder.skip_next_frame() : decoder.decode_next();
    if (step == 5) ok = decoder.flush();
    if (step == 9) ok = decoder.flush_for_new_position();
    if (step == 13) ok = decoder.reset();
    if (!ok) break;
  }
}

// The serial number field of the first page header, if the input starts with one.
std::optional<std::int32_t> first_serial_number(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 18) return std::nullopt;
  std::uint32_t serial = 0;
  for (int i = 3; i >= 0; --i) serial = serial << 8 | bytes[14 + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(serial);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  decode_everything(bytes, std::nullopt);
  decode_in_steps(bytes);
  if (const auto serial = first_serial_number(bytes))
    decode_everything(bytes, static_cast<std::int32_t>(static_cast<std::uint32_t>(*serial) + (size & 1)));
  return 0;
}
