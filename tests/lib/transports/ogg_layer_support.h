// Helpers of the Ogg seekable and file layer tests: an output in memory that the Ogg seekable
// encoder can read back and reposition (its calls can be made to fail), an encode run through
// it, an input in memory for the Ogg seekable decoder, and a harness recording what that
// decoder delivers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transports/mapping_layout.h"
#include "transports/ogg_test_support.h"
#include "velk/ogg_seekable_stream_decoder.h"
#include "velk/ogg_seekable_stream_encoder.h"

namespace velk::ogg_test {

// ---- encoding ----

// The n-th call (from 1) of a kind can be made to fail; writes can be refused once the first
// seek was made (the rewrite at finish is the only one that seeks).
struct MemoryOutput {
  // Holds all that was ever written: a write after a seek back replaces bytes in place, and
  // nothing here shortens the output.
  Bytes bytes;
  // One cursor shared by all four callbacks, so a read also moves where the next write lands
  // unless a seek comes between. The seek callback keeps it at or below bytes.size().
  std::uint64_t position = 0;
  int reads = 0, seeks = 0, tells = 0, writes = 0;
  // Zero means no failure, as the counters are raised before the comparison and start at 1. With
  // fail_seek = 2 the first seek passes, the second fails and the third passes again.
  int fail_read = 0, fail_seek = 0, fail_tell = 0, fail_write = 0;
  bool refuse_writes_after_seek = false;
  bool short_output = false;  // reads stop 10 bytes early, as if the output were cut

  // The callbacks capture this object's address, so it must stay in place for as long as the
  // encoder may call them.
  void attach(OggSeekableStreamEncoder& encoder) {
    EXPECT_TRUE(encoder.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& count) {
      if (++reads == fail_read) return OggSeekableStreamEncoderReadStatus::ABORT;
      // With 100 bytes and short_output set, reads end at 90. Outputs under 10 bytes are not cut,
      // as the unsigned subtraction would wrap.
      const std::uint64_t end = short_output && bytes.size() >= 10 ? bytes.size() - 10 : bytes.size();
      // The cursor can lie past a shortened end, such as position 95 with end 90; that has to give
      // 0 and not a wrapped difference.
      const std::uint64_t left = position < end ? end - position : 0;
      count = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(count, buffer.size()), left));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
      position += count;
      // A partial read still reports CONTINUE: at position 90 of 100, a request for 27 yields 10
      // bytes, and only the next call, with nothing left, reports END_OF_STREAM.
      return count > 0 ? OggSeekableStreamEncoderReadStatus::CONTINUE
                       : OggSeekableStreamEncoderReadStatus::END_OF_STREAM;
    }));
    EXPECT_TRUE(encoder.set_seek_callback([this](std::uint64_t offset) {
      // Seeking exactly to the end is allowed, since appending resumes there. A refused seek is
      // counted too but leaves the cursor alone.
      if (++seeks == fail_seek || offset > bytes.size()) return SeekableStreamEncoderSeekStatus::ERROR;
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
          EXPECT_EQ(samples, 0u);  // pages carry no samples of their own
          // The count is raised before either test, so refused writes are counted. A seek that
          // failed also arms refuse_writes_after_seek. A refusal leaves bytes and position
          // unchanged.
          if (++writes == fail_write || (refuse_writes_after_seek && seeks > 0))
            return StreamEncoderWriteStatus::FATAL_ERROR;
          // Grows only by what reaches past the end: 20 bytes at position 90 of 100 make it 110,
          // while 20 bytes at 40 overwrite and keep 100.
          if (bytes.size() < position + data.size()) bytes.resize(position + data.size());
          std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position));
          position += data.size();
          return StreamEncoderWriteStatus::OK;
        }));
  }
};

struct SeekableEncoding {
  OggSeekableStreamEncoderState init_state = OggSeekableStreamEncoderState::UNINITIALIZED;
  bool encoded = false;
  bool finished = false;
  OggSeekableStreamEncoderState finish_state = OggSeekableStreamEncoderState::UNINITIALIZED;
  std::string finish_state_string;
  std::uint64_t streaminfo_offset = 0, seektable_offset = 0, audio_offset = 0;
  // A copy, so that comparing it with output.bytes shows what finish added or rewrote.
  Bytes bytes_before_finish;  // the output as init and the encode calls left it
  MemoryOutput output;
};

struct SeekableOptions {
  std::int32_t serial_number = 0;
  // The blocks are borrowed: they must live until seekable_encode returns.
  std::span<StreamMetadata* const> metadata;
  std::uint64_t spread_spacing = 0;
  std::size_t spread_room = 0;
  stream_encoder_test::Feed feed;
  std::function<void(MemoryOutput&)> prepare;        // before init
  // Can aim a fault at finish alone, for example by setting fail_seek to seeks + 1.
  std::function<void(MemoryOutput&)> before_finish;  // after the last encode call
};

// Runs the whole sequence even after a failure, so that a test can look at each outcome: when init
// fails, only the feeding is skipped and finish is still called.
inline SeekableEncoding seekable_encode(const Channels& signal, const EncoderConfig& config,
                                        const SeekableOptions& options = {}) {
  SeekableEncoding result;
  OggSeekableStreamEncoder encoder;
  configure(encoder, config);
  EXPECT_TRUE(encoder.set_serial_number(options.serial_number));
  if (!options.metadata.empty()) {
    EXPECT_TRUE(encoder.set_metadata(options.metadata));
  }
  EXPECT_TRUE(encoder.set_spread_seek_points(options.spread_spacing, options.spread_room));
  // Runs before the callbacks are attached, so faults set here already apply to the calls made by
  // init.
  if (options.prepare) options.prepare(result.output);
  result.output.attach(encoder);
  result.init_state = encoder.init();
  if (result.init_state == OggSeekableStreamEncoderState::OK) result.encoded = feed(encoder, signal, options.feed);
  // The three offsets are taken before finish, so they are what init and the encode calls left in
  // the encoder.
  result.streaminfo_offset = encoder.get_streaminfo_offset();
  result.seektable_offset = encoder.get_seektable_offset();
  result.audio_offset = encoder.get_audio_offset();
  result.bytes_before_finish = result.output.bytes;
  if (options.before_finish) options.before_finish(result.output);
  result.finished = encoder.finish();
  result.finish_state = encoder.get_finish_state();
  result.finish_state_string = encoder.get_finish_state_string();
  return result;
}

// The SEEKTABLE packet's points, read from the stream's packets; none when it has none.
inline std::optional<std::vector<SeekPoint>> seek_points_in(const std::vector<Packet>& packets) {
  for (const Packet& packet : packets) {
    const Bytes& b = packet.bytes;
    // The mask drops the last-block flag in the top bit, so a first byte of 0x03 and one of 0x83
    // both count as a SEEKTABLE.
    if (b.empty() || b[0] == kOggPacketType || (b[0] & 0x7F) != 3) continue;
    std::vector<SeekPoint> points;
    const auto big_endian = [&](std::size_t at, unsigned n) {
      std::uint64_t value = 0;
      for (unsigned i = 0; i < n; ++i) value = value << 8 | b[at + i];
      return value;
    };
    // Points of 8 + 8 + 2 bytes follow the 4-byte block header. A 40-byte packet gives points at 4
    // and 22; an incomplete tail is left out.
    for (std::size_t at = 4; at + 18 <= b.size(); at += 18)
      points.push_back(
          SeekPoint{big_endian(at, 8), big_endian(at + 8, 8), static_cast<std::uint32_t>(big_endian(at + 16, 2))});
    // A table without points gives an empty vector, which callers can tell from nullopt, the
    // answer for no table.
    return points;
  }
  return std::nullopt;
}

// ---- decoding ----

struct MemoryInput {
  Bytes bytes;
  std::uint64_t position = 0;
  unsigned seeks = 0;
  // These stay in force until cleared, unlike the single failures of MemoryOutput, so a test can
  // switch them on and off between decoder calls.
  bool fail_reads = false, fail_seeks = false, fail_length = false;

  void attach(OggSeekableStreamDecoder& decoder) {
    EXPECT_TRUE(decoder.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& count) {
      if (fail_reads) return OggSeekableStreamDecoderReadStatus::ERROR;
      const std::uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
      count = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(count, buffer.size()), left));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
      position += count;
      // Reading at the end is OK with a count of 0; the end itself is reported by the eof
      // callback.
      return OggSeekableStreamDecoderReadStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_seek_callback([this](std::uint64_t offset) {
      ++seeks;
      if (fail_seeks || offset > bytes.size()) return OggSeekableStreamDecoderSeekStatus::ERROR;
      position = offset;
      return OggSeekableStreamDecoderSeekStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_tell_callback([this](std::uint64_t& offset) {
      offset = position;
      return OggSeekableStreamDecoderTellStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_length_callback([this](std::uint64_t& length) {
      if (fail_length) return OggSeekableStreamDecoderLengthStatus::ERROR;
      length = bytes.size();
      return OggSeekableStreamDecoderLengthStatus::OK;
    }));
    EXPECT_TRUE(decoder.set_eof_callback([this] { return position >= bytes.size(); }));
  }
};

struct DeliveredFrame {
  std::uint64_t first_sample = 0;
  std::uint32_t blocksize = 0;
  Channels samples;
};

// An OggSeekableStreamDecoder over a MemoryInput that records every frame, block and error.
struct SeekHarness {
  // Declared before the decoder and so destroyed after it, because the decoder's callbacks point
  // into it.
  MemoryInput input;
  OggSeekableStreamDecoder decoder;
  std::vector<DeliveredFrame> frames;
  std::vector<MetadataType> blocks;
  // Holds the latest STREAMINFO delivered, and stays empty until one arrives.
  std::optional<StreamInfo> info;
  std::vector<StreamDecoderErrorStatus> errors;

  // Only sets the decoder up; the test itself calls init and whatever follows. The callbacks
  // capture this harness and its input, so it must not be copied or moved.
  explicit SeekHarness(Bytes stream, bool md5_check = false, std::optional<std::int32_t> serial_number = {}) {
    input.bytes = std::move(stream);
    input.attach(decoder);
    EXPECT_TRUE(decoder.set_md5_check(md5_check));
    if (serial_number) {
      EXPECT_TRUE(decoder.set_serial_number(*serial_number));
    }
    EXPECT_TRUE(decoder.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
      // The samples are copied, so the record does not depend on the decoder's buffers after the
      // callback returns.
      DeliveredFrame delivered{frame.header.number, frame.header.blocksize, {}};
      for (const std::int32_t* channel : channels)
        delivered.samples.emplace_back(channel, channel + frame.header.blocksize);
      frames.push_back(std::move(delivered));
      return StreamDecoderWriteStatus::CONTINUE;
    }));
    EXPECT_TRUE(decoder.set_metadata_callback([this](const StreamMetadata& block) {
      blocks.push_back(block.type);
      if (const auto* stream_info = std::get_if<StreamInfo>(&block.data)) info = *stream_info;
    }));
    EXPECT_TRUE(decoder.set_error_callback([this](StreamDecoderErrorStatus status) { errors.push_back(status); }));
  }

  // The frames delivered so far, back to back.
  Channels samples() const {
    Channels all;
    // Goes by order of delivery, not by sample number: after a seek, gaps and repeats stay as they
    // came.
    for (const DeliveredFrame& frame : frames) {
      all.resize(std::max(all.size(), frame.samples.size()));
      for (std::size_t c = 0; c < frame.samples.size(); ++c)
        all[c].insert(all[c].end(), frame.samples[c].begin(), frame.samples[c].end());
    }
    return all;
  }
};

// True when `frame` holds the signal's samples from its first sample on.
inline bool matches_signal(const DeliveredFrame& frame, const Channels& signal) {
  if (frame.samples.size() != signal.size()) return false;
  for (std::size_t c = 0; c < signal.size(); ++c) {
    // std::equal does not check the signal's bounds, so this must come first: a frame at 4608 with
    // 1152 samples ends at 5760 and cannot match a signal of 5000.
    if (frame.first_sample + frame.blocksize > signal[c].size()) return false;
    if (!std::equal(frame.samples[c].begin(), frame.samples[c].end(),
                    signal[c].begin() + static_cast<std::ptrdiff_t>(frame.first_sample)))
      return false;
  }
  return true;
}

}  // namespace velk::ogg_test
