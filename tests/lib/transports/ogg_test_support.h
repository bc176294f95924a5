// Helpers of the Ogg tests: a reader and a writer of Ogg pages of their own (with their own
// page checksum), independent of the library under test and of libogg, so that streams can be
// checked page by page and damaged on purpose; an encode run through the OggStreamEncoder that
// records every write; and a decode run through the OggStreamDecoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "encoder/stream_encoder_support.h"
#include "velk/ogg_stream_decoder.h"
#include "velk/ogg_stream_encoder.h"

namespace velk::ogg_test {

using stream_encoder_test::Bytes;
using stream_encoder_test::Channels;
using stream_encoder_test::EncoderConfig;

// ---- pages ----

inline constexpr std::uint8_t kContinued = 0x01, kFirstPage = 0x02, kLastPage = 0x04;

// The page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, starting at 0, over the
// page with its checksum field as zeros.
inline std::uint32_t page_checksum(std::span<const std::uint8_t> page) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
    crc ^= std::uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

inline std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

inline void put_little_endian(Bytes& out, std::size_t at, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct Page {
  std::size_t offset = 0;  // in the stream
  std::uint8_t flags = 0;
  std::int64_t granule_position = 0;
  std::uint32_t serial_number = 0;
  std::uint32_t sequence = 0;
  std::vector<std::uint8_t> lacing;
  Bytes body;
  bool checksum_ok = false;
  Bytes raw;  // the whole page
};

// Every page of a stream of whole pages; nullopt when the bytes are not exactly that.
inline std::optional<std::vector<Page>> parse_pages(std::span<const std::uint8_t> stream) {
  std::vector<Page> pages;
  std::size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < 27 || !std::equal(stream.begin() + at, stream.begin() + at + 4, "OggS") ||
        stream[at + 4] != 0)
      return std::nullopt;
    Page page;
    page.offset = at;
    page.flags = stream[at + 5];
    page.granule_position = static_cast<std::int64_t>(little_endian(stream.subspan(at + 6, 8)));
    page.serial_number = static_cast<std::uint32_t>(little_endian(stream.subspan(at + 14, 4)));
    page.sequence = static_cast<std::uint32_t>(little_endian(stream.subspan(at + 18, 4)));
    const auto stored = static_cast<std::uint32_t>(little_endian(stream.subspan(at + 22, 4)));
    const std::size_t segments = stream[at + 26];
    if (stream.size() - at < 27 + segments) return std::nullopt;
    page.lacing.assign(stream.begin() + at + 27, stream.begin() + at + 27 + segments);
    std::size_t body = 0;
    for (const std::uint8_t value : page.lacing) body += value;
    const std::size_t length = 27 + segments + body;
    if (stream.size() - at < length) return std::nullopt;
    page.body.assign(stream.begin() + at + 27 + segments, stream.begin() + at + length);
    page.raw.assign(stream.begin() + at, stream.begin() + at + length);
    page.checksum_ok = page_checksum(page.raw) == stored;
    pages.push_back(std::move(page));
    at += length;
  }
  return pages;
}

struct Packet {
  Bytes bytes;
  std::size_t first_page = 0;  // index of the page it begins on
  std::size_t last_page = 0;   // and ends on
};

// The packets of the pages, in order (the pages of one logical stream).
inline std::vector<Packet> packets_of(const std::vector<Page>& pages) {
  std::vector<Packet> packets;
  bool open = false;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::size_t at = 0;
    for (const std::uint8_t value : pages[p].lacing) {
      if (!open) packets.push_back(Packet{{}, p, p});
      open = true;
      Packet& packet = packets.back();
      packet.bytes.insert(packet.bytes.end(), pages[p].body.begin() + static_cast<std::ptrdiff_t>(at),
                          pages[p].body.begin() + static_cast<std::ptrdiff_t>(at + value));
      packet.last_page = p;
      at += value;
      if (value < 255) open = false;
    }
  }
  return packets;
}

// A page holding whole packets, its checksum set.
inline Bytes make_page(const std::vector<Bytes>& packets, std::uint8_t flags, std::int64_t granule_position,
                       std::uint32_t serial_number, std::uint32_t sequence) {
  std::vector<std::uint8_t> lacing;
  Bytes body;
  for (const Bytes& packet : packets) {
    std::size_t left = packet.size();
    while (left >= 255) {
      lacing.push_back(255);
      left -= 255;
    }
    lacing.push_back(static_cast<std::uint8_t>(left));
    body.insert(body.end(), packet.begin(), packet.end());
  }
  Bytes page = {'O', 'g', 'g', 'S', 0, flags};
  page.resize(27);
  put_little_endian(page, 6, static_cast<std::uint64_t>(granule_position), 8);
  put_little_endian(page, 14, serial_number, 4);
  put_little_endian(page, 18, sequence, 4);
  page[26] = static_cast<std::uint8_t>(lacing.size());
  for (const std::uint8_t value : lacing) page.push_back(value);
  for (const std::uint8_t byte : body) page.push_back(byte);
  put_little_endian(page, 22, page_checksum(page), 4);
  return page;
}

// A page whose bytes were changed, its checksum made right again.
inline void reseal(Bytes& stream, const Page& page) {
  Bytes raw(stream.begin() + static_cast<std::ptrdiff_t>(page.offset),
            stream.begin() + static_cast<std::ptrdiff_t>(page.offset + page.raw.size()));
  put_little_endian(stream, page.offset + 22, page_checksum(raw), 4);
}

inline Bytes join(const std::vector<Page>& pages) {
  Bytes all;
  for (const Page& page : pages) all.insert(all.end(), page.raw.begin(), page.raw.end());
  return all;
}

// ---- encoding ----

using stream_encoder_test::configure;

// Hands the signal over in chunks (0: all at once), per channel or interleaved; true if every
// call was accepted.
template <typename Encoder>
bool feed(Encoder& encoder, const Channels& signal, stream_encoder_test::Feed how) {
  const std::size_t channels = signal.size();
  const std::size_t total = channels == 0 ? 0 : signal[0].size();
  const std::size_t chunk = how.chunk == 0 ? std::max<std::size_t>(total, 1) : how.chunk;
  for (std::size_t at = 0; at < total; at += chunk) {
    const auto n = static_cast<std::uint32_t>(std::min(chunk, total - at));
    bool ok;
    if (how.interleaved) {
      std::vector<std::int32_t> interleaved(std::size_t{n} * channels);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = signal[c][at + i];
      ok = encoder.encode_interleaved(interleaved, n);
    } else {
      std::vector<const std::int32_t*> pointers;
      for (const auto& channel : signal) pointers.push_back(channel.data() + at);
      ok = encoder.encode_channels(pointers, n);
    }
    if (!ok) return false;
  }
  return true;
}

struct Write {
  Bytes bytes;
  std::uint32_t samples = 0;
  std::uint32_t frame = 0;
};

struct OggEncoding {
  OggStreamEncoderState init_state = OggStreamEncoderState::UNINITIALIZED;
  std::size_t writes_after_init = 0;  // how many writes init made
  bool encoded = false;
  bool finished = false;
  OggStreamEncoderState finish_state = OggStreamEncoderState::UNINITIALIZED;
  std::string finish_state_string;
  std::vector<Write> writes;
  std::vector<StreamInfo> final_infos;  // what the metadata callback received
  Bytes stream() const {
    Bytes all;
    for (const Write& write : writes) all.insert(all.end(), write.bytes.begin(), write.bytes.end());
    return all;
  }
};

struct EncodeOptions {
  std::optional<std::int32_t> serial_number;
  std::span<StreamMetadata* const> metadata;
  stream_encoder_test::Feed feed;
  // Called with the number of every write (from 1); a false result makes it fail.
  std::function<bool(std::size_t)> accept_write;
};

inline OggEncoding ogg_encode(const Channels& signal, const EncoderConfig& config, const EncodeOptions& options = {}) {
  OggEncoding result;
  OggStreamEncoder encoder;
  configure(encoder, config);
  if (options.serial_number) {
    EXPECT_TRUE(encoder.set_serial_number(*options.serial_number));
  }
  if (!options.metadata.empty()) {
    EXPECT_TRUE(encoder.set_metadata(options.metadata));
  }
  EXPECT_TRUE(
      encoder.set_write_callback([&](std::span<const std::uint8_t> bytes, std::uint32_t samples, std::uint32_t frame) {
        if (options.accept_write && !options.accept_write(result.writes.size() + 1))
          return StreamEncoderWriteStatus::FATAL_ERROR;
        result.writes.push_back(Write{Bytes(bytes.begin(), bytes.end()), samples, frame});
        return StreamEncoderWriteStatus::OK;
      }));
  EXPECT_TRUE(encoder.set_metadata_callback(
      [&](const StreamMetadata& block) { result.final_infos.push_back(std::get<StreamInfo>(block.data)); }));
  result.init_state = encoder.init();
  result.writes_after_init = result.writes.size();
  if (result.init_state == OggStreamEncoderState::OK) {
    result.encoded = feed(encoder, signal, options.feed);
  }
  result.finished = encoder.finish();
  result.finish_state = encoder.get_finish_state();
  result.finish_state_string = encoder.get_finish_state_string();
  return result;
}

// ---- decoding ----

struct OggDecoding {
  bool ok = false;  // decode_metadata and decode_all returned true
  OggStreamDecoderState state = OggStreamDecoderState::UNINITIALIZED;
  std::string state_string;
  std::optional<StreamInfo> info;
  std::vector<StreamMetadata> blocks;  // every metadata block after STREAMINFO
  std::vector<StreamDecoderErrorStatus> errors;
  std::vector<std::size_t> frames_before_error;  // frames delivered before each error
  std::size_t frames = 0;
  std::vector<std::uint64_t> frame_starts;  // first sample number of every frame delivered
  std::vector<std::uint32_t> frame_sizes;   // and its block size
  Channels samples;                         // the frames' samples back to back
  std::int32_t serial_number = 0;           // as the decoder followed it
};

struct DecodeOptions {
  std::optional<std::int32_t> serial_number;
  std::size_t read_size = 0;  // bytes per read (0: as many as asked for)
  bool abort_at_end = false;  // the client aborts instead of telling the end
};

inline OggDecoding ogg_decode(std::span<const std::uint8_t> stream, const DecodeOptions& options = {}) {
  OggDecoding result;
  std::size_t position = 0;
  OggStreamDecoder decoder;
  EXPECT_TRUE(decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    if (position == stream.size())
      return options.abort_at_end ? StreamDecoderReadStatus::ABORT : StreamDecoderReadStatus::END_OF_STREAM;
    bytes = std::min({buffer.size(), stream.size() - position, options.read_size ? options.read_size : SIZE_MAX});
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(position), bytes, buffer.begin());
    position += bytes;
    return StreamDecoderReadStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    ++result.frames;
    result.frame_starts.push_back(frame.header.number);  // the decoder gives the first sample number
    result.frame_sizes.push_back(frame.header.blocksize);
    result.samples.resize(std::max(result.samples.size(), channels.size()));
    for (std::size_t c = 0; c < channels.size(); ++c)
      result.samples[c].insert(result.samples[c].end(), channels[c], channels[c] + frame.header.blocksize);
    return StreamDecoderWriteStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([&](const StreamMetadata& block) {
    if (block.type == MetadataType::STREAMINFO) {
      result.info = std::get<StreamInfo>(block.data);
    } else {
      result.blocks.push_back(block);
    }
  }));
  EXPECT_TRUE(decoder.set_error_callback([&](StreamDecoderErrorStatus status) {
    result.errors.push_back(status);
    result.frames_before_error.push_back(result.frames);
  }));
  EXPECT_TRUE(decoder.respond_to_all());
  if (options.serial_number) {
    EXPECT_TRUE(decoder.set_serial_number(*options.serial_number));
  }
  if (decoder.init() == OggStreamDecoderState::OK) result.ok = decoder.decode_metadata() && decoder.decode_all();
  // The end of the stream shows in the state at the next call.
  if (result.ok) result.ok = decoder.decode_next();
  result.state = decoder.get_state();
  result.state_string = decoder.get_state_string();
  result.serial_number = decoder.get_serial_number();
  decoder.finish();
  return result;
}

}  // namespace velk::ogg_test
