/*
 * Parses the bodies of STREAMINFO, seek table, Vorbis comment, cue sheet and picture blocks from a
 * bit buffer into records. A reader is given the block's length and, on success, has used up
 * exactly that many bytes, so the input stands at the next block. Lengths and counts found inside
 * a block are checked against what is left of it before memory is sized by them. A failure is
 * returned at once and can leave the input inside the block and the record partly filled.
 */
#include "decoder/metadata_contents_reader.h"
#include "format/allocation.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace velk {

namespace {

// Bytes are appended in slices of this size, so memory follows what has arrived.
constexpr std::uint32_t kByteSlice = 1u << 16;

// Summed from field widths in bits, then turned into bytes. These sizes are charged to the block
// before the fields are read, so they must match what the reader below consumes.
constexpr std::uint32_t kCueSheetHeaderLength =
    kCueSheetMediaCatalogNumberLength +
    (kCueSheetLeadInBits + kCueSheetIsCdBits + kCueSheetReservedBits + kCueSheetNumTracksBits) / 8;
constexpr std::uint32_t kCueSheetTrackLength =
    (kCueSheetTrackOffsetBits + kCueSheetTrackNumberBits + kCueSheetTrackTypeBits + kCueSheetTrackPreEmphasisBits +
     kCueSheetTrackReservedBits + kCueSheetTrackNumIndicesBits) /
        8 +
    kCueSheetTrackIsrcLength;
constexpr std::uint32_t kCueSheetIndexLength =
    (kCueSheetIndexOffsetBits + kCueSheetIndexNumberBits + kCueSheetIndexReservedBits) / 8;
static_assert(kCueSheetHeaderLength == 396 && kCueSheetTrackLength == 36 && kCueSheetIndexLength == 12);

constexpr std::uint32_t kStreamInfoFieldBits =
    kStreamInfoMinBlockSizeBits + kStreamInfoMaxBlockSizeBits + kStreamInfoMinFrameSizeBits +
    kStreamInfoMaxFrameSizeBits + kStreamInfoSampleRateBits + kStreamInfoChannelsBits + kStreamInfoBitsPerSampleBits +
    kStreamInfoTotalSamplesBits + kStreamInfoMd5Bits;
// Ties the fields to the fixed length, so that the skip at the end of read_stream_info_contents()
// starts right after the last field.
static_assert(kStreamInfoFieldBits == 8 * kStreamInfoLength);

// The bytes of one block still to be read; every field is taken from it before it is read.
class BlockBytes {
 public:
  explicit BlockBytes(std::uint32_t length) : left_(length) {}
  bool take(std::uint32_t bytes) {
    // Testing before subtracting keeps left_ from wrapping: with 3 bytes left, take(4) refuses and
    // still leaves 3.
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }
  std::uint32_t left() const { return left_; }

 private:
  std::uint32_t left_;
};

// Returns from the enclosing function, so it fits just those that return ContentsResult. The
// do-while makes it a single statement that is usable after an unbraced if.
#define VELK_READ(call)                              \
  do {                                               \
    if (!(call)) return ContentsResult::READ_FAILED; \
  } while (false)

// Reads a 32-bit little-endian length and the entry of that many bytes.
ContentsResult read_comment_entry(BitBuffer& input, BlockBytes& block, VorbisCommentEntry& entry) {
  if (!block.take(4)) return ContentsResult::MALFORMED;
  std::uint32_t length = 0;
  VELK_READ(input.read_u32_le(length));
  // The length comes from the stream, so it is held against the block before any of it is read or
  // allocated.
  if (!block.take(length)) return ContentsResult::MALFORMED;
  return read_block_bytes(input, length, entry.entry);
}

}  // namespace

// Appends to bytes without clearing, so callers wanting just the new data pass an empty vector. A
// count of 150000 is read as 65536, 65536 and 18928; a huge count on a short input thus fails
// after one slice too many rather than allocating it all. After a failed read the last slice
// remains in the vector.
ContentsResult read_block_bytes(BitBuffer& input, std::uint32_t count, std::vector<std::uint8_t>& bytes) {
  while (count > 0) {
    const std::uint32_t slice = std::min(count, kByteSlice);
    const std::size_t start = bytes.size();
    if (!allocating([&] { bytes.resize(start + slice); })) {
      return ContentsResult::NO_MEMORY;
    }
    VELK_READ(input.read_aligned_bytes(std::span<std::uint8_t>(bytes).subspan(start, slice)));
    count -= slice;
  }
  return ContentsResult::OK;
}

ContentsResult read_stream_info_contents(BitBuffer& input, std::uint32_t length, StreamInfo& info) {
  // Too short is an error, but longer is accepted: a 40-byte block has 6 bytes after the 34 known
  // ones, which are skipped below.
  if (length < kStreamInfoLength) return ContentsResult::MALFORMED;
  std::uint32_t value = 0;
  VELK_READ(input.read_bits(info.min_blocksize, kStreamInfoMinBlockSizeBits));
  VELK_READ(input.read_bits(info.max_blocksize, kStreamInfoMaxBlockSizeBits));
  VELK_READ(input.read_bits(info.min_framesize, kStreamInfoMinFrameSizeBits));
  VELK_READ(input.read_bits(info.max_framesize, kStreamInfoMaxFrameSizeBits));
  VELK_READ(input.read_bits(info.sample_rate, kStreamInfoSampleRateBits));
  VELK_READ(input.read_bits(value, kStreamInfoChannelsBits));
  // Stored as one less than the real value, so 1 means 2 channels and, below, 15 means 16 bits.
  info.channels = value + 1;
  VELK_READ(input.read_bits(value, kStreamInfoBitsPerSampleBits));
  info.bits_per_sample = value + 1;
  VELK_READ(input.read_bits64(info.total_samples, kStreamInfoTotalSamplesBits));
  // The fields before the digest add up to 144 bits, or 18 whole bytes, so the input is aligned
  // here.
  VELK_READ(input.read_aligned_bytes(info.md5sum));
  VELK_READ(input.skip_aligned_bytes(length - kStreamInfoLength));
  return ContentsResult::OK;
}

// The number of points follows from the length alone: 40 bytes give 2 points of 18 bytes and 4
// bytes to skip. A length below one point gives an empty table, not an error.
ContentsResult read_seek_table_contents(BitBuffer& input, std::uint32_t length, SeekTable& table) {
  table.points.clear();
  const std::uint32_t count = length / kSeekPointLength;
  for (std::uint32_t i = 0; i < count; ++i) {
    SeekPoint point;
    VELK_READ(input.read_bits64(point.sample_number, kSeekPointSampleNumberBits));
    VELK_READ(input.read_bits64(point.stream_offset, kSeekPointStreamOffsetBits));
    VELK_READ(input.read_bits(point.frame_samples, kSeekPointFrameSamplesBits));
    // Added one by one after reading, so the table grows with the data that arrived and not with
    // the claimed length.
    if (!allocating([&] { table.points.push_back(point); })) {
      return ContentsResult::NO_MEMORY;
    }
  }
  VELK_READ(input.skip_aligned_bytes(length - count * kSeekPointLength));
  return ContentsResult::OK;
}

// Vendor string and comments are appended to what the record holds, so it should come in empty.
ContentsResult read_vorbis_comment_contents(BitBuffer& input, std::uint32_t length, VorbisComment& comment) {
  BlockBytes block(length);
  if (const ContentsResult result = read_comment_entry(input, block, comment.vendor_string);
      result != ContentsResult::OK)
    return result;

  if (!block.take(4)) return ContentsResult::MALFORMED;
  std::uint32_t count = 0;
  VELK_READ(input.read_u32_le(count));
  // Every comment takes at least its 4-byte length.
  if (count > block.left() / 4) return ContentsResult::MALFORMED;
  // The entry is added before it is read into, so a failure leaves an incomplete last comment
  // behind.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!allocating([&] { comment.comments.emplace_back(); })) {
      return ContentsResult::NO_MEMORY;
    }
    if (const ContentsResult result = read_comment_entry(input, block, comment.comments.back());
        result != ContentsResult::OK)
      return result;
  }
  // Bytes the fields do not account for: the block's length says where the next block starts.
  VELK_READ(input.skip_aligned_bytes(block.left()));
  return ContentsResult::OK;
}

// One byte budget covers the header, the tracks and their indices, so counts at both levels are
// tested against what the whole block has left.
ContentsResult read_cue_sheet_contents(BitBuffer& input, std::uint32_t length, CueSheet& cue_sheet) {
  BlockBytes block(length);
  if (!block.take(kCueSheetHeaderLength)) return ContentsResult::MALFORMED;
  std::array<std::uint8_t, kCueSheetMediaCatalogNumberLength> catalog{};
  VELK_READ(input.read_aligned_bytes(catalog));
  std::memcpy(cue_sheet.media_catalog_number.data(), catalog.data(), catalog.size());
  // Ends the text so that it can be read as a C string.
  cue_sheet.media_catalog_number.back() = '\0';
  VELK_READ(input.read_bits64(cue_sheet.lead_in, kCueSheetLeadInBits));
  std::uint32_t value = 0;
  VELK_READ(input.read_bits(value, kCueSheetIsCdBits));
  cue_sheet.is_cd = value != 0;
  VELK_READ(input.skip_bits(kCueSheetReservedBits));
  std::uint32_t track_count = 0;
  VELK_READ(input.read_bits(track_count, kCueSheetNumTracksBits));
  // Bounds the resize below: 100 bytes left admit at most 2 tracks of 36 bytes.
  if (track_count > block.left() / kCueSheetTrackLength) return ContentsResult::MALFORMED;

  if (!allocating([&] { cue_sheet.tracks.resize(track_count); })) {
    return ContentsResult::NO_MEMORY;
  }
  for (CueSheetTrack& track : cue_sheet.tracks) {
    // Still needed after the count check, because indices draw on the same bytes. With 100 left
    // and 2 tracks, 3 indices in the first leave 100 - 36 - 36 = 28, too few for the second.
    if (!block.take(kCueSheetTrackLength)) return ContentsResult::MALFORMED;
    VELK_READ(input.read_bits64(track.offset, kCueSheetTrackOffsetBits));
    VELK_READ(input.read_bits(value, kCueSheetTrackNumberBits));
    track.number = static_cast<std::uint8_t>(value);
    std::array<std::uint8_t, kCueSheetTrackIsrcLength> isrc{};
    VELK_READ(input.read_aligned_bytes(isrc));
    std::memcpy(track.isrc.data(), isrc.data(), isrc.size());
    track.isrc.back() = '\0';
    VELK_READ(input.read_bits(track.type, kCueSheetTrackTypeBits));
    VELK_READ(input.read_bits(track.pre_emphasis, kCueSheetTrackPreEmphasisBits));
    VELK_READ(input.skip_bits(kCueSheetTrackReservedBits));
    std::uint32_t index_count = 0;
    VELK_READ(input.read_bits(index_count, kCueSheetTrackNumIndicesBits));
    if (index_count > block.left() / kCueSheetIndexLength) return ContentsResult::MALFORMED;
    if (!allocating([&] { track.indices.resize(index_count); })) {
      return ContentsResult::NO_MEMORY;
    }
    for (CueSheetIndex& index : track.indices) {
      // Cannot fail after the count check above, but it keeps the budget exact for the final skip.
      if (!block.take(kCueSheetIndexLength)) return ContentsResult::MALFORMED;
      VELK_READ(input.read_bits64(index.offset, kCueSheetIndexOffsetBits));
      VELK_READ(input.read_bits(value, kCueSheetIndexNumberBits));
      index.number = static_cast<std::uint8_t>(value);
      VELK_READ(input.skip_bits(kCueSheetIndexReservedBits));
    }
  }
  VELK_READ(input.skip_aligned_bytes(block.left()));
  return ContentsResult::OK;
}

// Layout: type, two counted strings, five 32-bit fields and the image data. The string lengths are
// read with read_bits(), not with the little-endian read that Vorbis comments use.
ContentsResult read_picture_contents(BitBuffer& input, std::uint32_t length, Picture& picture) {
  BlockBytes block(length);
  // One buffer serves both strings. It is cleared for each because read_block_bytes() appends;
  // otherwise the description would begin with the MIME type.
  std::vector<std::uint8_t> text;
  const auto counted_text = [&](std::string& field) {
    if (!block.take(4)) return ContentsResult::MALFORMED;
    std::uint32_t size = 0;
    if (!input.read_bits(size, 32)) return ContentsResult::READ_FAILED;
    if (!block.take(size)) return ContentsResult::MALFORMED;
    text.clear();
    if (const ContentsResult result = read_block_bytes(input, size, text); result != ContentsResult::OK) return result;
    if (!allocating([&] { field.assign(text.begin(), text.end()); })) return ContentsResult::NO_MEMORY;
    return ContentsResult::OK;
  };
  if (!block.take(4)) return ContentsResult::MALFORMED;
  std::uint32_t type = 0;
  VELK_READ(input.read_bits(type, kPictureTypeBits));
  picture.type = static_cast<PictureType>(type);
  if (const ContentsResult result = counted_text(picture.mime_type); result != ContentsResult::OK) return result;
  if (const ContentsResult result = counted_text(picture.description); result != ContentsResult::OK) return result;
  // Width, height, depth, colors and data length, 4 bytes each, charged together.
  if (!block.take(20)) return ContentsResult::MALFORMED;
  VELK_READ(input.read_bits(picture.width, kPictureWidthBits));
  VELK_READ(input.read_bits(picture.height, kPictureHeightBits));
  VELK_READ(input.read_bits(picture.depth, kPictureDepthBits));
  VELK_READ(input.read_bits(picture.colors, kPictureColorsBits));
  std::uint32_t data_length = 0;
  VELK_READ(input.read_bits(data_length, kPictureDataLengthBits));
  // Keeps a wrong data length from reading on into the next block.
  if (!block.take(data_length)) return ContentsResult::MALFORMED;
  if (const ContentsResult result = read_block_bytes(input, data_length, picture.data); result != ContentsResult::OK) {
    return result;
  }
  // Bytes the fields do not account for: the block's length says where the next block starts.
  VELK_READ(input.skip_aligned_bytes(block.left()));
  return ContentsResult::OK;
}

#undef VELK_READ

}  // namespace velk
