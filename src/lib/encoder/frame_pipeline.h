// Frames coded on worker threads and handed back in stream order. The stream encoder fills a
// job with the samples of a run of blocks and submits it; a worker codes its frames (and, in
// verify mode, decodes and compares them) with a FrameCoder of its own; the stream encoder takes
// the oldest job back once it is done and writes its frames.
//
// Once the block size is fixed, frames are independent except for the stereo choice of the
// adaptive mode, which keeps the assignment family of the last frame that compared them. A job
// that starts where a comparison is due (or any job, when the stereo choice is not adaptive)
// starts from a fresh history; any other job "continues": its worker waits for the job before it
// and starts from the history that job left. The frames are therefore the bytes one thread
// makes, whatever the number of workers.
//
// Memory is bounded: a ring of kJobsPerWorker jobs per worker, one being filled, and those a
// batch of the MD5 thread holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "encoder/block_splitter.h"
#include "encoder/frame_coder.h"
#include "encoder/stereo.h"
#include "encoder/stream_encoder_verify.h"
#include "format/bitbuffer.h"
#include "velk/stream_decoder.h"
#include "velk/stream_encoder.h"

namespace velk {

struct FrameJob {
  // Filled by the stream encoder.
  std::vector<std::vector<std::int32_t>> input;  // per channel, room for capacity samples
  std::uint32_t samples = 0;                     // held per channel
  std::uint32_t first_frame = 0;                 // the number of its first frame (fixed block size)
  std::uint64_t first_sample = 0;
  bool continues = false;  // codes from the stereo history the job before it leaves

  // Left by the worker: the frames coded and verified, in stream order, then what stopped the
  // coding (OK when nothing did).
  std::vector<CodedFrame> frames;
  std::size_t frame_count = 0;
  FrameCodingStatus coding = FrameCodingStatus::OK;
  EncoderVerifier::Result verified = EncoderVerifier::Result::OK;
  VerifyMismatch mismatch;  // with MISMATCH; its frame number is the writer's to fill
  StreamDecoderState verify_state = StreamDecoderState::UNINITIALIZED;  // with DECODER_ERROR
};

class FramePipeline {
 public:
  static constexpr unsigned kJobsPerWorker = 1;  // a second one per worker gained no speed, only memory
  // Blocks a job holds at least this many samples per channel: enough to make the hand-over
  // cheap beside the coding, few enough to spread a short file over the workers.
  static constexpr std::uint32_t kJobSamples = 16384;

  struct Setup {
    FrameCoderSettings coding;  // as the stream encoder's own coder has them
    BlockSplitter splitter;
    bool verify = false;
    // The STREAMINFO block as the stream encoder's verify decoder was shown it (copied).
    std::span<const std::uint8_t> stream_info;
    unsigned workers = 1;
    // Blocks whose jobs stay unchanged after they are written, for a reader that takes them
    // in batches (the MD5 thread): the ring has room for them beside the workers' jobs.
    std::uint32_t lent_blocks = 0;
  };

  FramePipeline() = default;
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;
  ~FramePipeline() { stop(); }

  // Allocates the jobs and the workers' coders and starts the workers. False when memory or
  // threads cannot be had; nothing runs then and the caller codes the frames itself.
  [[nodiscard]] bool start(const Setup& setup);
  // Ends the workers, dropping the jobs not taken back.
  void stop();

  // Blocks in a job whose blocks start at frame 0; with a fixed block size every job ends on a
  // multiple of it (the first after a short job sooner), so that comparisons of the adaptive
  // stereo choice fall at the start of jobs.
  std::uint32_t blocks_per_job() const { return blocks_per_job_; }
  // True when every job continues the one before (the stereo history runs through variable
  // block sizes): the frames are coded one job after another.
  bool serial() const { return serial_; }
  // True when the adaptive stereo choice compares at frame `frame`.
  bool compares_at(std::uint32_t frame) const { return !adaptive_ || frame % period_ == 0; }

  // The caller's side, all on one thread.
  std::size_t job_slots() const { return jobs_.size(); }
  std::uint64_t submitted() const { return submitted_; }
  bool has_room() const { return submitted_ - released_ < jobs_.size(); }
  FrameJob& filling() { return *jobs_[submitted_ % jobs_.size()]; }
  void submit();
  bool has_pending() const { return released_ < submitted_; }
  // The oldest job submitted and not released, once it is done: waits for it with `wait`, else
  // null when it is not done yet (or none is pending).
  FrameJob* oldest_done(bool wait);
  void release_oldest() { ++released_; }
  // The job just released, whose samples stay as they were until the next submit.
  const FrameJob& last_released() const { return *jobs_[(released_ - 1) % jobs_.size()]; }

 private:
  struct Worker {
    FrameCoder coder;
    BitBuffer bb;
    BlockSplitter splitter;
    EncoderVerifier verifier;
    StereoHistory initial;
    std::vector<CodedFrame> block_frames;
    std::thread thread;
  };

  void run(Worker& worker);
  void code(Worker& worker, FrameJob& job);
  // The block of `n` samples at `offset` into the job's frames; false when the job stopped.
  bool code_block(Worker& worker, FrameJob& job, std::uint32_t offset, std::uint32_t n, std::uint32_t frame_number);
  [[nodiscard]] bool keep_frame(FrameJob& job, CodedFrame& frame);

  Setup setup_;
  std::vector<std::uint8_t> stream_info_;  // the is-last flag set: the frames follow
  std::uint32_t blocks_per_job_ = 1;
  bool serial_ = false;
  bool adaptive_ = false;
  unsigned period_ = 1;
  std::vector<std::unique_ptr<Worker>> workers_;
  // The analysis windows for the block size and its splits, made once for every worker.
  WindowBank shared_windows_;
  std::vector<std::unique_ptr<FrameJob>> jobs_;  // a ring in submission order
  std::vector<StereoHistory> end_history_;       // per ring place: what its last job left
  std::vector<std::uint64_t> done_index_;        // per ring place: one more than its last done job

  // Job numbers: submitted by the caller, taken by the workers, released by the caller.
  std::uint64_t submitted_ = 0;
  std::uint64_t released_ = 0;
  std::mutex mutex_;
  std::condition_variable work_;  // a job was submitted, or stop
  std::condition_variable done_;  // a job is done
  std::uint64_t published_ = 0;   // submitted, as the workers see it
  std::uint64_t taken_ = 0;
  bool stopping_ = false;
};

}  // namespace velk
