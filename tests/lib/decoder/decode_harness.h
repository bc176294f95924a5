// Runs a StreamDecoder over bytes in memory and records everything it reports.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/stream_builder.h"
#include "velk/stream_decoder.h"

namespace velk::test {

struct DecodedFrame {
  Frame frame;  // its borrowed residual views are not valid after the write callback
  // Copies of the samples, one Signal per channel with blocksize samples each, so they can be
  // compared after the decoder is gone.
  std::vector<Signal> channels;
};

// If init fails, result stays false and the two counters stay zero; state then tells why.
struct DecodeRun {
  bool result = false;
  StreamDecoderState state = StreamDecoderState::UNINITIALIZED;
  std::vector<DecodedFrame> frames;
  std::vector<StreamDecoderErrorStatus> errors;
  std::vector<StreamMetadata> metadata;
  std::size_t bytes_read = 0;  // how far into the input the decoder pulled
  std::uint64_t samples_decoded = 0;

  std::vector<Signal> joined() const {  // every delivered frame's samples, back to back
    std::vector<Signal> all;
    for (const DecodedFrame& f : frames) {
      // Only ever grows. A mono frame followed by a stereo frame, both of 48 samples, gives
      // channels of 96 and 48 samples: the later channel is not padded at the front.
      all.resize(std::max(all.size(), f.channels.size()));
      for (std::size_t c = 0; c < f.channels.size(); ++c)
        all[c].insert(all[c].end(), f.channels[c].begin(), f.channels[c].end());
    }
    return all;
  }
  std::size_t count(StreamDecoderErrorStatus status) const {
    return static_cast<std::size_t>(std::count(errors.begin(), errors.end(), status));
  }
};

struct DecodeOptions {
  std::size_t chunk = 1 << 20;                    // bytes handed out per read call at most
  // Called after the recording callbacks are set, so it may also replace one of them.
  std::function<void(StreamDecoder&)> configure;  // filter settings before init
  enum class Drive { ALL, METADATA_ONLY, NEXT_UNTIL_END, SKIP_FRAMES } drive = Drive::ALL;
  StreamDecoderWriteStatus write_status = StreamDecoderWriteStatus::CONTINUE;
};

inline DecodeRun decode(const Bytes& stream, const DecodeOptions& options = {}) {
  DecodeRun run;
  // The callbacks hold references to this, to the run and to the options, so these must outlive
  // the decoder declared after them.
  std::size_t position = 0;
  StreamDecoder decoder;
  EXPECT_TRUE(decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    // The end is reported only by a call that finds nothing left, not together with the last
    // bytes; empty input reports it at once.
    if (position == stream.size()) {
      bytes = 0;
      return StreamDecoderReadStatus::END_OF_STREAM;
    }
    // On entry bytes is the room in the buffer, on return the number delivered. With ample room,
    // 12 bytes in chunks of 5 arrive as 5, 5 and 2.
    bytes = std::min({bytes, options.chunk, stream.size() - position});
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(position), bytes, buffer.begin());
    position += bytes;
    return StreamDecoderReadStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    DecodedFrame decoded{frame, {}};
    for (const std::int32_t* channel : channels)
      decoded.channels.emplace_back(channel, channel + frame.header.blocksize);
    run.frames.push_back(std::move(decoded));
    // The frame is recorded first, so one answered with ABORT still appears in the run.
    return options.write_status;
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([&](const StreamMetadata& block) { run.metadata.push_back(block); }));
  EXPECT_TRUE(decoder.set_error_callback([&](StreamDecoderErrorStatus status) { run.errors.push_back(status); }));
  if (options.configure) options.configure(decoder);
  if (decoder.init() != StreamDecoderState::SEARCH_FOR_METADATA) {
    run.state = decoder.get_state();
    return run;
  }
  // The stepping loops need this test because a step may succeed at the end of the stream. In
  // other states they go on until a step fails.
  const auto finished = [&] {
    const StreamDecoderState state = decoder.get_state();
    return state == StreamDecoderState::END_OF_STREAM || state == StreamDecoderState::ABORTED;
  };
  switch (options.drive) {
    case DecodeOptions::Drive::ALL:
      // A failure in the metadata keeps decode_all from running.
      run.result = decoder.decode_metadata() && decoder.decode_all();
      break;
    case DecodeOptions::Drive::METADATA_ONLY:
      run.result = decoder.decode_metadata();
      break;
    case DecodeOptions::Drive::NEXT_UNTIL_END:
      run.result = true;
      // The guard ends the loop after a million steps, so a decoder that makes no progress cannot
      // hang the test. Metadata needs no call of its own here, as stepping starts right after
      // init.
      for (int guard = 0; guard < 1000000 && run.result && !finished(); ++guard) run.result = decoder.decode_next();
      break;
    case DecodeOptions::Drive::SKIP_FRAMES:
      run.result = decoder.decode_metadata();
      for (int guard = 0; guard < 1000000 && run.result && !finished(); ++guard) run.result = decoder.skip_next_frame();
      break;
  }
  run.state = decoder.get_state();
  run.bytes_read = position;
  run.samples_decoded = decoder.get_samples_decoded();
  return run;
}

}  // namespace velk::test
