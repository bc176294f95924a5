// The image headers a PICTURE's fields are read from: PNG, JPEG and GIF laid out by hand here,
// and headers cut short or contradicting themselves, which give nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/picture_probe.h"

namespace velk::program {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte by byte: GCC 12 at -O3 warns wrongly of overflows on vector range inserts here.
void append(Bytes& b, std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) b.push_back(byte);
}
void append(Bytes& b, const Bytes& bytes) {
  for (const std::uint8_t byte : bytes) b.push_back(byte);
}

// Most significant byte first: 600 in four bytes gives 0, 0, 2, 88. Bytes of the value above count
// are dropped.
void put_be(Bytes& b, std::uint32_t value, int count) {
  for (int i = count; i-- > 0;) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length counts the data alone, without the type and the CRC.
void chunk(Bytes& png, const char* type, const Bytes& data) {
  put_be(png, static_cast<std::uint32_t>(data.size()), 4);
  for (int i = 0; i < 4; ++i) png.push_back(static_cast<std::uint8_t>(type[i]));
  append(png, data);
  put_be(png, 0, 4);  // the CRC, which the probe does not need
}

Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type,
          unsigned palette_entries = 0) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_be(header, width, 4);
  put_be(header, height, 4);
  append(header, {bit_depth, colour_type, 0, 0, 0});
  chunk(b, "IHDR", header);
  // A chunk between IHDR and PLTE, so that the palette is found only by stepping over others.
  chunk(b, "tEXt", Bytes(7, 'x'));
  // Three bytes an entry: 16 entries make a chunk of 48 bytes.
  if (palette_entries > 0) chunk(b, "PLTE", Bytes(palette_entries * 3, 0));
  chunk(b, "IDAT", Bytes(10, 0));
  return b;
}

Bytes jpeg(std::uint8_t frame_marker, std::uint16_t width, std::uint16_t height, std::uint8_t components) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
  // A JPEG segment length includes its own two bytes: 16 is 2 and the 14 that follow.
  put_be(b, 16, 2);
  append(b, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  append(b, {0xFF, 0xC4});  // a Huffman table before the frame: not a frame header
  put_be(b, 4, 2);
  append(b, {0, 0});
  append(b, {0xFF, 0xFF, 0xFF, frame_marker});  // fill bytes first
  // Length 2, precision 1, height 2, width 2, component count 1, then 3 for each component: 17 for
  // three components.
  put_be(b, 8 + 3u * components, 2);
  b.push_back(8);
  // Height comes before width here, the reverse of PNG and GIF.
  put_be(b, height, 2);
  put_be(b, width, 2);
  b.push_back(components);
  for (std::uint8_t c = 0; c < components; ++c) append(b, {c, 0x11, 0});
  append(b, {0xFF, 0xD9});
  return b;
}

// Sizes are little-endian. The top bit of packed tells of a global colour table, its low three
// bits the table's size, and bits 4 to 6 the colour resolution less one. 0xF7 thus gives 2^(7+1) =
// 256 colours, while 0x02 has no table and is expected to give depth 3 and no colours.
Bytes gif(const char* version, std::uint16_t width, std::uint16_t height, std::uint8_t packed) {
  Bytes b;
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<std::uint8_t>(version[i]));
  append(b, {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(height),
             static_cast<std::uint8_t>(height >> 8), packed, 0, 0});
  return b;
}

TEST(PictureProbe, ImagesTellTheirFacts) {
  struct Case {
    const char* what;
    Bytes bytes;
    ImageFacts facts;
  };
  // Depth is bits per pixel over all channels: RGBA at 16 bits gives 4 * 16 = 64. For a palette
  // image it is the size of the index, here 4, and only there does PNG report colours.
  const Case cases[] = {
      {"PNG RGB", png(600, 400, 8, 2), {"image/png", 600, 400, 24, 0}},
      {"PNG RGBA 16-bit", png(32, 32, 16, 6), {"image/png", 32, 32, 64, 0}},
      {"PNG grey", png(1, 2, 1, 0), {"image/png", 1, 2, 1, 0}},
      {"PNG grey and alpha", png(5, 5, 8, 4), {"image/png", 5, 5, 16, 0}},
      {"PNG palette", png(16, 16, 4, 3, 16), {"image/png", 16, 16, 4, 16}},
      {"JPEG baseline colour", jpeg(0xC0, 1200, 900, 3), {"image/jpeg", 1200, 900, 24, 0}},
      {"JPEG progressive grey", jpeg(0xC2, 64, 48, 1), {"image/jpeg", 64, 48, 8, 0}},
      {"GIF89a with a colour table", gif("GIF89a", 320, 200, 0xF7), {"image/gif", 320, 200, 8, 256}},
      {"GIF87a without one", gif("GIF87a", 10, 20, 0x02), {"image/gif", 10, 20, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ImageFacts> facts = probe_image(c.bytes);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->mime_type, c.facts.mime_type);
    EXPECT_EQ(facts->width, c.facts.width);
    EXPECT_EQ(facts->height, c.facts.height);
    EXPECT_EQ(facts->depth, c.facts.depth);
    EXPECT_EQ(facts->colors, c.facts.colors);
  }
}

TEST(PictureProbe, WhatIsNoImageGivesNothing) {
  // PNG defines no colour type 5.
  Bytes bad_colour = png(4, 4, 8, 5);
  Bytes zero_width = png(0, 4, 8, 2);
  Bytes cut_png = png(4, 4, 8, 2);
  // Signature 8, chunk length 4, type 4 and width 4 make 20, so the height is missing.
  cut_png.resize(20);
  Bytes cut_jpeg = jpeg(0xC0, 10, 10, 3);
  // Takes the two-byte end marker and two of the three component entries, leaving the frame
  // segment shorter than its stated length.
  cut_jpeg.resize(cut_jpeg.size() - 8);
  // The scan marker 0xDA arrives before any frame header has given a size.
  Bytes scan_first = {0xFF, 0xD8, 0xFF, 0xDA, 0, 4, 0, 0};
  const Bytes cases[] = {{},
                         {'B', 'M', 0, 0},
                         bad_colour,
                         zero_width,
                         cut_png,
                         cut_jpeg,
                         scan_first,
                         gif("GIF89a", 0, 5, 0),
                         {'G', 'I', 'F', '8', '9', 'a', 1}};
  for (const Bytes& bytes : cases) EXPECT_FALSE(probe_image(bytes)) << bytes.size();
  // A PNG cut inside its chunks after IHDR keeps what IHDR said.
  Bytes palette = png(8, 8, 8, 3, 4);
  // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so the cut falls in the header of the
  // tEXt chunk, before PLTE. The image is still recognised, with its colours left at 0.
  palette.resize(40);
  const std::optional<ImageFacts> facts = probe_image(palette);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->colors, 0u);
}

}  // namespace
}  // namespace velk::program
