// The workers that decode frames ahead, chunk by chunk in stream order, and the lookup the
// calling thread's decoder makes for each frame.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // pread at 64-bit offsets on 32-bit platforms too
#endif

#include "decoder/frames_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "decoder/stream_decoder_core.h"
#include "format/allocation.h"
#include "format/thread_start.h"

namespace velk {

// The copied record still points into the delivering decoder's storage, which that decoder goes on
// using, so readers must go through borrowing(). Assigning into the vectors lets a reused slot
// keep the room it already has.
void AheadFrame::keep(const Frame& delivered, std::span<const std::int32_t* const> channels) {
  frame = delivered;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    samples[c].assign(channels[c], channels[c] + delivered.header.blocksize);
    const Subframe& subframe = delivered.subframes[c];
    std::span<const std::int32_t> lent;
    const RiceContents* contents = nullptr;
    if (subframe.type == SubframeType::VERBATIM) {
      lent = subframe.verbatim.data;
    } else if (subframe.type == SubframeType::FIXED) {
      lent = subframe.fixed.residual;
      contents = subframe.fixed.entropy_coding_method.contents;
    } else if (subframe.type == SubframeType::LPC) {
      lent = subframe.lpc.residual;
      contents = subframe.lpc.entropy_coding_method.contents;
    }
    borrowed[c].assign(lent.begin(), lent.end());
    if (contents != nullptr) rice[c] = *contents;
  }
}

// Copies the record and points each subframe at this object's own vectors. A subframe has
// verbatim, fixed and LPC parts side by side; the part matching its type gets the copy and the
// other two are emptied, so no stale pointer from the worker survives.
Frame AheadFrame::borrowing() const {
  Frame lent = frame;
  // No channel past the frame's keeps what pointed into the worker's storage.
  for (unsigned c = frame.header.channels; c < kMaxChannels; ++c) lent.subframes[c] = Subframe{};
  for (unsigned c = 0; c < frame.header.channels && c < kMaxChannels; ++c) {
    Subframe& subframe = lent.subframes[c];
    const std::span<const std::int32_t> copy(borrowed[c]);
    subframe.verbatim.data = subframe.type == SubframeType::VERBATIM ? copy : std::span<const std::int32_t>();
    subframe.fixed.residual = subframe.type == SubframeType::FIXED ? copy : std::span<const std::int32_t>();
    subframe.lpc.residual = subframe.type == SubframeType::LPC ? copy : std::span<const std::int32_t>();
    subframe.fixed.entropy_coding_method.contents = subframe.type == SubframeType::FIXED ? &rice[c] : nullptr;
    subframe.lpc.entropy_coding_method.contents = subframe.type == SubframeType::LPC ? &rice[c] : nullptr;
  }
  return lent;
}

std::ptrdiff_t FileAheadSource::read_at(std::uint64_t position, std::span<std::uint8_t> room) {
  // Unsigned addition wraps when the sum is too big, which shows as a result below origin_. The
  // second test keeps the cast to off_t from turning the offset negative.
  const std::uint64_t at = origin_ + position;
  if (at < origin_ || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return -1;
  const ssize_t got = pread(fd_, room.data(), room.size(), static_cast<off_t>(at));
  return got < 0 ? -1 : static_cast<std::ptrdiff_t>(got);
}

FramesAhead::~FramesAhead() { stop(); }

// Any earlier run is stopped first, so no worker is alive while the fields below are set without
// the lock. Fails too for zero workers or when nothing lies after the first frame's offset.
bool FramesAhead::start(AheadSource& source, std::uint64_t first, std::uint64_t length,
                        const StreamMetadata& stream_info, unsigned workers) {
  stop();
  workers = std::min(workers, kMaxWorkers);
  if (workers == 0 || first >= length) return false;
  source_ = &source;
  first_ = first;
  length_ = length;
  // Rounds up so that a short tail gets a chunk: 100000 bytes give (100000 + 32767) / 32768 = 4
  // chunks, the last with 1696 bytes.
  chunk_count_ = length == kUnknownLength ? kUnknownLength : (length - first + kChunkBytes - 1) / kChunkBytes;
  next_chunk_ = 0;
  oldest_kept_ = 0;
  stopping_ = false;
  // All memory is had before the first thread starts. A push_back that threw later would destroy a
  // joinable std::thread, which ends the program.
  if (!allocating([&] {
        stream_info_ = stream_info;
        chunks_.clear();
        chunks_.resize(std::size_t{workers} + kSpareChunks);
        workers_.reserve(workers);
      })) {
    return false;
  }
  for (unsigned i = 0; i < workers; ++i) {
    std::thread worker;
    if (!start_thread(worker, [this] { work(); })) {
      // Joins the threads that did start, so a failure leaves none running.
      stop();
      return false;
    }
    workers_.push_back(std::move(worker));  // within the room reserved above
  }
  return true;
}

// The flag is set under the lock so that a worker between testing its condition and going to sleep
// cannot miss the wake-up. The chunks are cleared after the joins because workers write into them
// until they return. Calling it again, or with nothing started, is harmless.
void FramesAhead::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  chunks_.clear();
}

// Maps the offset to its chunk, asks the source for bytes, gives up older chunks and then blocks
// until a worker has finished this one. Null sends the caller back to decoding the frame itself.
const AheadFrame* FramesAhead::find(std::uint64_t offset, std::uint64_t header_end, const FrameHeader& header) {
  if (workers_.empty() || offset < first_) return nullptr;
  const std::uint64_t index = (offset - first_) / kChunkBytes;
  if (index >= chunk_count_) return nullptr;
  // Bytes for this chunk, the ones the workers may take next and the frames running past them.
  const std::uint64_t begin = first_ + index * kChunkBytes;
  // Noted before prepare(), so that the workers are woken just when it changed what they can read.
  const std::uint64_t readable_before = source_->readable_end();
  const bool settled_before = source_->settled();
  // With 4 workers there are 6 chunks, so this asks for 8 * 32768 = 262144 bytes from the chunk's
  // start.
  source_->prepare(begin, begin + (chunks_.size() + 2) * kChunkBytes);
  std::unique_lock lock(mutex_);
  // Under the lock, so that a worker about to wait for these bytes cannot miss them.
  if (source_->readable_end() != readable_before || source_->settled() != settled_before) changed_.notify_all();
  if (index < oldest_kept_) return nullptr;  // given up: the decoder went back
  if (index > oldest_kept_) {
    // Moves the window the workers may fill. With 6 slots and chunk 0 the oldest, chunks 0 to 5
    // may be decoded; at 1, chunk 6 may overwrite slot 0, which is why frames returned earlier
    // stop being valid.
    oldest_kept_ = index;
    changed_.notify_all();  // the chunks before it are free for the workers
  }
  Chunk& chunk = chunks_[index % chunks_.size()];
  // The slot may still hold an earlier chunk that maps to the same place, so done alone is not
  // enough and the index must match too.
  changed_.wait(lock, [&] { return stopping_ || (chunk.index == index && chunk.done); });
  if (stopping_) return nullptr;
  for (std::size_t i = 0; i < chunk.count; ++i) {
    const AheadFrame& ahead = chunk.frames[i];
    if (ahead.offset != offset) continue;
    const FrameHeader& own = ahead.frame.header;
    // The same offset is not proof enough: the header the calling thread read must agree in every
    // field compared here, or the frame is not used.
    const bool same = ahead.header_end == header_end && own.blocksize == header.blocksize &&
                      own.sample_rate == header.sample_rate && own.channels == header.channels &&
                      own.channel_assignment == header.channel_assignment &&
                      own.bits_per_sample == header.bits_per_sample && own.number_type == header.number_type &&
                      own.number == header.number && own.crc == header.crc;
    // The pointer can be used after the lock is released: the slot is not refilled until a later
    // find() moves oldest_kept_ past this chunk, or stop() clears it.
    return same ? &ahead : nullptr;
  }
  return nullptr;
}

void FramesAhead::work() {
  // One decoder for all the chunks, so that its storage is made once.
  StreamDecoderCore decoder;
  ChunkReading reading;
  if (!prepare(decoder, reading)) return;
  std::unique_lock lock(mutex_);
  for (;;) {
    // A chunk may be taken when it lies in the window, its slot is idle and its bytes are there.
    // The taken test matters after a jump forward, when the window already allows a new chunk
    // while another worker is still writing the old one in that slot.
    changed_.wait(lock, [&] {
      return stopping_ || next_chunk_ >= chunk_count_ ||
             (next_chunk_ < oldest_kept_ + chunks_.size() && !chunks_[next_chunk_ % chunks_.size()].taken &&
              readable(next_chunk_));
    });
    if (stopping_ || next_chunk_ >= chunk_count_) return;
    // Advanced under the lock, so no two workers get the same chunk.
    const std::uint64_t index = next_chunk_++;
    Chunk& chunk = chunks_[index % chunks_.size()];
    chunk.index = index;
    chunk.taken = true;
    chunk.done = false;
    // Resets the count but leaves the frames vector alone, so its buffers serve the new chunk.
    chunk.count = 0;
    chunk.samples = 0;
    // Decoding runs without the lock so that workers overlap. Meanwhile taken keeps other workers
    // off the slot, and done being false keeps find() from reading it.
    lock.unlock();
    decode_chunk(decoder, reading, chunk);
    lock.lock();
    chunk.taken = false;
    chunk.done = true;
    changed_.notify_all();
  }
}

// Its bytes and those of a frame that begins at its end, or all there will be for now.
bool FramesAhead::readable(std::uint64_t index) const {
  if (source_->settled()) return true;
  // One chunk more than its own end, for a frame running over: chunk 0 needs 65536 bytes after
  // first_, or fewer when the stream ends sooner.
  const std::uint64_t end = first_ + (index + 2) * kChunkBytes;
  return source_->readable_end() >= std::min(end, length_);
}

// Wires the decoder to this worker's ChunkReading, which the callbacks hold by reference. It must
// therefore outlive the decoder's use, and decode_chunk() can redirect the same decoder by
// refilling it.
bool FramesAhead::prepare(StreamDecoderCore& decoder, ChunkReading& reading) {
  const bool configured =
      decoder.set_read_callback([this, &reading](std::span<std::uint8_t> room, std::size_t& bytes) {
        // Clamping the position first keeps the subtraction from wrapping below zero.
        const std::uint64_t left = length_ - std::min(reading.position, length_);
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>({bytes, room.size(), left}));
        // Reporting the end on stopping_ lets a worker leave the middle of a chunk, so stop() need
        // not wait for all of it.
        if (want == 0 || stopping_) {
          bytes = 0;
          return StreamDecoderReadStatus::END_OF_STREAM;
        }
        const std::ptrdiff_t got = source_->read_at(reading.position, room.first(want));
        if (got <= 0) return got == 0 ? StreamDecoderReadStatus::END_OF_STREAM : StreamDecoderReadStatus::ABORT;
        bytes = static_cast<std::size_t>(got);
        reading.position += bytes;
        return StreamDecoderReadStatus::CONTINUE;
      }) &&
      decoder.set_write_callback([this, &reading, &decoder](const Frame& frame,
                                                            std::span<const std::int32_t* const> channels) {
        // The decoder counts from where this chunk's reading began, so begin is added to get
        // stream offsets.
        const std::uint64_t offset = reading.begin + decoder.get_frame_offset();
        Chunk& chunk = *reading.chunk;
        const std::size_t samples = std::size_t{frame.header.blocksize} * channels.size();
        // The count test lets a first frame of any size in. After that, with 60000 samples held, a
        // stereo frame of 4096 (8192 samples) exceeds the 5536 left and closes the chunk. The
        // inner min keeps the subtraction from wrapping after an oversized first frame.
        const bool full = chunk.count > 0 && (chunk.count == kMaxChunkFrames ||
                                              samples > kMaxChunkSamples - std::min(chunk.samples, kMaxChunkSamples));
        // A frame starting exactly at end belongs to the next chunk, so ABORT ends this one there.
        if (offset >= reading.end || full || stopping_) return StreamDecoderWriteStatus::ABORT;
        if (decoder.get_frame_error_count() != 0) return StreamDecoderWriteStatus::CONTINUE;
        const bool kept = allocating([&] {
          if (chunk.count == chunk.frames.size()) chunk.frames.emplace_back();
          AheadFrame& ahead = chunk.frames[chunk.count];
          ahead.offset = offset;
          ahead.header_end = reading.begin + decoder.get_frame_header_end();
          ahead.end = reading.begin + decoder.get_consumed_byte_count();
          ahead.keep(frame, channels);
        });
        // Counted after the copy is complete, so a slot left half filled by a failed allocation
        // stays outside count and is reused by the next frame.
        if (kept) {
          ++chunk.count;
          chunk.samples += samples;
        }
        return StreamDecoderWriteStatus::CONTINUE;
      }) &&
      decoder.set_metadata_callback([](const StreamMetadata&) {}) &&
      decoder.set_error_callback([](StreamDecoderErrorStatus) {});
  return configured && decoder.init() == StreamDecoderState::SEARCH_FOR_METADATA;
}

// Every frame whose sync lies in the chunk, read on past its end for the last one.
void FramesAhead::decode_chunk(StreamDecoderCore& decoder, ChunkReading& reading, Chunk& chunk) {
  reading.begin = first_ + chunk.index * kChunkBytes;
  reading.end = std::min<std::uint64_t>(reading.begin + kChunkBytes, length_);
  reading.position = reading.begin;
  reading.chunk = &chunk;
  // On failure the chunk stays empty, yet work() still marks it done, so find() returns null
  // rather than waiting on it.
  if (!decoder.start_at_frames(stream_info_)) return;
  (void)decoder.decode_all();  // whatever it could not decode, the calling thread decodes itself
}

}  // namespace velk
