// Editing a PICTURE block: each field set on a copy, checked, then swapped in, so that a
// refused value leaves the block as it was.
#include "format/allocation.h"
#include "metadata/block_contents.h"
#include "velk/metadata.h"

namespace velk {

using namespace metadata_detail;

namespace {

template <typename Edit>
bool edit_picture(StreamMetadata& block, Edit edit) {
  const Picture* picture = contents_as<Picture>(block, MetadataType::PICTURE);
  if (picture == nullptr) return false;
  Picture changed;
  if (!allocating([&] {
        changed = *picture;
        edit(changed);
      })) {
    return false;
  }
  if (!legal_picture(changed)) return false;
  block.length = static_cast<std::uint32_t>(picture_length(changed));
  block.data = std::move(changed);
  return true;
}

}  // namespace

bool picture_set_mime_type(StreamMetadata& block, std::string_view mime_type) {
  return edit_picture(block, [&](Picture& picture) { picture.mime_type.assign(mime_type); });
}

bool picture_set_description(StreamMetadata& block, std::string_view description) {
  return edit_picture(block, [&](Picture& picture) { picture.description.assign(description); });
}

bool picture_set_data(StreamMetadata& block, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxMetadataLength) return false;  // before copying what cannot fit
  return edit_picture(block, [&](Picture& picture) { picture.data.assign(data.begin(), data.end()); });
}

}  // namespace velk
