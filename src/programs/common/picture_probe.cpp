/*
 * Reads the type, size, depth and palette size of a picture straight from its header bytes,
 * without decoding image data. The entry point at the end picks a reader by signature, and each
 * reader relies on that match: the JPEG one starts behind a start marker it does not test again.
 * The byte helpers check no bounds, so a reader must prove the length before calling them. A PNG
 * whose palette chunk is not reached still returns its facts, with 0 colours.
 */
#include "common/picture_probe.h"

#include <algorithm>
#include <array>

namespace velk::program {

namespace {

std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint32_t{b[at]} << 8 | b[at + 1]; }
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint32_t{b[at + 1]} << 8 | b[at]; }

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// IHDR first, then the chunks up to the image data for a palette's size.
std::optional<ImageFacts> probe_png(std::span<const std::uint8_t> bytes) {
  std::size_t at = kPngSignature.size();
  // The smallest input accepted is 29 bytes: 8 of signature, 8 of chunk length and type, 13 of
  // IHDR contents. The fixed fields below can then be read without further checks.
  if (bytes.size() < at + 8 + 13 || be32(bytes, at) != 13 ||
      !starts_with(bytes.subspan(at + 4), std::array<std::uint8_t, 4>{'I', 'H', 'D', 'R'})) {
    return std::nullopt;
  }
  const std::size_t header = at + 8;
  ImageFacts facts{"image/png", be32(bytes, header), be32(bytes, header + 4), 0, 0};
  const std::uint32_t bit_depth = bytes[header + 8];
  const std::uint32_t colour_type = bytes[header + 9];
  std::uint32_t samples = 0;
  switch (colour_type) {
    case 0:
      samples = 1;
      break;  // grey
    case 2:
      samples = 3;
      break;  // RGB
    case 3:
      samples = 1;
      break;  // palette
    case 4:
      samples = 2;
      break;  // grey and alpha
    case 6:
      samples = 4;
      break;  // RGBA
    default:
      return std::nullopt;
  }
  if (bit_depth == 0 || bit_depth > 16 || facts.width == 0 || facts.height == 0) return std::nullopt;
  // The bit depth is per sample: 8-bit RGBA gives 8 * 4 = 32, a 4-bit palette image 4.
  facts.depth = bit_depth * samples;
  if (colour_type == 3) {
    at = header + 13 + 4;  // past IHDR's CRC
    // `at` starts at 33 while the input may end at 29, so the first test keeps the unsigned
    // subtraction from wrapping.
    while (at <= bytes.size() && bytes.size() - at >= 8) {
      const std::uint32_t length = be32(bytes, at);
      const auto type = bytes.subspan(at + 4, 4);
      if (starts_with(type, std::array<std::uint8_t, 4>{'P', 'L', 'T', 'E'})) {
        // Three bytes an entry, so a length of 768 gives 256 colours.
        facts.colors = length / 3;
        break;
      }
      if (starts_with(type, std::array<std::uint8_t, 4>{'I', 'D', 'A', 'T'})) break;
      // The first test must pass before the second may subtract length from the bytes left without
      // wrapping.
      if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) break;  // the chunk and its CRC
      at += 8 + std::size_t{length} + 4;
    }
  }
  return facts;
}

// The markers up to the first start of frame, which holds precision, height, width and the
// number of components.
std::optional<ImageFacts> probe_jpeg(std::span<const std::uint8_t> bytes) {
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill bytes
      ++at;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame header
    const std::uint32_t length = be16(bytes, at + 2);
    if (length < 2) return std::nullopt;
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding conditions) lie among the frame
    // markers but start no frame.
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      if (length < 8 || at + 2 + length > bytes.size()) return std::nullopt;
      const std::size_t frame = at + 4;
      ImageFacts facts{"image/jpeg", be16(bytes, frame + 3), be16(bytes, frame + 1), 0, 0};
      facts.depth = std::uint32_t{bytes[frame]} * bytes[frame + 5];
      if (facts.width == 0 || facts.depth == 0) return std::nullopt;  // a height of 0 may come later
      return facts;
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 ends
    // at 20.
    at += 2 + std::size_t{length};
  }
  return std::nullopt;
}

// The logical screen: width, height and the global colour table's size.
std::optional<ImageFacts> probe_gif(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 13) return std::nullopt;
  ImageFacts facts{"image/gif", le16(bytes, 6), le16(bytes, 8), 0, 0};
  const std::uint8_t packed = bytes[10];
  const std::uint32_t bits = (packed & 0x07u) + 1;
  facts.depth = bits;
  // A packed byte of 0xF7 gives 8 bits and 256 colours; 0x77 gives the same bits but has no global
  // table, so colors stays 0.
  if ((packed & 0x80u) != 0) facts.colors = 1u << bits;
  if (facts.width == 0 || facts.height == 0) return std::nullopt;
  return facts;
}

}  // namespace

std::optional<ImageFacts> probe_image(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, kPngSignature)) return probe_png(bytes);
  if (starts_with(bytes, std::array<std::uint8_t, 3>{0xFF, 0xD8, 0xFF})) return probe_jpeg(bytes);
  if (starts_with(bytes, std::array<std::uint8_t, 6>{'G', 'I', 'F', '8', '7', 'a'}) ||
      starts_with(bytes, std::array<std::uint8_t, 6>{'G', 'I', 'F', '8', '9', 'a'})) {
    return probe_gif(bytes);
  }
  return std::nullopt;
}

}  // namespace velk::program
