// A picture file made into a PICTURE block, for velk's --picture and velk-tag's --add-picture:
// the same rules and messages in both. The MIME type, size and depth come from the image's
// own header (PNG, JPEG or GIF); any other file needs its MIME type given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velk/format.h"

namespace velk::program {

// One picture as the options give it.
struct PictureRequest {
  std::string file;
  std::uint32_t type = static_cast<std::uint32_t>(PictureType::FRONT_COVER);
  std::string description;
  std::optional<std::string> mime_type;  // given: the file is taken as it is
};

// The values of --picture-type, --picture-description and --picture-mime given before any
// --picture: they wait for the first. Given after a --picture they are its own.
struct PendingPictureFields {
  std::optional<std::uint32_t> type;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;
  bool empty() const { return !type && !description && !mime_type; }
};

// Applies the pending fields to the request; they are then cleared.
void apply_picture_fields(PendingPictureFields& pending, PictureRequest& request);

// A --picture-type value: a whole number from 0 to 20.
std::optional<std::uint32_t> parse_picture_type(std::string_view text);

// The PICTURE block of the request, or none with `error` saying why (the file cannot be read,
// passes 16 MiB, is no image the readers know and has no MIME type given, or breaks a rule
// of the format). The error text has no file name or option in front.
std::unique_ptr<StreamMetadata> load_picture(const PictureRequest& request, std::string& error);

// The rules pictures must keep together (one icon of each kind, type 1 a 32x32 PNG), for
// the pictures a stream would hold; the reason when they are broken.
std::optional<std::string> picture_set_problem(std::span<const StreamMetadata* const> blocks);

}  // namespace velk::program
