/*
 * Turns a picture request into a metadata block. The file is read whole into memory, its bytes are
 * probed for the image's type and dimensions, and the assembled picture must pass the format's
 * rules before a block is allocated and takes it over. Each step that fails ends the load with a
 * null block and its reason in `error`. Helpers fill a request from pending option values and
 * check the pictures of several blocks together.
 */
#include "common/picture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/allocation.h"
#include "common/c_numbers.h"
#include "common/owned_file.h"
#include "common/picture_probe.h"
#include "velk/metadata.h"

namespace velk::program {

namespace {

// The largest picture data a block can hold with its fixed fields and no texts.
constexpr std::size_t kMaxPictureData = kMaxMetadataLength - kPictureFixedLength;

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  const OwnedFile file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  std::uint8_t piece[65536];
  for (;;) {
    const std::size_t got = std::fread(piece, 1, sizeof piece, file.get());
    if (got == 0) break;
    // Tested before the append, so `bytes` never grows past the limit and an endless input is
    // given up at the first piece that would pass it.
    if (bytes.size() + got > kMaxPictureData) {
      error = "it is larger than a picture block can hold (16 MiB)";
      return false;
    }
    if (!allocating([&] { bytes.insert(bytes.end(), piece, piece + got); })) {
      error = "out of memory reading it";
      return false;
    }
  }
  // fread returns 0 at the end of the file and on an error alike; without this test a read that
  // failed halfway would pass for a complete picture.
  if (std::ferror(file.get())) {
    error = std::string("cannot read it: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

// A field that is not pending leaves the request's own value, so a picture with no type given
// stays a front cover.
void apply_picture_fields(PendingPictureFields& pending, PictureRequest& request) {
  if (pending.type) request.type = *pending.type;
  if (pending.description) request.description = *pending.description;
  if (pending.mime_type) request.mime_type = *pending.mime_type;
  pending = {};
}

std::optional<std::uint32_t> parse_picture_type(std::string_view text) {
  const std::optional<std::uint64_t> value =
      whole_number(text, static_cast<std::uint32_t>(PictureType::PUBLISHER_LOGOTYPE));
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::unique_ptr<StreamMetadata> load_picture(const PictureRequest& request, std::string& error) {
  std::vector<std::uint8_t> data;
  if (!read_whole_file(request.file, data, error)) return nullptr;
  Picture picture;
  picture.type = static_cast<PictureType>(request.type);
  picture.description = request.description;
  // A given MIME type wins over the probed one. With it a file the probe does not know is still
  // accepted, its dimensions left as a new Picture has them.
  if (request.mime_type) {
    picture.mime_type = *request.mime_type;
    // The facts of an image the readers know, even when its MIME type is given.
    if (const std::optional<ImageFacts> facts = probe_image(data)) {
      picture.width = facts->width;
      picture.height = facts->height;
      picture.depth = facts->depth;
      picture.colors = facts->colors;
    }
  } else if (const std::optional<ImageFacts> facts = probe_image(data)) {
    picture.mime_type = facts->mime_type;
    picture.width = facts->width;
    picture.height = facts->height;
    picture.depth = facts->depth;
    picture.colors = facts->colors;
  } else {
    error = "it is not a PNG, JPEG or GIF image; give its MIME type with --picture-mime";
    return nullptr;
  }
  picture.data = std::move(data);
  const char* violation = nullptr;
  if (!legal_picture(picture, &violation)) {
    error = violation;
    return nullptr;
  }
  std::unique_ptr<StreamMetadata> block = block_new(MetadataType::PICTURE);
  if (!block) {
    error = "out of memory";
    return nullptr;
  }
  // The length has to be taken before the next line moves the picture's texts and data away.
  block->length = static_cast<std::uint32_t>(picture_length(picture));
  block->data = std::move(picture);
  return block;
}

std::optional<std::string> picture_set_problem(std::span<const StreamMetadata* const> blocks) {
  std::vector<const Picture*> pictures;
  for (const StreamMetadata* block : blocks) {
    // Blocks of other kinds are passed over, so a mixed list may be given; the pointers borrow
    // from the blocks.
    if (const auto* picture = std::get_if<Picture>(&block->data)) pictures.push_back(picture);
  }
  const char* violation = nullptr;
  if (legal_picture_set(pictures, &violation)) return std::nullopt;
  return std::string(violation);
}

}  // namespace velk::program
