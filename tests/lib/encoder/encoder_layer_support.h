// Helpers of the seekable and file encoder tests: settings for either layer, feeding a signal,
// an output in memory that can be repositioned and made to fail, and the checks of a finished
// stream against the plain stream encoder's output and against its own frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "encoder/stream_encoder_support.h"
#include "velk/metadata.h"
#include "velk/seekable_stream_encoder.h"

namespace velk::encoder_layer_test {

using stream_encoder_test::Bytes;
using stream_encoder_test::Channels;
using stream_encoder_test::EncoderConfig;

using stream_encoder_test::configure;

// Hands the signal over in chunks of `chunk` samples (0: all at once); true if every call did.
template <typename Encoder>
bool feed(Encoder& encoder, const Channels& signal, std::uint32_t chunk = 0, bool interleaved = false) {
  const std::size_t total = signal.empty() ? 0 : signal[0].size();
  const std::size_t step = chunk == 0 ? std::max<std::size_t>(total, 1) : chunk;
  for (std::size_t at = 0; at < total; at += step) {
    const auto n = static_cast<std::uint32_t>(std::min(step, total - at));
    bool ok;
    if (interleaved) {
      std::vector<std::int32_t> samples;
      for (std::size_t i = 0; i < n; ++i)
        for (const auto& channel : signal) samples.push_back(channel[at + i]);
      ok = encoder.encode_interleaved(samples, n);
    } else {
      std::vector<const std::int32_t*> pointers;
      for (const auto& channel : signal) pointers.push_back(channel.data() + at);
      ok = encoder.encode_channels(pointers, n);
    }
    if (!ok) return false;
  }
  return true;
}

// An output in memory whose positions start at `base`, as if the stream were written into the
// middle of a larger file. The n-th call (from 1) of a kind can be made to fail.
struct MemoryOutput {
  explicit MemoryOutput(std::uint64_t base_offset = 0) : base(base_offset), position(base_offset) {}

  std::uint64_t base;
  std::uint64_t position;
  Bytes bytes;  // from base on
  int seeks = 0, tells = 0, writes = 0;
  int fail_seek = 0, fail_tell = 0, fail_write = 0;
  std::vector<std::uint64_t> sample_free_write_offsets;  // where every piece without samples went

  void attach(SeekableStreamEncoder& encoder) {
    EXPECT_TRUE(encoder.set_seek_callback([this](std::uint64_t offset) {
      if (++seeks == fail_seek || offset < base) return SeekableStreamEncoderSeekStatus::ERROR;
      position = offset;
      return SeekableStreamEncoderSeekStatus::OK;
    }));
    EXPECT_TRUE(encoder.set_tell_callback([this](std::uint64_t& offset) {
      if (++tells == fail_tell) return SeekableStreamEncoderTellStatus::ERROR;
      offset = position;
      return SeekableStreamEncoderTellStatus::OK;
    }));
    EXPECT_TRUE(
        encoder.set_write_callback([this](std::span<const std::uint8_t> data, std::uint32_t samples, std::uint32_t) {
          if (++writes == fail_write) return StreamEncoderWriteStatus::FATAL_ERROR;
          if (samples == 0) sample_free_write_offsets.push_back(position);
          const auto at = static_cast<std::size_t>(position - base);
          if (bytes.size() < at + data.size()) bytes.resize(at + data.size());
          std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
          position += data.size();
          return StreamEncoderWriteStatus::OK;
        }));
  }
};

// A seek table template holding these targets (kSeekPointPlaceholder for a placeholder).
inline StreamMetadata seek_table_template(const std::vector<std::uint64_t>& targets) {
  StreamMetadata block = *block_new(MetadataType::SEEKTABLE);
  for (const std::uint64_t target : targets) {
    const bool added =
        target == kSeekPointPlaceholder ? seek_table_add_placeholders(block, 1) : seek_table_add_point(block, target);
    EXPECT_TRUE(added);
  }
  return block;
}

inline const SeekTable& points_of(const StreamMetadata& block) { return std::get<SeekTable>(block.data); }

// What the plain stream encoder writes for the same input: the pieces as written, and where
// each frame starts relative to the first.
struct PlainEncoding {
  Bytes stream;            // as written forward, before any rewrite
  Bytes completed_stream;  // with STREAMINFO completed, as a seekable layer would leave it
  std::size_t audio_offset = 0;
  std::vector<std::uint64_t> frame_offsets;  // from the first frame
  std::vector<std::uint32_t> frame_sizes, frame_samples;
  StreamInfo final_info;
};

inline PlainEncoding plain_encoding(const Channels& signal, const EncoderConfig& config,
                                    std::vector<StreamMetadata> metadata = {}) {
  std::vector<StreamMetadata*> pointers;
  for (StreamMetadata& block : metadata) pointers.push_back(&block);
  const auto run = stream_encoder_test::encode(signal, config, {}, nullptr, pointers);
  EXPECT_TRUE(run.finished);
  PlainEncoding plain;
  plain.stream = run.recorder.stream();
  plain.completed_stream = run.recorder.completed_stream();
  if (!run.recorder.final_blocks.empty())
    plain.final_info = std::get<StreamInfo>(run.recorder.final_blocks.back().data);
  std::uint64_t at = 0;
  for (const auto& piece : run.recorder.pieces) {
    if (piece.samples == 0) {
      plain.audio_offset += piece.bytes.size();
      continue;
    }
    plain.frame_offsets.push_back(at);
    plain.frame_sizes.push_back(static_cast<std::uint32_t>(piece.bytes.size()));
    plain.frame_samples.push_back(piece.samples);
    at += piece.bytes.size();
  }
  return plain;
}

// The first frame found at `offset` bytes after the first frame, decoded from a stream made of
// the header (everything before the first frame) and the bytes from there on.
struct FrameAt {
  bool found = false;
  FrameHeader header;
  Channels samples;
};

inline FrameAt frame_at(const Bytes& stream, std::size_t audio_offset, std::uint64_t offset) {
  FrameAt result;
  if (audio_offset + offset >= stream.size()) return result;
  Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(audio_offset));
  cut.insert(cut.end(), stream.begin() + static_cast<std::ptrdiff_t>(audio_offset + offset), stream.end());
  std::size_t position = 0;
  StreamDecoder decoder;
  EXPECT_TRUE(decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    bytes = std::min(buffer.size(), cut.size() - position);
    std::copy_n(cut.begin() + static_cast<std::ptrdiff_t>(position), bytes, buffer.begin());
    position += bytes;
    return bytes == 0 ? StreamDecoderReadStatus::END_OF_STREAM : StreamDecoderReadStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    result.found = true;
    result.header = frame.header;
    for (const std::int32_t* channel : channels) result.samples.emplace_back(channel, channel + frame.header.blocksize);
    return StreamDecoderWriteStatus::ABORT;  // one frame is all we want
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_TRUE(decoder.set_error_callback([](StreamDecoderErrorStatus) {}));
  if (decoder.init() == StreamDecoderState::SEARCH_FOR_METADATA) {
    EXPECT_TRUE(decoder.decode_metadata());
    (void)decoder.decode_next();  // false: the callback aborts after the one frame wanted
  }
  return result;
}

// Every point that is not a placeholder names the frame holding its target: the point's
// sample is that frame's first, its offset the frame's offset from the first frame, its frame
// samples the frame's length; the frame read at that offset is that frame and holds the input.
inline void expect_points_name_their_frames(const SeekTable& table, const Bytes& stream, const PlainEncoding& plain,
                                            const Channels& signal, std::uint32_t blocksize) {
  for (const SeekPoint& point : table.points) {
    if (point.sample_number == kSeekPointPlaceholder) continue;
    SCOPED_TRACE("seek point at sample " + std::to_string(point.sample_number));
    ASSERT_EQ(point.sample_number % blocksize, 0u);
    const std::size_t frame = static_cast<std::size_t>(point.sample_number / blocksize);
    ASSERT_LT(frame, plain.frame_offsets.size());
    EXPECT_EQ(point.stream_offset, plain.frame_offsets[frame]);
    EXPECT_EQ(point.frame_samples, plain.frame_samples[frame]);
    const FrameAt read = frame_at(stream, plain.audio_offset, point.stream_offset);
    ASSERT_TRUE(read.found);
    const std::uint64_t first_sample =
        read.header.number_type == FrameNumberType::SAMPLE_NUMBER ? read.header.number : read.header.number * blocksize;
    EXPECT_EQ(first_sample, point.sample_number);
    EXPECT_EQ(read.header.blocksize, point.frame_samples);
    for (std::size_t c = 0; c < signal.size(); ++c) {
      const auto begin = signal[c].begin() + static_cast<std::ptrdiff_t>(point.sample_number);
      EXPECT_EQ(read.samples[c], std::vector<std::int32_t>(begin, begin + read.header.blocksize)) << "channel " << c;
    }
  }
}

}  // namespace velk::encoder_layer_test
