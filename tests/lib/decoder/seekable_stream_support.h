// Helpers of the seekable and file decoder tests: streams made by the StreamEncoder, with the
// STREAMINFO totals and a filled seek table written in as a seeking encoder would, an input over
// bytes in memory, and a SeekableStreamDecoder that records what it delivers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "encoder/serialise_metadata.h"
#include "encoder/stream_encoder_support.h"
#include "format/bitbuffer.h"
#include "format/crc.h"
#include "velk/metadata.h"
#include "velk/seekable_stream_decoder.h"

namespace velk::seekable_test {

using stream_encoder_test::Bytes;
using stream_encoder_test::Channels;

struct StreamSpec {
  std::string name;
  test::SignalKind kind = test::SignalKind::music;
  unsigned channels = 2;
  unsigned bits = 16;
  unsigned blocksize = 1152;
  std::size_t samples = 0;
  unsigned seek_point_every = 0;     // frames between seek points; 0: no SEEKTABLE
  bool complete = true;              // STREAMINFO with the true totals, sizes and MD5; else as first written
  bool verbatim_only = false;        // every subframe verbatim, so that any byte inside a frame is audio
  bool silent_first_half = false;    // most frames of the first half silent: byte and sample positions diverge
  bool unknown_frame_sizes = false;  // STREAMINFO's frame-size bounds 0, as a stream encoder leaves them
  // Sync patterns planted in the audio of every frame, for verbatim-only 16-bit streams: frame
  // headers that pass their CRC-8 and name a reserved sample rate, and whole false frames that
  // claim to be the next frame.
  bool false_syncs = false;
};

inline void PrintTo(const StreamSpec& spec, std::ostream* out) { *out << spec.name; }

struct TestStream {
  Bytes bytes;
  Channels signal;
  unsigned bits = 0;
  unsigned blocksize = 0;
  std::size_t first_frame = 0;             // offset of the first frame
  std::vector<std::size_t> frame_offsets;  // of every frame, from the start of the stream
  std::size_t seek_table_offset = 0;       // of the SEEKTABLE block with its header, if any
  std::size_t seek_table_size = 0;
  std::uint64_t samples() const { return signal.empty() ? 0 : signal[0].size(); }
  std::size_t frame_size(std::size_t frame) const {
    return (frame + 1 < frame_offsets.size() ? frame_offsets[frame + 1] : bytes.size()) - frame_offsets[frame];
  }
};

inline Bytes serialised(const StreamMetadata& block) {
  BitBuffer bb;
  EXPECT_TRUE(bb.init());
  if (!write_metadata_block(block, bb)) return {};
  const auto bytes = bb.written_bytes();
  return Bytes(bytes.begin(), bytes.end());
}

// The frame header bytes after the sync of a frame of `blocksize` (576 to 4608, 16-bit,
// 44100 Hz or the reserved rate code 1) with its frame number and CRC-8.
inline Bytes false_header(unsigned blocksize, unsigned channels, bool reserved_rate, unsigned frame) {
  unsigned code = 2;
  while ((576u << (code - 2)) < blocksize) ++code;
  EXPECT_EQ(576u << (code - 2), blocksize);
  Bytes header = {0xFF, 0xF8, static_cast<std::uint8_t>(code << 4 | (reserved_rate ? 1 : 9)),
                  static_cast<std::uint8_t>((channels - 1) << 4 | 4 << 1), static_cast<std::uint8_t>(frame & 0x7F)};
  header.push_back(crc8(header));
  return header;
}

// Writes the patterns of StreamSpec::false_syncs into channel 0 of every block, as the big-endian
// 16-bit values a verbatim subframe holds them in, alternately a reserved header and a false
// frame of constant subframes with a wrong CRC-16.
inline void plant_false_syncs(Channels& signal, unsigned blocksize) {
  const std::size_t samples = signal.empty() ? 0 : signal[0].size();
  const auto channels = static_cast<unsigned>(signal.size());
  for (std::size_t block = 0; block * blocksize < samples; ++block) {
    for (std::size_t at = 30; at + 16 < blocksize && block * blocksize + at + 16 < samples; at += 50) {
      const bool reserved = at % 100 == 30;
      Bytes pattern = false_header(blocksize, channels, reserved, static_cast<unsigned>(block + (reserved ? 0 : 1)));
      if (!reserved) {
        for (unsigned c = 0; c < channels; ++c) pattern.insert(pattern.end(), {0x00, 0x12, 0x34});
        pattern.insert(pattern.end(), {0xAB, 0xCD});
      }
      if (pattern.size() % 2 != 0) pattern.push_back(0);
      for (std::size_t i = 0; i < pattern.size(); i += 2)
        signal[0][block * blocksize + at + i / 2] = static_cast<std::int16_t>(pattern[i] << 8 | pattern[i + 1]);
    }
  }
}

inline TestStream make_stream(const StreamSpec& spec) {
  TestStream result;
  result.bits = spec.bits;
  result.blocksize = spec.blocksize;
  result.signal = stream_encoder_test::make_signal(spec.kind, spec.channels, spec.bits, spec.samples);
  if (spec.silent_first_half) {
    for (auto& channel : result.signal)
      for (std::size_t i = 0; i < channel.size() / 2; ++i)
        if ((i / spec.blocksize) % 7 != 3) channel[i] = 0;
  }
  if (spec.false_syncs) plant_false_syncs(result.signal, spec.blocksize);
  stream_encoder_test::EncoderConfig config;
  config.channels = spec.channels;
  config.bits_per_sample = spec.bits;
  config.blocksize = spec.blocksize;
  config.mid_side = spec.channels == 2 && !spec.verbatim_only;
  config.max_partition_order = 4;
  config.disable_constant = config.disable_fixed = spec.verbatim_only;

  const std::size_t frames = (spec.samples + spec.blocksize - 1) / spec.blocksize;
  const std::size_t points =
      spec.seek_point_every == 0 ? 0 : (frames + spec.seek_point_every - 1) / spec.seek_point_every + 1;
  auto seek_table = block_new(MetadataType::SEEKTABLE);
  auto padding = block_new(MetadataType::PADDING);
  padding->length = 100;
  EXPECT_TRUE(seek_table_resize(*seek_table, static_cast<std::uint32_t>(points)));
  std::vector<StreamMetadata*> blocks;
  if (points > 0) blocks.push_back(seek_table.get());
  blocks.push_back(padding.get());

  auto encoding = stream_encoder_test::encode(result.signal, config, {}, nullptr, blocks);
  EXPECT_TRUE(encoding.encoded && encoding.finished) << spec.name;
  std::vector<stream_encoder_test::Piece>& pieces = encoding.recorder.pieces;
  if (pieces.size() < 2 + blocks.size()) return result;

  if (spec.complete && !encoding.recorder.final_blocks.empty()) {
    StreamMetadata info = encoding.recorder.final_blocks.back();
    info.is_last = false;
    if (spec.unknown_frame_sizes) {
      std::get<StreamInfo>(info.data).min_framesize = 0;
      std::get<StreamInfo>(info.data).max_framesize = 0;
    }
    pieces[1].bytes = serialised(info);
  }
  std::size_t offset = 0;
  for (const auto& piece : pieces) {
    if (piece.samples > 0) result.frame_offsets.push_back(offset);
    offset += piece.bytes.size();
  }
  result.first_frame = result.frame_offsets.empty() ? offset : result.frame_offsets.front();
  if (points > 0) {
    // One point at every seek_point_every-th frame, the last one left a placeholder.
    std::size_t at = 0;
    for (const auto& piece : pieces) {
      if (piece.samples == 0 && at > 0 && (piece.bytes.at(0) & 0x7F) == 3) {
        result.seek_table_offset = at;
        result.seek_table_size = piece.bytes.size();
        break;
      }
      at += piece.bytes.size();
    }
    std::size_t point = 0;
    for (std::size_t frame = 0; frame < frames; frame += spec.seek_point_every, ++point) {
      const SeekPoint filled{
          std::uint64_t{frame} * spec.blocksize, result.frame_offsets[frame] - result.first_frame,
          static_cast<std::uint32_t>(std::min<std::size_t>(spec.blocksize, spec.samples - frame * spec.blocksize))};
      EXPECT_TRUE(seek_table_set_point(*seek_table, static_cast<std::uint32_t>(point), filled));
    }
    seek_table->is_last = false;
    std::size_t piece = 0;
    for (at = 0; at < result.seek_table_offset; at += pieces[piece++].bytes.size()) {
    }
    pieces[piece].bytes = serialised(*seek_table);
  }
  for (const auto& piece : pieces) result.bytes.insert(result.bytes.end(), piece.bytes.begin(), piece.bytes.end());
  return result;
}

// Flips one bit in the middle of a frame and writes the frame's CRC-16 again, so that the
// stream still decodes cleanly, to other audio. Meant for verbatim-only streams.
inline void alter_audio(TestStream& stream, std::size_t frame) {
  const std::size_t begin = stream.frame_offsets[frame];
  const std::size_t size = stream.frame_size(frame);
  stream.bytes[begin + size / 2] ^= 0x10;
  const std::uint16_t crc = crc16(std::span<const std::uint8_t>(stream.bytes.data() + begin, size - 2));
  stream.bytes[begin + size - 2] = static_cast<std::uint8_t>(crc >> 8);
  stream.bytes[begin + size - 1] = static_cast<std::uint8_t>(crc);
}

// The input over bytes in memory, with switches to make its callbacks fail.
struct MemoryInput {
  Bytes bytes;
  std::uint64_t position = 0;
  unsigned seeks = 0;
  bool fail_reads = false, fail_seeks = false, fail_length = false;

  void attach(SeekableStreamDecoder& decoder) {
    EXPECT_TRUE(decoder.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& count) {
      if (fail_reads) return SeekableStreamDecoderReadStatus::ERROR;
      const std::uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
      count = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(count, buffer.size()), left));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
      position += count;
      return SeekableStreamDecoderReadStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_seek_callback([this](std::uint64_t offset) {
      ++seeks;
      if (fail_seeks || offset > bytes.size()) return SeekableStreamDecoderSeekStatus::ERROR;
      position = offset;
      return SeekableStreamDecoderSeekStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_tell_callback([this](std::uint64_t& offset) {
      offset = position;
      return SeekableStreamDecoderTellStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_length_callback([this](std::uint64_t& length) {
      if (fail_length) return SeekableStreamDecoderLengthStatus::ERROR;
      length = bytes.size();
      return SeekableStreamDecoderLengthStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_eof_callback([this] { return position >= bytes.size(); }));
  }
};

struct DeliveredFrame {
  std::uint64_t first_sample = 0;
  std::uint32_t blocksize = 0;
  Channels samples;
};

// An error or a frame, as the client saw them come.
struct Event {
  bool error = false;
  StreamDecoderErrorStatus status = StreamDecoderErrorStatus::LOST_SYNC;
  std::uint64_t first_sample = 0;
  std::uint32_t blocksize = 0;
  bool operator==(const Event&) const = default;
};

inline void PrintTo(const Event& event, std::ostream* out) {
  if (event.error)
    *out << name_of(StreamDecoderErrorStatusString, event.status);
  else
    *out << "frame " << event.first_sample << "+" << event.blocksize;
}

// A SeekableStreamDecoder over a MemoryInput that records every frame, block and error.
struct Harness {
  MemoryInput input;
  SeekableStreamDecoder decoder;
  std::vector<DeliveredFrame> frames;
  std::vector<MetadataType> blocks;
  std::vector<StreamDecoderErrorStatus> errors;
  std::vector<Event> events;
  bool abort_writes = false;

  explicit Harness(Bytes bytes) {
    input.bytes = std::move(bytes);
    input.attach(decoder);
    EXPECT_TRUE(decoder.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
      DeliveredFrame delivered{frame.header.number, frame.header.blocksize, {}};
      for (const std::int32_t* channel : channels)
        delivered.samples.emplace_back(channel, channel + frame.header.blocksize);
      frames.push_back(std::move(delivered));
      events.push_back({false, {}, frame.header.number, frame.header.blocksize});
      return abort_writes ? StreamDecoderWriteStatus::ABORT : StreamDecoderWriteStatus::CONTINUE;
    }));
    EXPECT_TRUE(decoder.set_metadata_callback([this](const StreamMetadata& block) { blocks.push_back(block.type); }));
    EXPECT_TRUE(decoder.set_error_callback([this](StreamDecoderErrorStatus status) {
      errors.push_back(status);
      events.push_back({true, status, 0, 0});
    }));
  }

  // Every delivered sample, back to back.
  Channels joined() const {
    Channels all;
    for (const DeliveredFrame& frame : frames) {
      all.resize(std::max(all.size(), frame.samples.size()));
      for (std::size_t c = 0; c < frame.samples.size(); ++c)
        all[c].insert(all[c].end(), frame.samples[c].begin(), frame.samples[c].end());
    }
    return all;
  }
};

// The samples of every channel from `from` on, `count` of them at most.
inline Channels slice(const Channels& signal, std::uint64_t from, std::uint64_t count = ~std::uint64_t{0}) {
  Channels part;
  for (const auto& channel : signal) {
    const auto begin = static_cast<std::size_t>(std::min<std::uint64_t>(from, channel.size()));
    const auto end = static_cast<std::size_t>(
        std::min<std::uint64_t>(channel.size(), begin + std::min<std::uint64_t>(count, channel.size())));
    part.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(begin),
                      channel.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return part;
}

// A file in the test's scratch folder holding `bytes`, removed at the end.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    std::string pattern = ::testing::TempDir() + "velk_decoder_test_XXXXXX";
    const int fd = mkstemp(pattern.data());
    EXPECT_GE(fd, 0);
    if (fd < 0) return;
    path_ = pattern;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace velk::seekable_test
