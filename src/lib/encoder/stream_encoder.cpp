// The stream encoder from init's allocations on: the stream header, the intake of samples into
// blocks, the coding of each frame, the write path every piece takes, and finish.
#include "velk/stream_encoder.h"
#include "velk/threads.h"
#include "format/allocation.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "encoder/extra_effort.h"
#include "encoder/serialise_metadata.h"
#include "encoder/stream_encoder_run.h"

namespace velk {

namespace {

using Result = EncoderVerifier::Result;

// The smallest frame seen so far starts above any frame a STREAMINFO can describe.
constexpr std::uint32_t kNoFrameYet = (1u << kStreamInfoMinFrameSizeBits) - 1;

// Where the 36-bit sample total sits in a written STREAMINFO block (4 header bytes, then
// block sizes, frame sizes, rate, channels and width): the low four bits of this byte and the
// four bytes after it.
constexpr std::size_t kStreamInfoTotalSamplesByte = 4 + 13;

constexpr std::uint32_t marker_field() {
  return std::uint32_t{kStreamMarker[0]} << 24 | std::uint32_t{kStreamMarker[1]} << 16 |
         std::uint32_t{kStreamMarker[2]} << 8 | kStreamMarker[3];
}

// True if every sample fits `bits_per_sample` bits: a wider one would be written as a stream
// that does not decode to it.
bool samples_fit(std::span<const std::int32_t> samples, unsigned bits_per_sample) {
  // x ^ (x >> 31) is x for x >= 0 and -x - 1 below: under 2^(bits - 1) exactly when x fits.
  // One OR over them all vectorises on any x86-64, where a running minimum and maximum do not.
  std::uint32_t reach = 0;
  for (const std::int32_t sample : samples) reach |= static_cast<std::uint32_t>(sample ^ (sample >> 31));
  return reach < (std::uint32_t{1} << (bits_per_sample - 1));
}

}  // namespace

StreamEncoder::~StreamEncoder() {
  being_deleted_ = true;
  (void)finish();  // codes nothing more when being deleted, so nothing can fail
}

StreamEncoderState StreamEncoder::start() {
  using S = StreamEncoderState;
  const EncoderSettings& s = settings_;
  if (!allocating([&] { run_ = std::make_unique<StreamEncoderRun>(); })) {
    return state_ = S::MEMORY_ALLOCATION_ERROR;
  }
  StreamEncoderRun& run = *run_;

  FrameCoderSettings coding;
  coding.channels = s.channels;
  coding.bits_per_sample = s.bits_per_sample;
  coding.sample_rate = s.sample_rate;
  coding.blocksize = s.blocksize;
  coding.mid_side = s.mid_side;
  coding.adaptive_mid_side = s.adaptive_mid_side;
  coding.streamable_subset = s.streamable_subset;
  coding.min_partition_order = s.min_partition_order;
  coding.max_partition_order = s.max_partition_order;
  coding.search.max_lpc_order = s.max_lpc_order;
  coding.search.qlp_coeff_precision = s.qlp_coeff_precision;
  coding.search.qlp_coeff_precision_search = s.qlp_coeff_precision_search;
  coding.search.exhaustive_model_search = s.exhaustive_model_search;
  coding.search.disable_constant_subframes = s.disable_constant_subframes;
  coding.search.disable_fixed_subframes = s.disable_fixed_subframes;
  coding.search.disable_verbatim_subframes = s.disable_verbatim_subframes;
  const ExtraEffort effort = extra_effort(s.extra_effort);
  add_extra_effort(effort, coding);
  run.splitter = BlockSplitter(BlockSplitter::usable_depth(s.blocksize, effort.split_depth, s.streamable_subset),
                               effort.split_search);
  coding.keep_block = run.splitter.depth() > 0;
  if (!run.coder.init(coding) || !run.frame_buffer.init()) return state_ = S::MEMORY_ALLOCATION_ERROR;

  if (s.verify) {
    const Result started = run.verifier.start(s.channels, s.blocksize);
    if (started != Result::OK) return state_ = state_for(started);
  }

  mismatch_ = {};
  run.phase = StreamEncoderRun::Phase::MARKER;
  if (!write_stream_header()) return state_;
  run.phase = StreamEncoderRun::Phase::AUDIO;
  // The setter refused what the rule does not resolve.
  run_threads_ = resolve_threads(threads_).value_or(1);
  if (run_threads_ > 1) start_pipeline();
  return state_;
}

bool StreamEncoder::write_stream_header() {
  StreamEncoderRun& run = *run_;
  BitBuffer& bb = run.frame_buffer;
  if (!bb.clear() || !bb.write_bits(marker_field(), 32)) return fail(StreamEncoderState::FRAMING_ERROR);
  if (!emit(bb.written_bytes(), 0)) return false;
  run.phase = StreamEncoderRun::Phase::METADATA;

  stream_info_ = StreamInfo{};
  stream_info_.min_blocksize = stream_info_.max_blocksize = settings_.blocksize;
  // A reader tells a variable-blocksize stream by its differing block sizes, so they announce
  // the range until the frames have shown theirs.
  if (run.splitter.depth() > 0)
    stream_info_.min_blocksize = BlockSplitter::smallest_part(settings_.blocksize, run.splitter.depth());
  stream_info_.sample_rate = settings_.sample_rate;
  stream_info_.channels = settings_.channels;
  stream_info_.bits_per_sample = settings_.bits_per_sample;
  stream_info_.total_samples = settings_.total_samples_estimate;
  md5_init(run.md5);
  const StreamMetadata info_block{MetadataType::STREAMINFO, false, kStreamInfoLength, stream_info_};
  if (!bb.clear()) return fail(StreamEncoderState::MEMORY_ALLOCATION_ERROR);
  if (!write_metadata_block(info_block, bb)) return fail(StreamEncoderState::FRAMING_ERROR);
  // The verify decoder is shown no sample total: the estimate may be short of what comes, and
  // a decoder stops at the total it is given.
  std::array<std::uint8_t, 4 + kStreamInfoLength> unbounded{};
  const auto written = bb.written_bytes();
  std::copy_n(written.begin(), std::min(written.size(), unbounded.size()), unbounded.begin());
  unbounded[kStreamInfoTotalSamplesByte] &= 0xF0;
  std::fill_n(unbounded.begin() + kStreamInfoTotalSamplesByte + 1, 4, 0);
  run.verify_stream_info = unbounded;
  if (!emit_verified(written, unbounded, 0)) return false;

  stream_info_.min_framesize = kNoFrameYet;
  stream_info_.total_samples = 0;

  const bool has_comment = std::any_of(metadata_.begin(), metadata_.end(), [](const StreamMetadata* block) {
    return block->type == MetadataType::VORBIS_COMMENT;
  });
  if (!has_comment) {
    // An empty comment block; the writer puts this library's vendor string in.
    const StreamMetadata comment{MetadataType::VORBIS_COMMENT, metadata_.empty(), 8, VorbisComment{}};
    if (!write_block(comment)) return false;
  }
  for (std::size_t i = 0; i < metadata_.size(); ++i) {
    metadata_[i]->is_last = i + 1 == metadata_.size();
    if (!write_block(*metadata_[i])) return false;
  }
  return true;
}

bool StreamEncoder::write_block(const StreamMetadata& block) {
  BitBuffer& bb = run_->frame_buffer;
  if (!bb.clear()) return fail(StreamEncoderState::MEMORY_ALLOCATION_ERROR);
  if (!write_metadata_block(block, bb)) return fail(StreamEncoderState::FRAMING_ERROR);
  return emit(bb.written_bytes(), 0);
}

bool StreamEncoder::emit(std::span<const std::uint8_t> bytes, std::uint32_t samples) {
  return emit_verified(bytes, bytes, samples);
}

bool StreamEncoder::emit_verified(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> verify_bytes,
                                  std::uint32_t samples) {
  StreamEncoderRun& run = *run_;
  if (settings_.verify) {
    Result result = Result::OK;
    switch (run.phase) {
      case StreamEncoderRun::Phase::MARKER:
        run.verifier.expect_marker();
        break;
      case StreamEncoderRun::Phase::METADATA:
        result = run.verifier.check_metadata(verify_bytes);
        break;
      case StreamEncoderRun::Phase::AUDIO:
        result = run.verifier.check_frame(verify_bytes, samples, run.current_frame, run.first_sample);
        break;
    }
    if (result == Result::MISMATCH) mismatch_ = run.verifier.mismatch();
    if (result != Result::OK) return fail(state_for(result));
  }
  return write_piece(bytes, samples);
}

bool StreamEncoder::write_piece(std::span<const std::uint8_t> bytes, std::uint32_t samples) {
  if (write_callback_(bytes, samples, run_->current_frame) != StreamEncoderWriteStatus::OK)
    return fail(StreamEncoderState::FATAL_ERROR_WHILE_WRITING);
  if (samples > 0) {
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    stream_info_.min_framesize = std::min(stream_info_.min_framesize, size);
    stream_info_.max_framesize = std::max(stream_info_.max_framesize, size);
  }
  return true;
}

bool StreamEncoder::encode_frame(bool is_last_frame) {
  StreamEncoderRun& run = *run_;
  const std::uint32_t blocksize = run.current_sample;
  const unsigned channels = settings_.channels;

  // The signature covers the samples as given, before the coding shifts out wasted bits.
  std::array<const std::int32_t*, kMaxChannels> block{};
  for (unsigned c = 0; c < channels; ++c) block[c] = run.coder.channel_signal(c).data();
  if (!md5_accumulate(run.md5, std::span(block).first(channels), blocksize,
                      md5_bytes_per_sample(settings_.bits_per_sample)))
    return fail(StreamEncoderState::MEMORY_ALLOCATION_ERROR);

  if (run.splitter.depth() > 0) return encode_parts(is_last_frame);
  BitBuffer& bb = run.frame_buffer;
  const FrameCodingStatus coded = run.coder.encode_subframes(bb, run.current_frame, blocksize, is_last_frame);
  if (coded != FrameCodingStatus::OK) return fail(state_for(coded));
  if (!bb.pad_to_byte_boundary() || !bb.write_bits(bb.write_crc16(), kFrameFooterCrcBits))
    return fail(StreamEncoderState::MEMORY_ALLOCATION_ERROR);
  if (!emit_frame(bb.written_bytes(), blocksize)) return false;
  run.current_sample = 0;
  return true;
}

// Variable block sizes: the block as the frames the splitter chose, or the last, partial block
// as one frame.
bool StreamEncoder::encode_parts(bool is_last_frame) {
  StreamEncoderRun& run = *run_;
  const std::uint32_t blocksize = run.current_sample;
  FrameCodingStatus coded = FrameCodingStatus::OK;
  if (is_last_frame) {
    run.frames.resize(1);
    coded = code_frame(run.coder, run.frame_buffer, run.first_sample, 0, blocksize, true, run.frames[0]);
  } else {
    coded = run.splitter.code_block(run.coder, run.frame_buffer, run.first_sample, blocksize, run.frames);
  }
  if (coded != FrameCodingStatus::OK) return fail(state_for(coded));
  for (const CodedFrame& frame : run.frames) {
    if (!emit_frame(frame.bytes, frame.blocksize)) return false;
    run.count_frame(frame.blocksize, is_last_frame);
  }
  run.current_sample = 0;
  return true;
}

bool StreamEncoder::emit_frame(std::span<const std::uint8_t> bytes, std::uint32_t blocksize) {
  StreamEncoderRun& run = *run_;
  if (!emit(bytes, blocksize)) return false;
  ++run.current_frame;
  run.first_sample += blocksize;
  stream_info_.total_samples += blocksize;
  return true;
}

// Cuts the input into blocks: `take(from, at, count)` stores input samples from..from+count
// at block positions at onwards (and in the verify FIFO); each full block is coded at once.
template <typename TakeSamples>
bool StreamEncoder::encode_samples(std::uint32_t samples, TakeSamples take) {
  StreamEncoderRun& run = *run_;
  const std::uint32_t blocksize = settings_.blocksize;
  std::uint32_t taken = 0;
  while (taken < samples) {
    const std::uint32_t count = std::min(blocksize - run.current_sample, samples - taken);
    if (!take(taken, run.current_sample, count)) return false;
    taken += count;
    run.current_sample += count;
    if (run.current_sample == blocksize && !encode_frame(false)) return false;
  }
  return true;
}

// With workers: the samples go into jobs; each full job is handed over, and whatever jobs are
// done are written. A full ring waits for its oldest job.
template <typename TakeSamples>
bool StreamEncoder::queue_samples(std::uint32_t samples, TakeSamples take) {
  StreamEncoderRun& run = *run_;
  FramePipeline& pipeline = *run.pipeline;
  const std::uint32_t blocksize = settings_.blocksize;
  std::uint32_t taken = 0;
  while (taken < samples) {
    if (!pipeline.has_room()) {
      if (!write_done_jobs(true)) return false;
      continue;
    }
    FrameJob& job = fresh_job();
    // A job with a fixed block size ends where the frame numbers reach a multiple of the job's
    // blocks, also after a short one.
    const std::uint32_t blocks = pipeline.blocks_per_job();
    const std::uint32_t room_blocks =
        run.splitter.depth() > 0 ? blocks : blocks - static_cast<std::uint32_t>(run.frames_queued % blocks);
    const std::uint32_t capacity = room_blocks * blocksize;
    const std::uint32_t count = std::min(capacity - job.samples, samples - taken);
    take(job, taken, count);
    job.samples += count;
    taken += count;
    if (job.samples == capacity && !submit_job()) return false;
  }
  return write_done_jobs(false);
}

bool StreamEncoder::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  const unsigned count = settings_.channels;
  if (state_ != StreamEncoderState::OK || channels.size() < count ||
      std::any_of(channels.begin(), channels.begin() + count, [](const std::int32_t* c) { return c == nullptr; }))
    return false;
  for (unsigned c = 0; c < count; ++c)
    if (!samples_fit({channels[c], samples}, settings_.bits_per_sample))
      return fail(StreamEncoderState::SAMPLE_OUT_OF_RANGE);
  StreamEncoderRun& run = *run_;
  if (run.pipeline) {
    return queue_samples(samples, [&](FrameJob& job, std::uint32_t from, std::uint32_t n) {
      for (unsigned c = 0; c < count; ++c) std::copy_n(channels[c] + from, n, job.input[c].data() + job.samples);
    });
  }
  return encode_samples(samples, [&](std::uint32_t from, std::uint32_t at, std::uint32_t n) {
    if (settings_.verify && !run.verifier.append(channels, from, n))
      return fail(StreamEncoderState::VERIFY_DECODER_ERROR);
    return run.coder.put_channels(channels, from, at, n) || fail(StreamEncoderState::FATAL_ERROR_WHILE_ENCODING);
  });
}

bool StreamEncoder::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  const unsigned channels = settings_.channels;
  if (state_ != StreamEncoderState::OK || interleaved.size() / channels < samples) return false;
  if (!samples_fit(interleaved.first(std::size_t{samples} * channels), settings_.bits_per_sample))
    return fail(StreamEncoderState::SAMPLE_OUT_OF_RANGE);
  StreamEncoderRun& run = *run_;
  if (run.pipeline) {
    return queue_samples(samples, [&](FrameJob& job, std::uint32_t from, std::uint32_t n) {
      const std::int32_t* part = interleaved.data() + std::size_t{from} * channels;
      for (unsigned c = 0; c < channels; ++c) {
        std::int32_t* to = job.input[c].data() + job.samples;
        for (std::uint32_t i = 0; i < n; ++i) to[i] = part[std::size_t{i} * channels + c];
      }
    });
  }
  return encode_samples(samples, [&](std::uint32_t from, std::uint32_t at, std::uint32_t n) {
    const auto part = interleaved.subspan(std::size_t{from} * channels, std::size_t{n} * channels);
    if (settings_.verify && !run.verifier.append_interleaved(part, n))
      return fail(StreamEncoderState::VERIFY_DECODER_ERROR);
    return run.coder.put_interleaved(part, at, n) || fail(StreamEncoderState::FATAL_ERROR_WHILE_ENCODING);
  });
}

bool StreamEncoder::finish() {
  if (state_ == StreamEncoderState::UNINITIALIZED) return true;
  const bool working = state_ == StreamEncoderState::OK && !being_deleted_;
  if (working && run_->pipeline) (void)write_all_jobs();              // a failure shows in the state
  if (working && run_->current_sample > 0) (void)encode_frame(true);  // a failure shows in the state
  if (run_) {
    if (!run_->md5_thread.running()) {
      stream_info_.md5sum = md5_final(run_->md5);
    } else if (!working || state_ != StreamEncoderState::OK) {
      run_->md5_thread.stop();
    } else if (const std::optional<Md5Digest> digest = run_->md5_thread.finish()) {
      stream_info_.md5sum = *digest;
    } else {
      state_ = StreamEncoderState::MEMORY_ALLOCATION_ERROR;
    }
    // After the MD5 thread, which reads the jobs' samples.
    if (run_->pipeline) run_->pipeline->stop();
    // The frames' own block sizes, once they differ; until then the announced range stands, so
    // that the stream still reads as the variable-blocksize stream it is. Either bounds every
    // frame, the last one's size included.
    if (run_->smallest_frame < run_->largest_frame) {
      stream_info_.min_blocksize = run_->smallest_frame;
      stream_info_.max_blocksize = run_->largest_frame;
    }
  }
  if (working && state_ == StreamEncoderState::OK)
    metadata_callback_(StreamMetadata{MetadataType::STREAMINFO, false, kStreamInfoLength, stream_info_});

  const bool succeeded = state_ == StreamEncoderState::OK;
  finish_state_ = state_;
  finish_state_string_ = get_state_string();
  run_.reset();
  restore_default_settings();
  state_ = StreamEncoderState::UNINITIALIZED;
  return succeeded;
}

}  // namespace velk
