// What an image file says of itself in its first bytes: the MIME type, width, height, bits per
// pixel and palette size that a PICTURE block records. Our own small readers of the PNG, JPEG
// and GIF headers; anything else is not recognised.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velk::program {

struct ImageFacts {
  std::string mime_type;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;   // bits per pixel
  std::uint32_t colors = 0;  // palette entries of an indexed image; 0 otherwise
};

// The facts of a PNG, JPEG or GIF image; none for anything else, or for a header that is cut
// short or contradicts itself. Reads only within `bytes`.
std::optional<ImageFacts> probe_image(std::span<const std::uint8_t> bytes);

}  // namespace velk::program
