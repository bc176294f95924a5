// OggReadAhead: the native stream's bytes taken out of the Ogg pages ahead of the stream
// decoder that consumes them, held so that worker threads can decode frames from them too
// (FramesAhead). The calling thread takes them in order, exactly as the pages gave them; what
// stopped the taking (a gap between pages, the end, a failure) waits until every byte before it
// has been taken, and is then the calling thread's to handle, as if met just then.
//
// The room is fixed when it starts, so holding bytes never allocates; when it is full the bytes
// already taken make room, and workers behind them find nothing more to read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "decoder/frames_ahead.h"
#include "transports/mapping_reader.h"

namespace velk {

class OggReadAhead final : public AheadSource {
 public:
  // One read of the native stream out of the pages, as OggMappingReader::read_bytes.
  using Pull = std::function<MappingReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;

  // Room for `bytes`; false when there is none.
  [[nodiscard]] bool start(std::size_t bytes, Pull pull);

  // ---- the calling thread ----
  // Up to out.size() of the held bytes, in order; 0 when none is held.
  std::size_t take(std::span<std::uint8_t> out);
  // Once every held byte has been taken: what stopped the taking, or nothing (take more with
  // pull()). A gap is handed over once; the end and failures stay.
  std::optional<MappingReadStatus> stop_reached();
  // One read out of the pages into the room left.
  void pull();
  void prepare(std::uint64_t begin, std::uint64_t end) override;

  // ---- the workers ----
  std::ptrdiff_t read_at(std::uint64_t position, std::span<std::uint8_t> room) override;
  std::uint64_t readable_end() const override { return end_.load(); }
  bool settled() const override { return settled_.load(); }

 private:
  static constexpr std::size_t kPull = 4096;
  std::size_t room_left() const { return ring_.size() - static_cast<std::size_t>(end_.load() - base_); }

  Pull pull_;
  std::vector<std::uint8_t> ring_;  // stream offset p at ring_[p % size]
  mutable std::mutex mutex_;        // over base_ and the bytes the workers copy
  std::uint64_t base_ = 0;          // the oldest byte held
  std::uint64_t taken_ = 0;         // by the calling thread
  std::atomic<std::uint64_t> end_ = 0;
  std::optional<MappingReadStatus> stop_;
  std::atomic<bool> settled_ = false;  // stopped, or the room is full
};

}  // namespace velk
