// Helpers of the stream encoder tests: the compression presets as encoder settings, an encode
// run that records every piece the encoder writes, and a decode of the result through the
// StreamDecoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "encoder/serialise_metadata.h"
#include "support/test_signal.h"
#include "format/bitbuffer.h"
#include "format/md5.h"
#include "velk/memory_decoder.h"
#include "velk/stream_decoder.h"
#include "velk/stream_encoder.h"

namespace velk::stream_encoder_test {

using Bytes = std::vector<std::uint8_t>;
using Channels = std::vector<std::vector<std::int32_t>>;

// Everything the tests set on an encoder.
struct EncoderConfig {
  // Only a label for the tests: settings_of does not pass it to the encoder.
  std::string name = "defaults";
  unsigned channels = 2;
  unsigned bits_per_sample = 16;
  unsigned sample_rate = 44100;
  unsigned blocksize = 1152;
  bool verify = false;
  bool streamable_subset = true;
  bool mid_side = false;
  bool adaptive_mid_side = false;
  unsigned max_lpc_order = 0;
  unsigned qlp_coeff_precision = 0;
  bool qlp_coeff_precision_search = false;
  bool escape_coding = false;
  bool exhaustive_model_search = false;
  unsigned min_partition_order = 0;
  unsigned max_partition_order = 0;
  std::uint64_t total_samples_estimate = 0;
  unsigned extra_effort = 0;
  bool disable_constant = false, disable_fixed = false, disable_verbatim = false;
};

// The command line's presets: nine fields each, and the block size it derives when none is
// given (1152 without LPC, 4608 with).
inline EncoderConfig preset(int level) {
  // The rows below are filled by position, four flags and then three numbers, so swapping two
  // fields here would still compile and quietly change what the presets mean.
  struct Row {
    bool exhaustive, escape, mid_side, adaptive;
    unsigned min_partition, max_partition, max_lpc;
  };
  static constexpr Row kRows[] = {
      {false, false, false, false, 2, 2, 0}, {false, false, true, true, 2, 2, 0}, {false, false, true, false, 0, 3, 0},
      {false, false, false, false, 3, 3, 6}, {false, false, true, true, 3, 3, 8}, {false, false, true, false, 3, 3, 8},
      {false, false, true, false, 0, 4, 8},  {true, false, true, false, 0, 6, 8}, {true, false, true, false, 0, 6, 12},
  };
  EncoderConfig config;
  if (level < 0) {  // the super-secret level, which also makes the encoding lax
    config.name = "super-secret";
    // Partition order 16 and the wider search need this off: init answers NOT_STREAMABLE to a
    // maximum partition order of 9 while the subset is on.
    config.streamable_subset = false;
    config.exhaustive_model_search = config.escape_coding = config.mid_side = true;
    config.qlp_coeff_precision_search = true;
    config.min_partition_order = 0;
    config.max_partition_order = 16;
    config.max_lpc_order = 32;
  } else {
    // The table has rows for levels 0 to 8, and the level is not range-checked, so callers must
    // stay within them.
    const Row& row = kRows[level];
    config.name = "preset " + std::to_string(level);
    config.exhaustive_model_search = row.exhaustive;
    config.escape_coding = row.escape;
    config.mid_side = row.mid_side;
    config.adaptive_mid_side = row.adaptive;
    config.min_partition_order = row.min_partition;
    config.max_partition_order = row.max_partition;
    config.max_lpc_order = row.max_lpc;
  }
  // Comes after both branches because it depends on the LPC order they set: preset(2) has order 0
  // and gets 1152, preset(3) has order 6 and gets 4608.
  config.blocksize = config.max_lpc_order == 0 ? 1152 : 4608;
  return config;
}

// Mid-side only makes sense for two channels; the command line drops it otherwise.
inline EncoderConfig for_format(EncoderConfig config, unsigned channels, unsigned bits) {
  config.channels = channels;
  config.bits_per_sample = bits;
  // Both flags must go together. init refuses mid-side on three channels, and it also refuses the
  // adaptive flag when mid-side itself is off.
  if (channels != 2) config.mid_side = config.adaptive_mid_side = false;
  return config;
}

// Designated initialisers have to follow the order in which EncoderSettings declares its members,
// so a new setting goes here at the same place as there. A field added to EncoderConfig alone
// would never reach the encoder.
inline EncoderSettings settings_of(const EncoderConfig& c) {
  return {.verify = c.verify,
          .streamable_subset = c.streamable_subset,
          .mid_side = c.mid_side,
          .adaptive_mid_side = c.adaptive_mid_side,
          .channels = c.channels,
          .bits_per_sample = c.bits_per_sample,
          .sample_rate = c.sample_rate,
          .blocksize = c.blocksize,
          .max_lpc_order = c.max_lpc_order,
          .qlp_coeff_precision = c.qlp_coeff_precision,
          .qlp_coeff_precision_search = c.qlp_coeff_precision_search,
          .escape_coding = c.escape_coding,
          .exhaustive_model_search = c.exhaustive_model_search,
          .min_partition_order = c.min_partition_order,
          .max_partition_order = c.max_partition_order,
          .total_samples_estimate = c.total_samples_estimate,
          .extra_effort = c.extra_effort,
          .disable_constant_subframes = c.disable_constant,
          .disable_fixed_subframes = c.disable_fixed,
          .disable_verbatim_subframes = c.disable_verbatim};
}

// The settings of EncoderConfig on an encoder of any layer.
template <typename Encoder>
void configure(Encoder& encoder, const EncoderConfig& c) {
  EXPECT_TRUE(encoder.set_settings(settings_of(c)));
}

// One write callback call.
struct Piece {
  // A copy of the callback's bytes, because the span belongs to the encoder; on_piece may edit it
  // before it is recorded.
  Bytes bytes;
  // Zero for the marker and the metadata blocks, above zero for an audio frame; frame_count and
  // the failing callbacks of the tests rely on this.
  std::uint32_t samples = 0;
  // Counts audio frames from 0. Header pieces carry 0 as well, so only the sample count tells them
  // from the first frame.
  std::uint32_t frame = 0;
};

// The callbacks capture this, so an attached recorder must stay at its address, alive, for as long
// as the encoder can still call it.
struct Recorder {
  std::vector<Piece> pieces;
  std::vector<StreamMetadata> final_blocks;  // what the metadata callback received
  // Called on every piece before it is recorded; may change the recorded bytes or fail.
  std::function<StreamEncoderWriteStatus(Piece&)> on_piece;

  // To be called before init, and again before each further init, since finish also drops the
  // callbacks.
  void attach(StreamEncoder& encoder) {
    EXPECT_TRUE(encoder.set_write_callback(
        [this](std::span<const std::uint8_t> bytes, std::uint32_t samples, std::uint32_t frame) {
          Piece piece{Bytes(bytes.begin(), bytes.end()), samples, frame};
          // The status is taken first, as the next line moves the piece away. A piece that
          // on_piece refuses is recorded all the same, so a failed write still shows up in the
          // counts.
          const StreamEncoderWriteStatus status = on_piece ? on_piece(piece) : StreamEncoderWriteStatus::OK;
          pieces.push_back(std::move(piece));
          return status;
        }));
    EXPECT_TRUE(encoder.set_metadata_callback([this](const StreamMetadata& block) { final_blocks.push_back(block); }));
  }

  std::size_t frame_count() const {
    return static_cast<std::size_t>(
        std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.samples > 0; }));
  }

  // Joins the pieces in the order they were written. STREAMINFO stays as init wrote it, without
  // the final totals and signature.
  Bytes stream() const {
    Bytes all;
    for (const Piece& piece : pieces) all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
    return all;
  }

  // The stream with its STREAMINFO (the second piece) rewritten from the final block, as a
  // layer that can seek back would do.
  Bytes completed_stream() const {
    // Edits a copy, so that stream() and the tests still see the bytes that were really written.
    std::vector<Piece> copy = pieces;
    // After a failed encoding there is no final block, and the stream is returned unchanged.
    if (!final_blocks.empty() && copy.size() > 1) {
      BitBuffer bb;
      EXPECT_TRUE(bb.init());
      StreamMetadata info = final_blocks.back();
      // The last-block flag is the top bit of the first header byte. It is taken from the block
      // being replaced, so that a reader still finds the metadata blocks that follow: 0x00 gives
      // false, 0x80 would give true.
      info.is_last = (copy[1].bytes[0] & 0x80) != 0;
      EXPECT_TRUE(write_metadata_block(info, bb));
      const auto bytes = bb.written_bytes();
      copy[1].bytes.assign(bytes.begin(), bytes.end());
    }
    Bytes all;
    for (const Piece& piece : copy) all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
    return all;
  }
};

// How the input is handed over: chunks of this many samples (0: all at once), as per-channel
// arrays or interleaved.
struct Feed {
  std::uint32_t chunk = 0;
  bool interleaved = false;
};

struct Encoding {
  StreamEncoderState init_state = StreamEncoderState::UNINITIALIZED;
  bool encoded = false;   // every encode call returned true
  bool finished = false;  // finish returned true
  // Kept apart because get_state is back at UNINITIALIZED once finish has run.
  StreamEncoderState finish_state = StreamEncoderState::UNINITIALIZED;
  VerifyMismatch mismatch;
  Recorder recorder;
};

// Takes the length from the first channel, so all channels must be equally long. Stops at the
// first call the encoder refuses; an empty signal makes no call and counts as success.
inline bool feed(StreamEncoder& encoder, const Channels& signal, Feed how) {
  const std::size_t channels = signal.size();
  const std::size_t total = channels == 0 ? 0 : signal[0].size();
  const std::size_t chunk = how.chunk == 0 ? std::max<std::size_t>(total, 1) : how.chunk;
  for (std::size_t at = 0; at < total; at += chunk) {
    // The last chunk is cut to what is left: 5000 samples in chunks of 1234 give four full calls
    // and one of 64.
    const auto n = static_cast<std::uint32_t>(std::min(chunk, total - at));
    bool ok;
    if (how.interleaved) {
      // Sample i of channel c lands at i * channels + c, so with two channels sample 3 of channel
      // 1 is value 7.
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

// Runs one encoder through its whole life. finish is called even when init or feeding failed, so
// the finish fields are filled in on every path.
inline Encoding encode(const Channels& signal, const EncoderConfig& config, Feed how = {},
                       std::function<StreamEncoderWriteStatus(Piece&)> on_piece = nullptr,
                       std::span<StreamMetadata* const> metadata = {}) {
  Encoding result;
  StreamEncoder encoder;
  configure(encoder, config);
  EXPECT_TRUE(encoder.set_metadata(metadata));
  // In place before init, because init already writes the header pieces through it.
  result.recorder.on_piece = std::move(on_piece);
  result.recorder.attach(encoder);
  result.init_state = encoder.init();
  if (result.init_state == StreamEncoderState::OK) result.encoded = feed(encoder, signal, how);
  result.mismatch = encoder.get_verify_mismatch();
  result.finished = encoder.finish();
  result.finish_state = encoder.get_finish_state();
  // finish codes the last short block and may be the first to meet a mismatch, so the value read
  // before it would then be out of date.
  if (result.finish_state == StreamEncoderState::VERIFY_MISMATCH_IN_AUDIO_DATA)
    result.mismatch = encoder.get_verify_mismatch();
  return result;
}

// What the StreamDecoder makes of a stream.
struct FrameSummary {
  std::uint32_t blocksize = 0;
  ChannelAssignment assignment = ChannelAssignment::INDEPENDENT;
  std::vector<SubframeType> types;
  // One entry per FIXED or LPC subframe, so it can be shorter than types and does not line up with
  // channel numbers.
  std::vector<std::uint32_t> partition_orders;  // of the FIXED and LPC subframes
  std::uint64_t first_sample = 0;
  unsigned escapes = 0;  // escape partitions of the FIXED and LPC subframes
};

struct Decoding {
  bool ok = false;
  StreamDecoderState state = StreamDecoderState::UNINITIALIZED;
  std::optional<StreamInfo> info;
  std::vector<StreamMetadata> blocks;  // every metadata block after STREAMINFO
  std::vector<StreamDecoderErrorStatus> errors;
  std::vector<FrameSummary> frames;
  Channels samples;
};

// The callback reduces each frame to a summary while decoding runs; the stream-wide results are
// moved over afterwards.
inline Decoding decode(const Bytes& stream, unsigned channels) {
  Decoding result;
  DecodedStream decoded = decode_from_memory(stream, [&](const Frame& frame) {
    FrameSummary summary{frame.header.blocksize, frame.header.channel_assignment, {}, {}, frame.header.number, 0};
    for (unsigned c = 0; c < frame.header.channels; ++c) {
      const Subframe& subframe = frame.subframes[c];
      summary.types.push_back(subframe.type);
      // Only FIXED and LPC subframes hold a partitioned residual; the other types give null and
      // are skipped below.
      const EntropyCodingMethod* method = subframe.type == SubframeType::FIXED ? &subframe.fixed.entropy_coding_method
                                          : subframe.type == SubframeType::LPC ? &subframe.lpc.entropy_coding_method
                                                                               : nullptr;
      if (method == nullptr) continue;
      summary.partition_orders.push_back(method->partition_order);
      // Order n means 2^n partitions, so order 3 looks at parameters 0 to 7. Each comparison adds
      // 1 or 0.
      for (std::size_t p = 0; p < (std::size_t{1} << method->partition_order); ++p)
        summary.escapes += method->contents->parameters[p] == kRiceEscapeParameter;
    }
    result.frames.push_back(summary);
  });
  result.ok = decoded.completed;
  result.state = decoded.state;
  result.info = decoded.stream_info;
  result.blocks = std::move(decoded.blocks);
  result.errors = std::move(decoded.errors);
  result.samples = std::move(decoded.samples);
  // Pads with empty channels when the decoder delivered fewer, as for a stream without audio, so
  // that the result can be compared with a signal of the expected channel count.
  result.samples.resize(channels);
  return result;
}

// The rate is fixed at 44100, the default of EncoderConfig.
inline Channels make_signal(test::SignalKind kind, unsigned channels, unsigned bits, std::size_t samples,
                            std::uint64_t seed = 1) {
  return test::make_signal(kind, test::SignalFormat{44100, bits, channels}, samples, seed);
}

// Hashes the samples directly, without an encoder, at the byte width md5_bytes_per_sample gives
// for the bit depth. Channels must be equally long; an empty signal hashes no samples.
inline Md5Digest md5_of(const Channels& signal, unsigned bits) {
  Md5Context context;
  md5_init(context);
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : signal) pointers.push_back(channel.data());
  EXPECT_TRUE(md5_accumulate(context, pointers, signal.empty() ? 0 : signal[0].size(), md5_bytes_per_sample(bits)));
  return md5_final(context);
}

}  // namespace velk::stream_encoder_test
