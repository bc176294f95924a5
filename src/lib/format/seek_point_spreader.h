// Seek points for a stream whose length is not known while it is encoded: the frame holding
// each multiple of a spacing is noted, and when more are noted than the seek table has room
// for, the spacing doubles and every other point goes, so memory stays bounded however long
// the stream runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velk/format.h"

namespace velk {

class SeekPointSpreader {
 public:
  // `spacing` in samples (0: off), at most `room` points. False when memory runs out.
  [[nodiscard]] bool start(std::uint64_t spacing, std::size_t room);
  bool active() const { return spacing_ > 0 && room_ > 0; }

  // A frame as it is written: its first sample, its offset from the first frame, its length.
  void note_frame(std::uint64_t first_sample, std::uint64_t offset, std::uint32_t samples);

  // One point per noted frame, in stream order (a frame holding several targets repeats).
  const std::vector<SeekPoint>& points() const { return noted_; }
  // Puts the noted points, at most `room` of them, in place of the table's placeholders in
  // order; a repeat becomes a placeholder again when the table is sorted.
  void place_into(std::vector<SeekPoint>& table) const;
  std::uint64_t spacing() const { return spacing_; }

 private:
  void halve();

  std::uint64_t spacing_ = 0;
  std::size_t room_ = 0;
  std::vector<SeekPoint> noted_;  // noted_[k] is the frame holding sample k * spacing_
};

}  // namespace velk
