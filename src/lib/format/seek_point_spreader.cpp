/*
 * Notes which frame holds each multiple of a spacing, then writes those frames over a seek table's
 * placeholders. Call start() first, then note frames in stream order without gaps, because a
 * point's index stands for its target sample.
 */
#include "format/seek_point_spreader.h"
#include "format/allocation.h"

#include <new>

namespace velk {

bool SeekPointSpreader::start(std::uint64_t spacing, std::size_t room) {
  spacing_ = spacing;
  room_ = room;
  noted_.clear();
  if (!active()) return true;
  if (!allocating([&] {
        noted_.reserve(room + 1);  // nothing is allocated while frames are written
      })) {
    spacing_ = 0;
    return false;
  }
  return true;
}

void SeekPointSpreader::note_frame(std::uint64_t first_sample, std::uint64_t offset, std::uint32_t samples) {
  if (!active() || samples == 0) return;
  const std::uint64_t last_sample = first_sample + (samples - 1);
  // With room 2 and spacing 10, a frame of samples 0 to 25 is pushed three times; halving leaves
  // two at spacing 20, and 25 / 20 = 1 ends the loop.
  while (noted_.size() <= last_sample / spacing_) {
    noted_.push_back(SeekPoint{first_sample, offset, samples});
    if (noted_.size() > room_) halve();
  }
}

void SeekPointSpreader::place_into(std::vector<SeekPoint>& table) const {
  std::size_t next = 0;
  std::size_t placed = 0;
  for (const SeekPoint& point : noted_) {
    if (placed == room_) break;
    while (next < table.size() && table[next].sample_number != kSeekPointPlaceholder) ++next;
    if (next == table.size()) break;
    table[next++] = point;
    ++placed;
  }
}

// Keeps the points at multiples of twice the spacing, which are every other one.
void SeekPointSpreader::halve() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < noted_.size(); i += 2) noted_[kept++] = noted_[i];
  noted_.resize(kept);
  // Saturates because a wrap to 0 would make note_frame's loop divide by zero.
  spacing_ = spacing_ > UINT64_MAX / 2 ? UINT64_MAX : spacing_ * 2;
}

}  // namespace velk
