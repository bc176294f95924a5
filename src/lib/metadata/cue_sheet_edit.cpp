// Editing CUESHEET blocks: tracks and their index points. The stream stores both counts in
// 8 bits, so a cue sheet never grows past 255 tracks or a track past 255 index points.
#include <new>

#include "metadata/block_contents.h"
#include "format/allocation.h"
#include "velk/metadata.h"

namespace velk {

using namespace metadata_detail;

namespace {

// Null when the block holds no cue sheet; the edits below test for that before they change
// anything.
CueSheet* cue_sheet_of(StreamMetadata& block) { return contents_as<CueSheet>(block, MetadataType::CUESHEET); }

// Recomputes the length from the whole cue sheet instead of adjusting it by a difference. Each
// edit calls this as its last step once the change has succeeded, so a failed edit leaves the old
// length in place.
void update_length(StreamMetadata& block, const CueSheet& cue_sheet) {
  block.length = length_field(cue_sheet_length(cue_sheet));
}

// The index array of one track of a CUESHEET block, or null.
std::vector<CueSheetIndex>* indices_of(StreamMetadata& block, std::uint32_t track) {
  CueSheet* cue_sheet = cue_sheet_of(block);
  // `track` is a zero-based position in the array, not a number stored in the track.
  if (cue_sheet == nullptr || track >= cue_sheet->tracks.size()) return nullptr;
  return &cue_sheet->tracks[track].indices;
}

// The track a destination receives: a copy, or the caller's fields with its index array taken
// over. It can run out of memory only while copying, before anything has changed.
CueSheetTrack take_track(CueSheetTrack& track, bool copy) { return copy ? track : std::move(track); }

}  // namespace

std::unique_ptr<CueSheetTrack> cue_track_new() { return make_unique_or_null<CueSheetTrack>(); }

std::unique_ptr<CueSheetTrack> cue_track_clone(const CueSheetTrack& track) {
  return make_unique_or_null<CueSheetTrack>(track);
}

// Growing appends blank index points and shrinking drops them from the end. False means that the
// block or track does not fit, the count is over the limit, or memory ran out.
bool cue_sheet_resize_indices(StreamMetadata& block, std::uint32_t track, std::uint32_t num_indices) {
  std::vector<CueSheetIndex>* indices = indices_of(block, track);
  if (indices == nullptr || num_indices > kMaxCueSheetIndices) return false;
  if (!allocating([&] {
        // resize(0) would empty the array but keep its storage, so zero goes through release()
        // instead.
        if (num_indices == 0) {
          release(*indices);
        } else {
          indices->resize(num_indices);
        }
      })) {
    return false;
  }
  // The dereference needs no test: indices_of() gave a non-null array, so the block holds a cue
  // sheet.
  update_length(block, *cue_sheet_of(block));
  return true;
}

bool cue_sheet_insert_index(StreamMetadata& block, std::uint32_t track, std::uint32_t position,
                            const CueSheetIndex& index) {
  std::vector<CueSheetIndex>* indices = indices_of(block, track);
  // A position equal to the size appends: with 3 index points, 0 to 3 are accepted. The size test
  // uses >= because one more is about to be added, so 254 may grow to 255 but 255 is refused.
  if (indices == nullptr || position > indices->size() || indices->size() >= kMaxCueSheetIndices) return false;
  if (!allocating([&] { indices->insert(indices->begin() + position, index); })) {
    return false;
  }
  update_length(block, *cue_sheet_of(block));
  return true;
}

bool cue_sheet_insert_blank_index(StreamMetadata& block, std::uint32_t track, std::uint32_t position) {
  return cue_sheet_insert_index(block, track, position, CueSheetIndex{});
}

bool cue_sheet_delete_index(StreamMetadata& block, std::uint32_t track, std::uint32_t position) {
  std::vector<CueSheetIndex>* indices = indices_of(block, track);
  // Unlike an insertion, a deletion needs an existing element, so a position equal to the size is
  // refused. This also covers an empty array.
  if (indices == nullptr || position >= indices->size()) return false;
  indices->erase(indices->begin() + position);
  if (indices->empty()) release(*indices);
  update_length(block, *cue_sheet_of(block));
  return true;
}

// Shrinking destroys the tracks at the end together with their index points; growing appends blank
// tracks without any.
bool cue_sheet_resize_tracks(StreamMetadata& block, std::uint32_t num_tracks) {
  CueSheet* cue_sheet = cue_sheet_of(block);
  if (cue_sheet == nullptr || num_tracks > kMaxCueSheetTracks) return false;
  if (!allocating([&] {
        if (num_tracks == 0) {
          release(cue_sheet->tracks);
        } else {
          cue_sheet->tracks.resize(num_tracks);
        }
      })) {
    return false;
  }
  update_length(block, *cue_sheet);
  return true;
}

bool cue_sheet_set_track(StreamMetadata& block, std::uint32_t index, CueSheetTrack& track, bool copy) {
  CueSheet* cue_sheet = cue_sheet_of(block);
  // The incoming track's own index count is tested too, since it was filled outside these
  // functions and could otherwise bring in more than the limit.
  if (cue_sheet == nullptr || index >= cue_sheet->tracks.size() || track.indices.size() > kMaxCueSheetIndices) {
    return false;
  }
  // With `copy` the duplicate is complete before the assignment starts, so running out of memory
  // leaves the old track in place.
  if (!allocating([&] { cue_sheet->tracks[index] = take_track(track, copy); })) {
    return false;
  }
  update_length(block, *cue_sheet);
  return true;
}

// Inserts before `index`, or appends when it equals the track count. Without `copy` the caller's
// track gives up its contents, but only on success.
bool cue_sheet_insert_track(StreamMetadata& block, std::uint32_t index, CueSheetTrack& track, bool copy) {
  CueSheet* cue_sheet = cue_sheet_of(block);
  if (cue_sheet == nullptr || index > cue_sheet->tracks.size() || cue_sheet->tracks.size() >= kMaxCueSheetTracks ||
      track.indices.size() > kMaxCueSheetIndices) {
    return false;
  }
  if (!allocating([&] {
        // When taking over, a blank track holds the place first, so a failed growth of the array
        // costs the caller nothing.
        CueSheetTrack stored = copy ? track : CueSheetTrack{};
        cue_sheet->tracks.insert(cue_sheet->tracks.begin() + index, std::move(stored));
      })) {
    return false;
  }
  // Taken over only once the insertion can no longer fail.
  if (!copy) cue_sheet->tracks[index] = std::move(track);
  update_length(block, *cue_sheet);
  return true;
}

bool cue_sheet_insert_blank_track(StreamMetadata& block, std::uint32_t index) {
  // Handed over rather than copied, as nobody needs the local track afterwards.
  CueSheetTrack blank;
  return cue_sheet_insert_track(block, index, blank, false);
}

bool cue_sheet_delete_track(StreamMetadata& block, std::uint32_t index) {
  CueSheet* cue_sheet = cue_sheet_of(block);
  if (cue_sheet == nullptr || index >= cue_sheet->tracks.size()) return false;
  cue_sheet->tracks.erase(cue_sheet->tracks.begin() + index);
  if (cue_sheet->tracks.empty()) release(cue_sheet->tracks);
  update_length(block, *cue_sheet);
  return true;
}

bool cue_sheet_is_legal(const StreamMetadata& block, bool check_cd_da, const char** violation) {
  const auto* cue_sheet = contents_as<CueSheet>(block, MetadataType::CUESHEET);
  if (cue_sheet == nullptr) {
    // The message is a string literal, so the caller must not free it; `violation` itself may be
    // null.
    if (violation != nullptr) *violation = "block is not a CUESHEET";
    return false;
  }
  return legal_cue_sheet(*cue_sheet, check_cd_da, violation);
}

}  // namespace velk
