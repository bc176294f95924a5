// Comparing two metadata blocks field by field.
#include <cstring>

#include "metadata/block_contents.h"
#include "velk/metadata.h"

namespace velk {

namespace {

bool same_catalog_number(const CueSheet& a, const CueSheet& b) {
  // Compared as texts: whatever follows the terminating NUL does not count.
  const auto text = [](const CueSheet& sheet) {
    // The search is bounded by the array's size, so a number that fills the array without a NUL is
    // still read within it.
    const auto& mcn = sheet.media_catalog_number;
    return std::string_view(mcn.data(), ::strnlen(mcn.data(), mcn.size()));
  };
  return text(a) == text(b);
}

bool same_track(const CueSheetTrack& a, const CueSheetTrack& b) {
  return a.offset == b.offset && a.number == b.number && a.isrc == b.isrc && a.type == b.type &&
         a.pre_emphasis == b.pre_emphasis && a.indices == b.indices;
}

bool same_cue_sheet(const CueSheet& a, const CueSheet& b) {
  if (!same_catalog_number(a, b) || a.lead_in != b.lead_in || a.is_cd != b.is_cd) return false;
  if (a.tracks.size() != b.tracks.size()) return false;
  for (std::size_t i = 0; i < a.tracks.size(); ++i) {
    if (!same_track(a.tracks[i], b.tracks[i])) return false;
  }
  return true;
}

}  // namespace

// The position flag and the stated length count as well as the contents, so two blocks with equal
// contents differ if only one is the last.
bool block_equal(const StreamMetadata& a, const StreamMetadata& b) {
  if (a.type != b.type || a.is_last != b.is_last || a.length != b.length) return false;
  // Equal types do not prove equal alternatives, and std::get below throws on a mismatch.
  if (a.data.index() != b.data.index()) return false;
  // Cue sheets go field by field because of their catalog number; the others use their own ==.
  if (const auto* sheet = std::get_if<CueSheet>(&a.data)) return same_cue_sheet(*sheet, std::get<CueSheet>(b.data));
  return a.data == b.data;
}

}  // namespace velk
