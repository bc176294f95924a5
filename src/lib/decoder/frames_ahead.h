// Frames decoded ahead by worker threads, for the stream decoder on the calling thread to take
// instead of decoding them itself.
//
// The stream after the first frame's sync is cut into chunks of kChunkBytes; each worker
// decodes, with a stream decoder of its own that knows the STREAMINFO, every frame whose sync
// lies in the chunk it took, reading the stream through an AheadSource (a file by offset, or the
// bytes the calling thread took out of a container ahead of its decoder; a chunk whose bytes
// are not there yet waits for them), and keeps those that decoded without a single error. The calling thread still
// searches for every sync and reads every header itself; for the frame there it asks find() for one decoded at that
// very offset with the same header and the same length, and skips its bytes when there is one. What was decoded ahead
// is what the calling thread would have decoded from the same bytes, so the frames delivered, the errors reported and
// the states do not depend on it; anything else (damage, a false sync, the end of the file) meets no frame decoded
// ahead and is decoded on the calling thread as with one thread.
//
// Memory: at most one chunk a worker and kSpareChunks more, decoded or being decoded, each of
// at most kMaxChunkFrames frames and kMaxChunkSamples samples (or one frame bigger than that),
// whatever the length of the stream.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "velk/format.h"

namespace velk {

class StreamDecoderCore;

// Where the workers read the stream's bytes: a file by offset, or bytes the calling thread has
// taken out of their container ahead of its own decoder.
class AheadSource {
 public:
  virtual ~AheadSource() = default;
  // On the calling thread, before it looks for a frame at `begin` or later: make the stream's
  // bytes up to `end` readable where that can be done now; what lies before `begin` is no
  // longer needed.
  virtual void prepare(std::uint64_t begin, std::uint64_t end) = 0;
  // On a worker: up to room.size() bytes from stream offset `position`; 0 where none are
  // readable (the end, or bytes not taken yet), -1 for a read that failed.
  virtual std::ptrdiff_t read_at(std::uint64_t position, std::span<std::uint8_t> room) = 0;
  // How far the readable bytes reach now, and whether that is all there will be until the
  // calling thread goes on: a chunk that ends beyond waits for more unless it is.
  virtual std::uint64_t readable_end() const = 0;
  virtual bool settled() const = 0;
};

// A file read by offset (pread), stream offsets counted from `origin`, its offset of the
// stream's first byte: every byte is readable.
class FileAheadSource final : public AheadSource {
 public:
  FileAheadSource(int fd, std::uint64_t origin) : fd_(fd), origin_(origin) {}
  void prepare(std::uint64_t, std::uint64_t) override {}
  std::ptrdiff_t read_at(std::uint64_t position, std::span<std::uint8_t> room) override;
  std::uint64_t readable_end() const override { return UINT64_MAX; }
  bool settled() const override { return true; }

 private:
  int fd_;
  std::uint64_t origin_;
};

// One frame decoded ahead: where it lies in the stream, the frame record and copies of what
// its subframes borrow, its samples.
struct AheadFrame {
  std::uint64_t offset = 0;      // of the frame's sync
  std::uint64_t header_end = 0;  // just past the header's CRC-8
  std::uint64_t end = 0;         // just past the footer
  Frame frame;                   // what its subframes borrow is in the copies below
  std::array<std::vector<std::int32_t>, kMaxChannels> samples;
  std::array<std::vector<std::int32_t>, kMaxChannels> borrowed;  // verbatim data or residual
  std::array<RiceContents, kMaxChannels> rice;

  // Takes the frame as a decoder delivered it, with copies of what it borrows.
  void keep(const Frame& delivered, std::span<const std::int32_t* const> channels);
  // The frame record borrowing from the copies, valid as long as this is.
  Frame borrowing() const;
};

class FramesAhead {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{32} << 10;
  static constexpr std::size_t kSpareChunks = 2;  // kept beyond one a worker
  // A chunk keeps at most this many frames and samples (the frames of silence take a few
  // bytes each); the frames after them are decoded on the calling thread.
  static constexpr std::size_t kMaxChunkFrames = 64;
  static constexpr std::size_t kMaxChunkSamples = std::size_t{64} << 10;  // all channels
  // Beyond this, more workers add nothing: the one MD5 stream and the delivery on the calling
  // thread bound the speed (3 to 4 workers reach it), and on a busy machine they only take
  // CPU time from those two.
  static constexpr unsigned kMaxWorkers = 4;
  // A stream of unknown length.
  static constexpr std::uint64_t kUnknownLength = UINT64_MAX;
  // The bytes a source that holds them must have room for, for this many workers: the chunks
  // a lookup makes readable ahead, one more for the frames that run past a chunk's end, and
  // one read.
  static constexpr std::size_t held_bytes_for(unsigned workers) {
    return (std::size_t{workers < kMaxWorkers ? workers : kMaxWorkers} + kSpareChunks + 3) * kChunkBytes + 4096;
  }

  FramesAhead() = default;
  ~FramesAhead();
  FramesAhead(const FramesAhead&) = delete;
  FramesAhead& operator=(const FramesAhead&) = delete;

  // Starts `workers` threads (at most kMaxWorkers) on the stream read from `source` (which
  // must outlive them), from the stream offset `first` (a frame's sync) to `length`
  // (kUnknownLength: to the source's end). False, with nothing started, when no thread or
  // memory could be had.
  [[nodiscard]] bool start(AheadSource& source, std::uint64_t first, std::uint64_t length,
                           const StreamMetadata& stream_info, unsigned workers);
  bool started() const { return !workers_.empty(); }
  // The frame decoded ahead at `offset` whose header is `header` and ends at `header_end`, or
  // null; valid until the next call. Chunks before the offset's are given up.
  const AheadFrame* find(std::uint64_t offset, std::uint64_t header_end, const FrameHeader& header);
  void stop();

 private:
  struct Chunk {
    std::uint64_t index = 0;
    bool taken = false;  // by a worker
    bool done = false;   // its frames are in
    std::vector<AheadFrame> frames;
    std::size_t count = 0;    // frames in use (the vector keeps the rest for reuse)
    std::size_t samples = 0;  // in those frames, all channels
  };

  // Where a worker's decoder reads: the chunk's bytes, then on to the end of its last frame.
  struct ChunkReading {
    std::uint64_t begin = 0, end = 0, position = 0;
    Chunk* chunk = nullptr;
  };

  void work();
  bool readable(std::uint64_t index) const;  // chunk `index` can be decoded now
  [[nodiscard]] bool prepare(StreamDecoderCore& decoder, ChunkReading& reading);
  void decode_chunk(StreamDecoderCore& decoder, ChunkReading& reading, Chunk& chunk);

  AheadSource* source_ = nullptr;
  std::uint64_t first_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t chunk_count_ = 0;
  StreamMetadata stream_info_;
  std::vector<std::thread> workers_;
  std::vector<Chunk> chunks_;  // chunk k in chunks_[k % size]
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_chunk_ = 0;        // the next a worker takes
  std::uint64_t oldest_kept_ = 0;       // chunks before it are given up
  std::atomic<bool> stopping_ = false;  // also read by the workers while they decode
};

}  // namespace velk
