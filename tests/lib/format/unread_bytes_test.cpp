// Naming the bytes after a stream from their first and last bytes, however they are handed in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/unread_bytes.h"

namespace velk {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes id3v1() {
  Bytes tag(128, ' ');
  std::memcpy(tag.data(), "TAG", 3);
  return tag;
}

void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An APE tag of `items` bytes of items and a footer, with a header first when asked.
Bytes ape_tag(std::size_t items, bool header) {
  const auto part = [&](std::uint32_t flags) {
    Bytes bytes = text("APETAGEX");
    bytes.resize(32, 0);
    put_le32(bytes, 8, 2000);
    put_le32(bytes, 12, static_cast<std::uint32_t>(items + 32));
    put_le32(bytes, 20, flags);
    return bytes;
  };
  Bytes tag = header ? part(0xA0000000u) : Bytes{};
  tag.resize(tag.size() + items, 'x');
  const Bytes footer = part(header ? 0x80000000u : 0);
  tag.insert(tag.end(), footer.begin(), footer.end());
  return tag;
}

Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The kind of `bytes` handed in pieces of every size from one byte up.
void expect_kind(const Bytes& bytes, UnreadKind kind) {
  for (std::size_t piece = 1; piece <= bytes.size() + 1; piece = piece * 2 + 1) {
    UnreadBytes rest;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      rest.add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    EXPECT_EQ(rest.count(), bytes.size()) << "pieces of " << piece;
    EXPECT_EQ(rest.kind(), kind) << "pieces of " << piece;
  }
}

TEST(UnreadBytes, NamesWhatFollowsAStream) {
  expect_kind({}, UnreadKind::NONE);
  expect_kind(joined(text("vElK"), Bytes(5000, 7)), UnreadKind::STREAM);
  expect_kind(text("vEl"), UnreadKind::BYTES);
  expect_kind(Bytes(300, 0), UnreadKind::BYTES);
  expect_kind(id3v1(), UnreadKind::ID3V1_TAG);
  expect_kind(joined(Bytes{0}, id3v1()), UnreadKind::BYTES);  // more than the tag
  expect_kind(ape_tag(49, true), UnreadKind::APE_TAG);
  expect_kind(ape_tag(1000, false), UnreadKind::APE_TAG);
  expect_kind(joined(ape_tag(49, true), id3v1()), UnreadKind::APE_AND_ID3V1_TAGS);
  expect_kind(joined(Bytes(10, 1), ape_tag(49, true)), UnreadKind::BYTES);  // bytes before the tag
  Bytes short_size = ape_tag(49, false);
  put_le32(short_size, short_size.size() - 32 + 12, 20);  // says less than the footer
  expect_kind(short_size, UnreadKind::BYTES);
}

TEST(UnreadBytes, BytesNotSeenCountButNameNothing) {
  UnreadBytes rest;
  rest.add(text("vElK"));
  rest.add_unseen(1'000'000);
  rest.add(Bytes(160, 0));
  EXPECT_EQ(rest.count(), 1'000'164u);
  EXPECT_EQ(rest.kind(), UnreadKind::STREAM);
  UnreadBytes tag_at_end;
  tag_at_end.add(Bytes(100, 1));
  tag_at_end.add_unseen(5000);
  tag_at_end.add(id3v1());
  EXPECT_EQ(tag_at_end.kind(), UnreadKind::BYTES);  // a tag, but after other bytes
}

}  // namespace
}  // namespace velk
