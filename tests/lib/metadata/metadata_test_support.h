// Small builders shared by the metadata object tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velk/metadata.h"

namespace velk::testing {

inline VorbisCommentEntry entry_of(std::string_view text) {
  VorbisCommentEntry entry;
  entry.entry.assign(text.begin(), text.end());
  return entry;
}

inline std::vector<std::string> comment_texts(const StreamMetadata& block) {
  std::vector<std::string> texts;
  for (const VorbisCommentEntry& comment : std::get<VorbisComment>(block.data).comments) {
    texts.emplace_back(comment.view());
  }
  return texts;
}

// A VORBIS_COMMENT block holding the given comments, appended with copies.
inline std::unique_ptr<StreamMetadata> comments_block(const std::vector<std::string>& texts) {
  auto block = block_new(MetadataType::VORBIS_COMMENT);
  for (const std::string& text : texts) {
    VorbisCommentEntry entry = entry_of(text);
    if (!comments_append(*block, entry, true)) return nullptr;
  }
  return block;
}

}  // namespace velk::testing
