// The native stream's bytes held ahead of the Ogg stream decoder's own decoder.
#include "transports/ogg_read_ahead.h"

#include <algorithm>
#include <cstring>

#include "format/allocation.h"

namespace velk {

bool OggReadAhead::start(std::size_t bytes, Pull pull) {
  if (!allocating([&] { ring_.assign(std::max<std::size_t>(bytes, kPull), 0); })) return false;
  pull_ = std::move(pull);
  return true;
}

std::size_t OggReadAhead::take(std::span<std::uint8_t> out) {
  const std::uint64_t end = end_.load();
  std::size_t count = 0;
  while (count < out.size() && taken_ < end) {
    const std::size_t at = static_cast<std::size_t>(taken_ % ring_.size());
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>({out.size() - count, ring_.size() - at, end - taken_}));
    std::memcpy(out.data() + count, ring_.data() + at, piece);
    count += piece;
    taken_ += piece;
  }
  return count;
}

std::optional<MappingReadStatus> OggReadAhead::stop_reached() {
  if (taken_ < end_.load() || !stop_) return std::nullopt;
  const MappingReadStatus status = *stop_;
  if (status == MappingReadStatus::MAPPING_LOST_SYNC) {
    stop_.reset();
    settled_ = room_left() == 0;
  }
  return status;
}

void OggReadAhead::pull() {
  if (stop_) return;
  if (room_left() == 0) {
    // What this thread has taken makes room; a worker still behind it finds nothing more.
    const std::lock_guard lock(mutex_);
    base_ = taken_;
  }
  const std::uint64_t end = end_.load();
  const std::size_t at = static_cast<std::size_t>(end % ring_.size());
  const std::size_t wanted = std::min({room_left(), ring_.size() - at, kPull});
  if (wanted == 0) return;
  std::size_t got = wanted;
  // The room past the end is read by no worker, so it is filled without the lock.
  const MappingReadStatus status = pull_(std::span(ring_).subspan(at, wanted), got);
  got = std::min(got, wanted);
  // The bytes of a read that failed are not the stream's, as they would not have been.
  if (status == MappingReadStatus::MAPPING_OK || status == MappingReadStatus::MAPPING_LOST_SYNC) end_ += got;
  if (status != MappingReadStatus::MAPPING_OK) stop_ = status;
  settled_ = stop_.has_value() || room_left() == 0;
}

void OggReadAhead::prepare(std::uint64_t begin, std::uint64_t end) {
  {
    const std::lock_guard lock(mutex_);
    base_ = std::max(base_, std::min(begin, taken_));
  }
  settled_ = stop_.has_value() || room_left() == 0;
  while (!stop_ && end_.load() < end && room_left() > 0) pull();
}

std::ptrdiff_t OggReadAhead::read_at(std::uint64_t position, std::span<std::uint8_t> room) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t end = end_.load();
  if (position < base_ || position >= end) return 0;
  std::size_t count = 0;
  while (count < room.size() && position < end) {
    const std::size_t at = static_cast<std::size_t>(position % ring_.size());
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>({room.size() - count, ring_.size() - at, end - position}));
    std::memcpy(room.data() + count, ring_.data() + at, piece);
    count += piece;
    position += piece;
  }
  return static_cast<std::ptrdiff_t>(count);
}

}  // namespace velk
