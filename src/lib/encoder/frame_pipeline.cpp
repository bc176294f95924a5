/*
 * Hands sample jobs from one calling thread to coding threads and takes them back in submission
 * order. Job number i lives at ring place i % jobs_.size(), and counters that only grow tell which
 * jobs are submitted, taken and released. The caller fills a place, submit publishes it, run picks
 * it up and codes it with the mutex released, and oldest_done waits for its done mark. While the
 * workers run, mutex_ guards published_, taken_, stopping_, done_index_ and end_history_;
 * submitted_ and released_ belong to the caller. A successful start must come before the first
 * submit.
 */
#include "encoder/frame_pipeline.h"
#include "format/allocation.h"

#include <algorithm>
#include <array>
#include <new>

#include "encoder/background_thread.h"

namespace velk {

namespace {

using Result = EncoderVerifier::Result;

// The is-last flag in the first byte of a metadata block's header.
constexpr std::uint8_t kLastBlockFlag = 0x80;

}  // namespace

bool FramePipeline::start(const Setup& setup) {
  // Earlier workers must be joined before the members they read are rewritten.
  stop();
  setup_ = setup;
  setup_.stream_info = {};  // copied below; the caller's bytes are not kept
  const FrameCoderSettings& coding = setup.coding;
  const std::uint32_t blocksize = coding.blocksize;
  const bool stereo_choice = coding.mid_side && coding.channels == 2;
  adaptive_ = stereo_choice && coding.adaptive_mid_side && !coding.stereo_every_frame;
  period_ = adaptive_mid_side_period(coding.sample_rate, blocksize);
  // Through variable block sizes the adaptive history depends on how earlier blocks split.
  serial_ = adaptive_ && setup.splitter.depth() > 0;
  // A block size of 4096 gives 4 blocks per job; one above 16384 divides to 0 and is raised to 1.
  blocks_per_job_ = std::max<std::uint32_t>(1, kJobSamples / blocksize);
  // Rounded up to whole comparison periods, so 4 blocks with a period of 5 become 5. A run of full
  // jobs from frame 0 then starts each job on a comparison, and no worker waits for another.
  if (adaptive_ && !serial_) blocks_per_job_ = (blocks_per_job_ + period_ - 1) / period_ * period_;
  // In serial mode each job waits for the one before, so further workers would only idle.
  const unsigned workers = serial_ ? 1 : std::max(1u, setup.workers);
  // Rounded up: 10 lent blocks at 4 per job need 3 places. With 4 workers the ring then has 4 + 1
  // + 3 = 8.
  const std::size_t lent_jobs = (setup.lent_blocks + blocks_per_job_ - 1) / blocks_per_job_;
  const std::size_t job_count = std::size_t{workers} * kJobsPerWorker + 1 + lent_jobs;
  const std::size_t capacity = std::size_t{blocks_per_job_} * blocksize;

  if (!allocating([&] {
        stream_info_.assign(setup.stream_info.begin(), setup.stream_info.end());
        jobs_.clear();
        for (std::size_t i = 0; i < job_count; ++i) {
          jobs_.push_back(std::make_unique<FrameJob>());
          jobs_.back()->input.assign(coding.channels, std::vector<std::int32_t>(capacity));
        }
        end_history_.assign(job_count, StereoHistory{});
        // A finished job i stores i + 1, which leaves 0 to mean that no job has finished at this
        // place.
        done_index_.assign(job_count, 0);
        workers_.clear();
        for (unsigned i = 0; i < workers; ++i) workers_.push_back(std::make_unique<Worker>());
      })) {
    jobs_.clear();
    workers_.clear();
    return false;
  }
  if (!stream_info_.empty()) stream_info_[0] |= kLastBlockFlag;

  // Before any worker runs, and never again while they do: they read it unlocked.
  shared_windows_ = WindowBank{};
  const std::span<const AnalysisWindow> windows = coding.search.analysis_windows();
  if (!windows.empty()) {
    std::uint32_t n = blocksize;
    // With 4096 samples and enough depth this prepares 4096, 2048, 1024 and 512. An odd length
    // ends the loop because it has no equal halves.
    for (unsigned level = 0; level <= setup.splitter.depth() && level < 4; ++level, n /= 2) {
      if (n == 0 || !shared_windows_.prepare(windows, n)) break;  // a length it lacks, a worker makes itself
      if (n % 2 != 0) break;
    }
  }
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (!worker->coder.init(coding) || !worker->bb.init()) {
      workers_.clear();
      return false;
    }
    worker->coder.share_windows(&shared_windows_);
    worker->splitter = setup.splitter;
    worker->initial = worker->coder.stereo_history();
    if (setup.verify) {
      // Each decoder sees the stream's STREAMINFO, then only the frames of its jobs: with the
      // STREAMINFO, a frame decodes the same whatever came before it.
      if (worker->verifier.start(coding.channels, blocksize) != Result::OK) {
        workers_.clear();
        return false;
      }
      worker->verifier.expect_marker();
      if (worker->verifier.check_metadata(stream_info_) != Result::OK) {
        workers_.clear();
        return false;
      }
    }
  }
  submitted_ = released_ = published_ = taken_ = 0;
  // The stop() above left this set, and a thread started before it is cleared would return at
  // once.
  stopping_ = false;
  for (const std::unique_ptr<Worker>& worker : workers_) {
    Worker& w = *worker;
    if (!start_background_thread(w.thread, [this, &w] { run(w); })) {
      stop();
      return false;
    }
  }
  return true;
}

void FramePipeline::stop() {
  {
    // Setting the flag under the mutex keeps a worker from missing the wake-up between testing its
    // condition and going to sleep.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  // A worker may also be waiting here for the job before its own. One that is already coding
  // finishes its job first, since code() does not look at stopping_.
  done_.notify_all();
  for (const std::unique_ptr<Worker>& worker : workers_)
    if (worker->thread.joinable()) worker->thread.join();
  workers_.clear();
  jobs_.clear();
}

void FramePipeline::submit() {
  // The caller must have seen has_room(); otherwise this place still belongs to a job not yet
  // released.
  FrameJob& job = filling();
  // With a period of 5, a job starting at frame 10 starts fresh and one starting at frame 12
  // continues. This is written before publication, so the worker that takes the job sees it.
  job.continues = serial_ || (adaptive_ && !compares_at(job.first_frame));
  ++submitted_;
  {
    const std::lock_guard lock(mutex_);
    published_ = submitted_;
  }
  work_.notify_one();
}

FrameJob* FramePipeline::oldest_done(bool wait) {
  if (!has_pending()) return nullptr;
  const std::size_t place = released_ % jobs_.size();
  std::unique_lock lock(mutex_);
  // In a ring of 8, job 11 uses place 3, which reads 4 from job 3 until job 11 is done and makes
  // it 12.
  const auto done = [&] { return done_index_[place] == released_ + 1; };
  if (wait) {
    done_.wait(lock, done);
  } else if (!done()) {
    return nullptr;
  }
  return jobs_[place].get();
}

void FramePipeline::run(Worker& worker) {
  for (;;) {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [this] { return stopping_ || taken_ < published_; });
    if (stopping_) return;
    // Numbers are taken in order under the lock, so the job a continuing one waits for has already
    // been taken by some worker.
    const std::uint64_t index = taken_++;
    FrameJob& job = *jobs_[index % jobs_.size()];
    if (job.continues && index > 0) {
      const std::size_t before = (index - 1) % jobs_.size();
      // Job index - 1 stores index when it finishes, so job 5 waits for a value of at least 5.
      done_.wait(lock, [&] { return stopping_ || done_index_[before] >= index; });
      if (stopping_) return;
      worker.coder.restore_stereo_history(end_history_[before]);
    } else {
      // Replaces whatever history this worker's coder kept from its last job, which need not be
      // the job before this one.
      worker.coder.restore_stereo_history(worker.initial);
    }
    lock.unlock();
    code(worker, job);
    lock.lock();
    // Stored under the same lock as the done mark, so whoever sees the mark also sees the history.
    // A job that failed is marked too, or the caller would wait for it forever.
    end_history_[index % jobs_.size()] = worker.coder.stereo_history();
    done_index_[index % jobs_.size()] = index + 1;
    lock.unlock();
    // The caller and a continuing worker can wait on the same condition, so waking just one might
    // wake the wrong one.
    done_.notify_all();
  }
}

// The frame's bytes change places with those the job's frame held before, which the worker
// then reuses.
bool FramePipeline::keep_frame(FrameJob& job, CodedFrame& frame) {
  // Entries past frame_count are left over from earlier jobs and are reused before the list grows.
  if (job.frame_count == job.frames.size() && !allocating([&] { job.frames.emplace_back(); })) {
    job.coding = FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  CodedFrame& kept = job.frames[job.frame_count];
  kept.bytes.swap(frame.bytes);
  kept.blocksize = frame.blocksize;
  ++job.frame_count;
  return true;
}

void FramePipeline::code(Worker& worker, FrameJob& job) {
  job.frame_count = 0;
  job.coding = FrameCodingStatus::OK;
  job.verified = Result::OK;
  const std::uint32_t blocksize = setup_.coding.blocksize;
  std::uint32_t frame_number = job.first_frame;
  // With blocks of 4096, a job of 10000 samples is coded as 4096, 4096 and 1808. A failure ends
  // the job but leaves the frames already kept and their count.
  for (std::uint32_t offset = 0; offset < job.samples;) {
    const std::uint32_t n = std::min(blocksize, job.samples - offset);
    if (!code_block(worker, job, offset, n, frame_number)) return;
    offset += n;
    ++frame_number;
  }
}

bool FramePipeline::code_block(Worker& worker, FrameJob& job, std::uint32_t offset, std::uint32_t n,
                               std::uint32_t frame_number) {
  std::array<const std::int32_t*, kMaxChannels> channels{};
  const unsigned channel_count = setup_.coding.channels;
  for (unsigned c = 0; c < channel_count; ++c) channels[c] = job.input[c].data();
  const std::span<const std::int32_t* const> block(channels.data(), channel_count);
  const std::uint64_t first_sample = job.first_sample + offset;
  // Only the stream's last block, coded at finish, is shorter than the block size.
  const bool is_last_frame = n < setup_.coding.blocksize;

  // The verifier gets the original samples before coding, so that check_frame has them to compare
  // with.
  if (setup_.verify && !worker.verifier.append(block, offset, n)) {
    job.verified = Result::DECODER_ERROR;
    job.verify_state = worker.verifier.decoder_state();
    return false;
  }
  if (!worker.coder.put_channels(block, offset, 0, n)) {
    job.coding = FrameCodingStatus::FATAL_ERROR_WHILE_ENCODING;
    return false;
  }
  std::vector<CodedFrame>& frames = worker.block_frames;
  FrameCodingStatus coded = FrameCodingStatus::OK;
  if (worker.splitter.depth() == 0) {
    if (!allocating([&] { frames.resize(1); })) {
      job.coding = FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
      return false;
    }
    coded = worker.coder.encode_subframes(worker.bb, frame_number, n, is_last_frame);
    if (coded == FrameCodingStatus::OK) {
      BitBuffer& bb = worker.bb;
      // The checksum covers whole bytes, so the padding must come first; its value is computed
      // before its own bits are appended.
      if (!bb.pad_to_byte_boundary() || !bb.write_bits(bb.write_crc16(), kFrameFooterCrcBits)) {
        coded = FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
      } else {
        const auto bytes = bb.written_bytes();
        if (!allocating([&] { frames[0].bytes.assign(bytes.begin(), bytes.end()); }))
          coded = FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
        frames[0].blocksize = n;
      }
    }
  } else if (is_last_frame) {
    // Also drops the extra frames an earlier split block left in this reused list, which the loop
    // below would otherwise keep again.
    if (!allocating([&] { frames.resize(1); })) {
      job.coding = FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
      return false;
    }
    coded = code_frame(worker.coder, worker.bb, first_sample, 0, n, true, frames[0]);
  } else {
    coded = worker.splitter.code_block(worker.coder, worker.bb, first_sample, n, frames);
  }
  if (coded != FrameCodingStatus::OK) {
    job.coding = coded;
    return false;
  }

  std::uint64_t frame_sample = first_sample;
  for (CodedFrame& frame : frames) {
    if (setup_.verify) {
      // The check has to precede keep_frame, which swaps the bytes away. A block at sample 8192
      // whose first frame holds 2048 samples has its second checked at 10240.
      const Result result = worker.verifier.check_frame(frame.bytes, frame.blocksize, 0, frame_sample);
      if (result != Result::OK) {
        job.verified = result;
        job.mismatch = worker.verifier.mismatch();
        job.verify_state = worker.verifier.decoder_state();
        return false;
      }
    }
    frame_sample += frame.blocksize;
    if (!keep_frame(job, frame)) return false;
  }
  return true;
}

}  // namespace velk
