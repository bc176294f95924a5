// Shared helpers of the metadata objects: typed access to a block's contents and the length
// rule of each type.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "velk/format.h"

namespace velk::metadata_detail {

// The contents alternative that a type code carries.
constexpr std::size_t contents_index(MetadataType type) {
  const auto code = static_cast<std::uint32_t>(type);
  return code <= static_cast<std::uint32_t>(MetadataType::PICTURE) ? std::size_t{code}
                                                                   : std::variant_size_v<MetadataContents> - 1;
}

// True if the block's contents are the alternative its type code calls for.
[[nodiscard]] inline bool contents_match_type(const StreamMetadata& block) {
  return static_cast<std::uint32_t>(block.type) <= kMaxMetadataTypeCode &&
         block.data.index() == contents_index(block.type);
}

// The contents as T when the block's type is `type`, else null.
template <typename T>
T* contents_as(StreamMetadata& block, MetadataType type) {
  return block.type == type ? std::get_if<T>(&block.data) : nullptr;
}
template <typename T>
const T* contents_as(const StreamMetadata& block, MetadataType type) {
  return block.type == type ? std::get_if<T>(&block.data) : nullptr;
}

// Empties the array and gives its storage back.
template <typename T>
void release(std::vector<T>& array) {
  std::vector<T>().swap(array);
}

// Serialised contents lengths of the types whose length follows from their contents.
std::uint64_t seek_table_length(const SeekTable& table);
std::uint64_t vorbis_comment_length(const VorbisComment& comments);
std::uint64_t cue_sheet_length(const CueSheet& cue_sheet);

// A length too large for the field saturates (the serialiser refuses such a block).
inline std::uint32_t length_field(std::uint64_t length) {
  return length > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(length);
}

}  // namespace velk::metadata_detail
