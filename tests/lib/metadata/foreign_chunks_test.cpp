// The chunk walk of WAVE, RF64 and AIFF files and the store that keeps a file's other bytes:
// what is stored comes back as the file's own bytes, split and joined across blocks, and every
// damage to the store or disagreement with the stream is found.
#include "velk/foreign_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies exactly four characters, as chunk identifiers have no terminator on disk; a tag with
// fewer letters needs its own padding, as the trailing space in "fmt " shows.
void put(Bytes& out, const char* tag) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(tag[k]));
}
// Lowest byte first, as RIFF stores numbers: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void put_le(Bytes& out, std::uint64_t value, unsigned bytes) {
  for (unsigned k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
// Highest byte first, as AIFF stores numbers. The loop tests k before lowering it, so the body
// sees bytes - 1 down to 0 and the unsigned counter ends the loop before a wrapped value is used.
void put_be(Bytes& out, std::uint64_t value, unsigned bytes) {
  for (unsigned k = bytes; k-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
// The size field counts the body alone, while an odd body is followed by a zero byte it does not
// count. A 5-byte LIST therefore says 5 but takes 4 + 4 + 5 + 1 = 14 bytes, and the next chunk
// starts on an even offset.
void chunk(Bytes& out, const char* tag, const Bytes& body, bool big_endian = false) {
  put(out, tag);
  big_endian ? put_be(out, body.size(), 4) : put_le(out, body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}

constexpr unsigned kSamples = 101;  // 16-bit stereo: 404 bytes

// RIFF WAVE: fmt, an odd LIST before the data, the data, an odd chunk after it.
Bytes wave_file(std::size_t junk_before = 5) {
  // The form type goes into the body because the RIFF size covers it along with the chunks, but
  // not the tag and the size field themselves. With the default LIST that is 4 + 24 + 14 + 412 +
  // 12 = 466, in a file of 474 bytes.
  Bytes body;
  put(body, "WAVE");
  Bytes format;
  put_le(format, 1, 2), put_le(format, 2, 2), put_le(format, 44100, 4), put_le(format, 44100 * 4, 4);
  put_le(format, 4, 2), put_le(format, 16, 2);
  chunk(body, "fmt ", format);
  chunk(body, "LIST", Bytes(junk_before, 'x'));
  Bytes data(kSamples * 4);
  for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(k * 7);
  chunk(body, "data", data);
  chunk(body, "iXML", Bytes(3, 'y'));
  Bytes file;
  put(file, "RIFF");
  put_le(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The callback reports success for each read, so a refusal in these tests comes from the file's
// bytes or its size and not from a failed read.
WalkResult walk(const Bytes& file) {
  return walk_container(
      [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        std::memcpy(out.data(), file.data() + offset, out.size());
        return true;
      },
      file.size());
}

// The file's bytes other than its samples, as the encoder stores them.
ForeignChunks chunks_of(const Bytes& file, const ContainerLayout& layout) {
  // The cut is made at the first sample, not at the data chunk, so the data chunk's own header
  // belongs to the bytes before. In the default WAVE file the samples fill 58 to 462: 58 bytes go
  // before, the last 12 go after, and the 404 between are left out.
  ForeignChunks chunks;
  chunks.form = layout.form;
  chunks.before.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(layout.data_offset));
  chunks.after.assign(file.begin() + static_cast<std::ptrdiff_t>(layout.data_offset + layout.data_bytes), file.end());
  return chunks;
}

std::vector<Bytes> pieces_of(const ForeignChunks& chunks) {
  std::vector<std::unique_ptr<StreamMetadata>> blocks;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(make_foreign_chunks_blocks(chunks, blocks));
  std::vector<Bytes> pieces;
  for (const auto& block : blocks) {
    EXPECT_TRUE(is_foreign_chunks_block(*block));
    const Bytes& data = std::get<Application>(block->data).data;
    // The block's length also counts the four-byte application ID, which is not part of the data.
    EXPECT_EQ(block->length, 4 + data.size());
    EXPECT_LE(block->length, kMaxMetadataLength);
    pieces.push_back(data);
  }
  return pieces;
}

// Channels, bits per sample and samples per channel, matching wave_file: 2 x 2 bytes x 101 gives
// its 404 data bytes.
const StreamShape kShape{2, 16, kSamples};

TEST(ForeignStore, WaveComesBackAsItsOwnBytes) {
  const Bytes file = wave_file();
  const WalkResult walked = walk(file);
  ASSERT_TRUE(walked.layout) << walked.reason;
  EXPECT_EQ(walked.layout->data_bytes, kSamples * 4);
  EXPECT_EQ(walked.layout->frame_bytes, 4u);
  const ForeignChunks chunks = chunks_of(file, *walked.layout);
  const std::vector<Bytes> pieces = pieces_of(chunks);
  ASSERT_EQ(pieces.size(), 1u);
  const ForeignCheck check = check_foreign_chunks(pieces, kShape);
  ASSERT_TRUE(check.chunks) << check.damage;
  EXPECT_EQ(check.chunks->before, chunks.before);
  EXPECT_EQ(check.chunks->after, chunks.after);
  // The header, the LIST chunk with its pad, and the data chunk's header.
  EXPECT_EQ(check.chunks->before.size(), 12u + 24 + 14 + 8);
  EXPECT_EQ(check.chunks->after.size(), 12u);  // the iXML chunk with its pad
}

TEST(ForeignStore, SplitAcrossBlocksAndJoined) {
  // The LIST body alone is larger than one piece can carry, so a second piece is needed, and the
  // first must be filled completely before it starts.
  const Bytes file = wave_file(kForeignPieceBytes + 1000);
  const WalkResult walked = walk(file);
  ASSERT_TRUE(walked.layout) << walked.reason;
  const ForeignChunks chunks = chunks_of(file, *walked.layout);
  const std::vector<Bytes> pieces = pieces_of(chunks);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), kForeignPieceHeaderBytes + kForeignPieceBytes);
  const ForeignCheck check = check_foreign_chunks(pieces, kShape);
  ASSERT_TRUE(check.chunks) << check.damage;
  EXPECT_EQ(check.chunks->before, chunks.before);
  // Out of order, or one missing, they are damaged.
  EXPECT_FALSE(check_foreign_chunks(std::vector<Bytes>{pieces[1], pieces[0]}, kShape).chunks);
  EXPECT_FALSE(check_foreign_chunks(std::vector<Bytes>{pieces[0]}, kShape).chunks);
}

TEST(ForeignStore, DamageAndDisagreementAreFound) {
  const Bytes file = wave_file();
  const ForeignChunks chunks = chunks_of(file, *walk(file).layout);
  const Bytes good = pieces_of(chunks)[0];
  // The damage changes the stored piece and the shape is what the stream claims, so a case can
  // break the store, or leave it whole and make the stream disagree with it.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    StreamShape shape;
  };
  // Where the store begins inside a piece. The offsets below count from here: the magic at 0, the
  // version at 4, the form at 5, and the file's own bytes from 24 on, where the LIST chunk follows
  // the 12-byte RIFF header and the 24-byte fmt chunk.
  const std::size_t store = kForeignPieceHeaderBytes;
  // Flipping bit 1 of the LIST size turns 5 into 7, so the chunk would take 16 bytes instead of 14
  // and the walk would miss the data header. One channel of 202 samples fills the same 404 bytes
  // as two of 101, so the byte count alone cannot tell them apart.
  const Case cases[] = {
      {"a byte short", [](Bytes& piece) { piece.pop_back(); }, kShape},
      {"a byte more", [](Bytes& piece) { piece.push_back(0); }, kShape},
      {"magic", [&](Bytes& piece) { piece[store] = 'V'; }, kShape},
      {"version", [&](Bytes& piece) { piece[store + 4] = 2; }, kShape},
      {"unknown form", [&](Bytes& piece) { piece[store + 5] = 9; }, kShape},
      {"form of another container", [&](Bytes& piece) { piece[store + 5] = 3; }, kShape},
      {"RIFF size", [&](Bytes& piece) { piece[store + 24 + 4] ^= 2; }, kShape},
      {"LIST size", [&](Bytes& piece) { piece[store + 24 + 36 + 4] ^= 2; }, kShape},
      {"samples", [](Bytes&) {}, {2, 16, kSamples + 1}},
      {"channels", [](Bytes&) {}, {1, 16, kSamples * 2}},
      {"sample width", [](Bytes&) {}, {2, 24, kSamples}},
  };
  for (const Case& c : cases) {
    Bytes piece = good;
    c.damage(piece);
    const ForeignCheck check = check_foreign_chunks(std::vector<Bytes>{piece}, c.shape);
    EXPECT_FALSE(check.chunks) << c.what;
    EXPECT_FALSE(check.damage.empty()) << c.what;
  }
  // Narrower samples in the same bytes frame the same chunks.
  EXPECT_TRUE(check_foreign_chunks(std::vector<Bytes>{good}, {2, 12, kSamples}).chunks);
}

// AIFF-C "sowt" with an SSND offset: little-endian samples after the offset bytes.
Bytes aifc_file(std::uint32_t offset, const char* compression) {
  Bytes body;
  put(body, "AIFC");
  Bytes common;
  // One channel, 3 frames and 24 bits make 9 bytes of sound, the 9 that the SSND body adds below.
  put_be(common, 1, 2), put_be(common, 3, 4), put_be(common, 24, 2);
  const std::uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  common.insert(common.end(), rate, rate + 10);
  put(common, compression);
  common.push_back(0), common.push_back(0);  // an empty name
  chunk(body, "COMM", common, true);
  Bytes sound;
  // The SSND body opens with its offset and block size, four bytes each; the samples start only
  // after the offset bytes that follow them.
  put_be(sound, offset, 4), put_be(sound, 0, 4);
  sound.resize(sound.size() + offset + 9, 1);
  chunk(body, "SSND", sound, true);
  Bytes file;
  put(file, "FORM");
  put_be(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST(ContainerWalk, AiffC) {
  const WalkResult walked = walk(aifc_file(3, "sowt"));
  ASSERT_TRUE(walked.layout) << walked.reason;
  EXPECT_EQ(walked.layout->form, ContainerForm::aiff_c);
  EXPECT_TRUE(walked.layout->little_endian);
  EXPECT_EQ(walked.layout->data_offset, 12u + 8 + 24 + 8 + 8 + 3);
  EXPECT_EQ(walked.layout->data_bytes, 9u);
  EXPECT_FALSE(walk(aifc_file(3, "ima4")).layout);
}

// Writers that leave out the last chunk's pad byte say so in the RIFF size too; the file is
// kept as it is.
TEST(ContainerWalk, TheLastPadByteMayBeMissing) {
  // The RIFF size is 466, or 0x1D2, so taking one from its low byte needs no borrow. It becomes
  // 465 for a file of 473 bytes, and the bytes after the samples shrink from 12 to 11.
  Bytes file = wave_file();
  file.pop_back();
  file[4] -= 1;
  const WalkResult walked = walk(file);
  ASSERT_TRUE(walked.layout) << walked.reason;
  const ForeignChunks chunks = chunks_of(file, *walked.layout);
  const ForeignCheck check = check_foreign_chunks(pieces_of(chunks), kShape);
  ASSERT_TRUE(check.chunks) << check.damage;
  EXPECT_EQ(check.chunks->after, chunks.after);
}

TEST(ContainerWalk, SizesThatDoNotDescribeTheFile) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  // Cutting two bytes takes the pad and a byte of the iXML body, so this is not the missing pad
  // that is accepted. The lying data size grows from 404 to 420 and would end at 478, past the
  // file's 474. Renaming "fmt " leaves the data chunk with no format ahead of it.
  const Case cases[] = {
      {"cut inside the last chunk", [](Bytes& file) { file.erase(file.end() - 2, file.end()); }},
      {"a byte after the last chunk", [](Bytes& file) { file.push_back(0); }},
      {"a data size that lies", [](Bytes& file) { file[12 + 24 + 14 + 4] += 16; }},
      {"data before fmt", [](Bytes& file) { std::memcpy(file.data() + 12, "fmx ", 4); }},
      {"an RF64 without ds64", [](Bytes& file) { std::memcpy(file.data(), "RF64", 4); }},
      {"not a container", [](Bytes& file) { std::memcpy(file.data() + 8, "WAVF", 4); }},
      {"too short", [](Bytes& file) { file.resize(10); }},
  };
  for (const Case& c : cases) {
    Bytes file = wave_file();
    c.change(file);
    const WalkResult walked = walk(file);
    EXPECT_FALSE(walked.layout) << c.what;
    EXPECT_FALSE(walked.reason.empty()) << c.what;
  }
}

}  // namespace
}  // namespace velk
