// The stream encoder with more than one thread: the frames are coded (and verified) by the
// workers of a FramePipeline and written here, on the caller's thread, in stream order, with
// the same bytes, callbacks and failures as when they are coded here.
#include "velk/stream_encoder.h"
#include "format/allocation.h"

#include <algorithm>
#include <array>

#include "encoder/stream_encoder_run.h"

namespace velk {

namespace {

using Result = EncoderVerifier::Result;

}  // namespace

// Without workers (no memory or no threads to be had) the frames are coded here as with one
// thread.
void StreamEncoder::start_pipeline() {
  StreamEncoderRun& run = *run_;
  FramePipeline::Setup setup;
  setup.coding = run.coder.settings();
  setup.splitter = run.splitter;
  setup.verify = settings_.verify;
  setup.stream_info = run.verify_stream_info;
  // The MD5 thread is one of the threads; the caller's own thread reads and writes.
  setup.workers = std::max(1u, run_threads_ - 1);
  setup.lent_blocks = Md5Thread::kBlocksPerBatch;
  if (!allocating([&] { run.pipeline = std::make_unique<FramePipeline>(); }) || !run.pipeline->start(setup)) {
    run.pipeline.reset();
    return;
  }
  // Without a thread of its own the signature is computed here.
  (void)run.md5_thread.start(md5_bytes_per_sample(settings_.bits_per_sample), settings_.blocksize,
                             run.pipeline->job_slots());
}

FrameJob& StreamEncoder::fresh_job() {
  StreamEncoderRun& run = *run_;
  FramePipeline& pipeline = *run.pipeline;
  FrameJob& job = pipeline.filling();
  // The job that had this place last was lent to the MD5 thread.
  const std::uint64_t slots = pipeline.job_slots();
  if (job.samples == 0 && run.md5_thread.running() && pipeline.submitted() >= slots)
    run.md5_thread.wait_hashed(pipeline.submitted() - slots + 1);
  return job;
}

bool StreamEncoder::submit_job() {
  StreamEncoderRun& run = *run_;
  FramePipeline& pipeline = *run.pipeline;
  FrameJob& job = pipeline.filling();
  const std::uint32_t blocksize = settings_.blocksize;
  job.first_frame = run.frames_queued;
  job.first_sample = run.samples_queued;
  std::array<const std::int32_t*, kMaxChannels> channels{};
  for (unsigned c = 0; c < settings_.channels; ++c) channels[c] = job.input[c].data();
  const std::span<const std::int32_t* const> samples = std::span(channels).first(settings_.channels);
  if (run.md5_thread.running()) {
    run.md5_thread.lend(samples, job.samples);
  } else if (!md5_accumulate(run.md5, samples, job.samples, md5_bytes_per_sample(settings_.bits_per_sample))) {
    return fail(StreamEncoderState::MEMORY_ALLOCATION_ERROR);
  }
  run.frames_queued += job.samples / blocksize + (job.samples % blocksize != 0 ? 1 : 0);
  run.samples_queued += job.samples;
  pipeline.submit();
  return true;
}

bool StreamEncoder::write_done_jobs(bool wait) {
  FramePipeline& pipeline = *run_->pipeline;
  while (FrameJob* job = pipeline.oldest_done(wait)) {
    wait = false;
    const bool written = write_job(*job);
    job->samples = 0;  // its place is filled anew
    pipeline.release_oldest();
    if (!written) return false;
  }
  return true;
}

// The job's frames as emit_frame writes them, then the failure that stopped its coding, if any.
bool StreamEncoder::write_job(const FrameJob& job) {
  StreamEncoderRun& run = *run_;
  const std::uint32_t blocksize = settings_.blocksize;
  const bool ends_short = job.samples % blocksize != 0;  // the stream's last, partial block
  for (std::size_t i = 0; i < job.frame_count; ++i) {
    const CodedFrame& frame = job.frames[i];
    if (!write_piece(frame.bytes, frame.blocksize)) return false;
    ++run.current_frame;
    run.first_sample += frame.blocksize;
    stream_info_.total_samples += frame.blocksize;
    const bool last_block_frame =
        ends_short && job.coding == FrameCodingStatus::OK && job.verified == Result::OK && i + 1 == job.frame_count;
    if (run.splitter.depth() > 0) run.count_frame(frame.blocksize, last_block_frame);
  }
  if (job.coding != FrameCodingStatus::OK) return fail(state_for(job.coding));
  if (job.verified != Result::OK) {
    if (job.verified == Result::MISMATCH) {
      mismatch_ = job.mismatch;
      mismatch_.frame_number = run.current_frame;
    }
    if (job.verified == Result::DECODER_ERROR) run.worker_verify_state = job.verify_state;
    return fail(state_for(job.verified));
  }
  return true;
}

// The full blocks of the job being filled go to the workers as a short job; the samples of the
// block still being filled move on to the next job.
bool StreamEncoder::write_pending_frames() {
  if (state_ != StreamEncoderState::OK) return false;
  StreamEncoderRun& run = *run_;
  if (!run.pipeline) return true;
  FramePipeline& pipeline = *run.pipeline;
  FrameJob& job = pipeline.filling();
  const std::uint32_t blocksize = settings_.blocksize;
  const std::uint32_t held = job.samples;
  const std::uint32_t whole = held / blocksize * blocksize;
  if (whole > 0) {
    job.samples = whole;
    if (!submit_job()) return false;
  }
  while (pipeline.has_pending())
    if (!write_done_jobs(true)) return false;
  if (whole > 0 && held > whole) {
    const FrameJob& before = pipeline.last_released();
    FrameJob& next = fresh_job();
    for (unsigned c = 0; c < settings_.channels; ++c)
      std::copy_n(before.input[c].data() + whole, held - whole, next.input[c].data());
    next.samples = held - whole;
  }
  return true;
}

// At finish: the job being filled, with the stream's last block, and every job still out.
bool StreamEncoder::write_all_jobs() {
  FramePipeline& pipeline = *run_->pipeline;
  if (pipeline.filling().samples > 0 && !submit_job()) return false;
  while (pipeline.has_pending())
    if (!write_done_jobs(true)) return false;
  return true;
}

}  // namespace velk
