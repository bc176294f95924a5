// Metadata objects: creating, copying, comparing and editing single metadata blocks.
//
// Every operation that changes the size of a block's contents recomputes the block's length
// field, so it always matches what the serialiser writes. Operations report only success or
// failure (false, null or -1): a wrong block type, an index out of range, an illegal entry, a
// count the stream cannot carry, or memory running out. A failed operation leaves the block
// exactly as it was.
//
// The copy flag of the operations that store a caller's entry, track or data: true stores a
// copy and the caller keeps its own; false takes the caller's storage over (a move), leaving
// the caller's object empty, but only when the operation succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/format.h"

namespace velk {

// ---- Blocks -------------------------------------------------------------------------------

// A block of the given type with the type's defaults; null for a type above 126 or when memory
// runs out. A new VORBIS_COMMENT block carries the vendor string kVendorString.
std::unique_ptr<StreamMetadata> block_new(MetadataType type);

// A deep copy; null when memory runs out or when the block's contents do not fit its type and
// length (a block whose data is missing is not copied).
std::unique_ptr<StreamMetadata> block_clone(const StreamMetadata& block);

inline void block_delete(std::unique_ptr<StreamMetadata>& block) { block.reset(); }

// Releases what the block owns; type, is-last flag and length stay as they are.
void block_delete_contents(StreamMetadata& block);

[[nodiscard]] bool block_equal(const StreamMetadata& a, const StreamMetadata& b);

// APPLICATION: replaces the data; length becomes 4 + data.size().
[[nodiscard]] bool application_set_data(StreamMetadata& block, std::vector<std::uint8_t>& data, bool copy);

// ---- Seek tables --------------------------------------------------------------------------

[[nodiscard]] bool seek_table_resize(StreamMetadata& block, std::uint32_t num_points);  // new points: placeholders
[[nodiscard]] bool seek_table_set_point(StreamMetadata& block, std::uint32_t index, const SeekPoint& point);
[[nodiscard]] bool seek_table_insert_point(StreamMetadata& block, std::uint32_t index, const SeekPoint& point);
[[nodiscard]] bool seek_table_delete_point(StreamMetadata& block, std::uint32_t index);
[[nodiscard]] bool seek_table_is_legal(const StreamMetadata& block);

// Template building: points carrying only a target sample number (offset and frame samples 0).
[[nodiscard]] bool seek_table_add_placeholders(StreamMetadata& block, std::uint32_t count);
[[nodiscard]] bool seek_table_add_point(StreamMetadata& block, std::uint64_t sample_number);
[[nodiscard]] bool seek_table_add_points(StreamMetadata& block, std::span<const std::uint64_t> sample_numbers);
// count points at total * j / count, j = 0 .. count - 1.
[[nodiscard]] bool seek_table_add_spaced_points(StreamMetadata& block, std::uint32_t count,
                                                std::uint64_t total_samples);
// Sorts and removes duplicates (freed slots become placeholders at the end); compact drops them.
[[nodiscard]] bool seek_table_sort(StreamMetadata& block, bool compact);

// ---- Pictures -----------------------------------------------------------------------------

// Each sets one field of a PICTURE block and its length; false (the block as it was) for
// another type, a MIME type that is not printable ASCII, a description that is not UTF-8,
// contents that would pass what a block can hold, or memory running out.
[[nodiscard]] bool picture_set_mime_type(StreamMetadata& block, std::string_view mime_type);
[[nodiscard]] bool picture_set_description(StreamMetadata& block, std::string_view description);
[[nodiscard]] bool picture_set_data(StreamMetadata& block, std::span<const std::uint8_t> data);

// ---- Vorbis comments ----------------------------------------------------------------------

// The vendor string must be well-formed UTF-8; an empty entry empties it.
[[nodiscard]] bool comments_set_vendor(StreamMetadata& block, VorbisCommentEntry& entry, bool copy);
[[nodiscard]] bool comments_resize(StreamMetadata& block, std::uint32_t num_comments);  // new comments: empty
// The entry must be a legal NAME=value entry.
[[nodiscard]] bool comments_set(StreamMetadata& block, std::uint32_t index, VorbisCommentEntry& entry, bool copy);
[[nodiscard]] bool comments_insert(StreamMetadata& block, std::uint32_t index, VorbisCommentEntry& entry, bool copy);
[[nodiscard]] bool comments_append(StreamMetadata& block, VorbisCommentEntry& entry, bool copy);
// Replaces the first comment with the entry's field name in place (appends when there is none);
// with all, later comments of that name are deleted.
[[nodiscard]] bool comments_replace(StreamMetadata& block, VorbisCommentEntry& entry, bool all, bool copy);
[[nodiscard]] bool comments_delete(StreamMetadata& block, std::uint32_t index);

// Index of the first comment at or after offset whose field name is `name` (ASCII case
// ignored), or -1.
std::int64_t comments_find(const StreamMetadata& block, std::uint32_t offset, std::string_view name);
// 1 when the first match was deleted, 0 when nothing matched, -1 when the deletion failed.
int comments_remove_first(StreamMetadata& block, std::string_view name);
// Number of comments deleted, or -1 when a deletion failed.
std::int64_t comments_remove_all(StreamMetadata& block, std::string_view name);

// Builds NAME=value from a legal name and a well-formed UTF-8 value.
[[nodiscard]] bool comment_from_name_value(VorbisCommentEntry& entry, std::string_view name, std::string_view value);
// Splits a legal entry at its first "=".
[[nodiscard]] bool comment_to_name_value(const VorbisCommentEntry& entry, std::string& name, std::string& value);
// True if the entry's field name (before its first "=") equals name, ASCII case ignored.
[[nodiscard]] bool comment_name_matches(const VorbisCommentEntry& entry, std::string_view name);

// ---- Cue sheets ---------------------------------------------------------------------------

inline constexpr std::size_t kMaxCueSheetTracks = 255;   // the 8-bit track count
inline constexpr std::size_t kMaxCueSheetIndices = 255;  // the 8-bit index count of a track

std::unique_ptr<CueSheetTrack> cue_track_new();
std::unique_ptr<CueSheetTrack> cue_track_clone(const CueSheetTrack& track);
inline void cue_track_delete(std::unique_ptr<CueSheetTrack>& track) { track.reset(); }

[[nodiscard]] bool cue_sheet_resize_indices(StreamMetadata& block, std::uint32_t track, std::uint32_t num_indices);
[[nodiscard]] bool cue_sheet_insert_index(StreamMetadata& block, std::uint32_t track, std::uint32_t position,
                                          const CueSheetIndex& index);
[[nodiscard]] bool cue_sheet_insert_blank_index(StreamMetadata& block, std::uint32_t track, std::uint32_t position);
[[nodiscard]] bool cue_sheet_delete_index(StreamMetadata& block, std::uint32_t track, std::uint32_t position);
[[nodiscard]] bool cue_sheet_resize_tracks(StreamMetadata& block, std::uint32_t num_tracks);
// copy false takes over the track's index array (the track is left without index points).
[[nodiscard]] bool cue_sheet_set_track(StreamMetadata& block, std::uint32_t index, CueSheetTrack& track, bool copy);
[[nodiscard]] bool cue_sheet_insert_track(StreamMetadata& block, std::uint32_t index, CueSheetTrack& track, bool copy);
[[nodiscard]] bool cue_sheet_insert_blank_track(StreamMetadata& block, std::uint32_t index);
[[nodiscard]] bool cue_sheet_delete_track(StreamMetadata& block, std::uint32_t index);
// The legality check of the stream format; on failure, violation (when given) names the rule.
[[nodiscard]] bool cue_sheet_is_legal(const StreamMetadata& block, bool check_cd_da, const char** violation = nullptr);

}  // namespace velk
