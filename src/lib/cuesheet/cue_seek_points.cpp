// add_cue_sheet_seek_points: every index point of a cue sheet as a seek point target.
#include <new>
#include <vector>

#include "velk/cuesheet.h"
#include "format/allocation.h"
#include "velk/metadata.h"

namespace velk {

// Returns how many index points were collected, or nothing when the block is not a seek table or a
// step fails.
std::optional<std::size_t> add_cue_sheet_seek_points(StreamMetadata& seek_table, const CueSheet& cue_sheet) {
  if (seek_table.type != MetadataType::SEEKTABLE) return std::nullopt;
  std::vector<std::uint64_t> samples;
  if (!allocating([&] {
        for (const CueSheetTrack& track : cue_sheet.tracks) {
          // An index offset counts from the start of its track, so the track's own offset is added
          // to get a position in the stream.
          for (const CueSheetIndex& index : track.indices) samples.push_back(track.offset + index.offset);
        }
      })) {
    return std::nullopt;
  }
  // Without index points the table is left untouched, neither extended nor sorted.
  if (samples.empty()) return 0;
  if (!seek_table_add_points(seek_table, samples) || !seek_table_sort(seek_table, true)) return std::nullopt;
  return samples.size();
}

}  // namespace velk
