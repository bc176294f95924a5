// Reading metadata blocks byte by byte. Nothing read is trusted: every length and count is
// checked against the bytes that are there before anything is allocated for it.
#include "metadata/block_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "format/allocation.h"
#include "velk/metadata.h"

namespace velk::metadata_detail {

namespace {

constexpr std::array<std::uint8_t, 3> kId3v2Identifier = {'I', 'D', '3'};
// The most that read_contents() adds to its buffer before it has seen the bytes arrive.
constexpr std::size_t kContentsPiece = 65536;

// Reads fields from a block's bytes; every take is bounded by what is left.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - position_; }

  // Hands out a view into the block's bytes, not a copy, so it lives only as long as they do. On
  // failure neither the position nor `out` changes. Comparing with what is left, instead of adding
  // count to the position, rules out overflow for a huge count.
  bool take(std::size_t count, std::span<const std::uint8_t>& out) {
    if (count > remaining()) return false;
    out = bytes_.subspan(position_, count);
    position_ += count;
    return true;
  }

  // Count may be at most 8, as the leading bytes of a longer field would be shifted out of the
  // value.
  bool big_endian(std::size_t count, std::uint64_t& value) {
    std::span<const std::uint8_t> field;
    if (!take(count, field)) return false;
    value = 0;
    for (const std::uint8_t byte : field) value = (value << 8) | byte;
    return true;
  }

  // Vorbis comments store their lengths and count with the lowest byte first, unlike the other
  // fields of these blocks.
  bool little_endian_32(std::uint32_t& value) {
    std::span<const std::uint8_t> field;
    if (!take(4, field)) return false;
    value = std::uint32_t{field[0]} | std::uint32_t{field[1]} << 8 | std::uint32_t{field[2]} << 16 |
            std::uint32_t{field[3]} << 24;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Copies at most N - 1 bytes into an array filled with NULs, so the text is terminated even when
// the field is longer than the array can hold.
template <std::size_t N>
void copy_text(std::span<const std::uint8_t> field, std::array<char, N>& text) {
  static_assert(N >= 1);
  text.fill('\0');
  std::copy_n(field.begin(), std::min(field.size(), N - 1), text.begin());
}

bool parse_stream_info(ByteCursor& in, StreamInfo& info) {
  std::uint64_t min_blocksize = 0, max_blocksize = 0, min_framesize = 0, max_framesize = 0, packed = 0;
  std::span<const std::uint8_t> md5;
  if (!in.big_endian(2, min_blocksize) || !in.big_endian(2, max_blocksize) || !in.big_endian(3, min_framesize) ||
      !in.big_endian(3, max_framesize) || !in.big_endian(8, packed) || !in.take(info.md5sum.size(), md5)) {
    return false;
  }
  info.min_blocksize = static_cast<std::uint32_t>(min_blocksize);
  info.max_blocksize = static_cast<std::uint32_t>(max_blocksize);
  info.min_framesize = static_cast<std::uint32_t>(min_framesize);
  info.max_framesize = static_cast<std::uint32_t>(max_framesize);
  // The 8 packed bytes hold, from the top, 20 bits of sample rate, 3 of channels less one, 5 of
  // bits per sample less one and 36 of total samples. For 44100 Hz stereo at 16 bits the first
  // three are 44100, 1 and 15.
  info.sample_rate = static_cast<std::uint32_t>(packed >> 44);
  info.channels = static_cast<std::uint32_t>((packed >> 41) & 0x7) + 1;
  info.bits_per_sample = static_cast<std::uint32_t>((packed >> 36) & 0x1F) + 1;
  info.total_samples = packed & ((std::uint64_t{1} << kStreamInfoTotalSamplesBits) - 1);
  std::copy(md5.begin(), md5.end(), info.md5sum.begin());
  return true;
}

bool parse_application(ByteCursor& in, Application& application) {
  std::span<const std::uint8_t> id, data;
  if (!in.take(application.id.size(), id) || !in.take(in.remaining(), data)) return false;
  std::copy(id.begin(), id.end(), application.id.begin());
  application.data.assign(data.begin(), data.end());
  return true;
}

bool parse_seek_table(ByteCursor& in, SeekTable& table) {
  // The table states no count, so it follows from the length: at 8 + 8 + 2 bytes a point, 54 bytes
  // make 3 points, and a remainder means a malformed block.
  if (in.remaining() % kSeekPointLength != 0) return false;
  table.points.resize(in.remaining() / kSeekPointLength);
  for (SeekPoint& point : table.points) {
    std::uint64_t frame_samples = 0;
    if (!in.big_endian(8, point.sample_number) || !in.big_endian(8, point.stream_offset) ||
        !in.big_endian(2, frame_samples)) {
      return false;
    }
    point.frame_samples = static_cast<std::uint32_t>(frame_samples);
  }
  return true;
}

bool parse_entry(ByteCursor& in, VorbisCommentEntry& entry) {
  std::uint32_t length = 0;
  std::span<const std::uint8_t> bytes;
  // The take checks the stated length against the block before the assignment allocates that much.
  if (!in.little_endian_32(length) || !in.take(length, bytes)) return false;
  entry.entry.assign(bytes.begin(), bytes.end());
  return true;
}

bool parse_vorbis_comment(ByteCursor& in, VorbisComment& comments) {
  std::uint32_t count = 0;
  if (!parse_entry(in, comments.vendor_string) || !in.little_endian_32(count)) return false;
  // Every comment takes at least its 4-byte length.
  if (count > in.remaining() / 4) return false;
  comments.comments.resize(count);
  for (VorbisCommentEntry& comment : comments.comments) {
    if (!parse_entry(in, comment)) return false;
  }
  return true;
}

constexpr std::size_t kCueSheetReservedBytes = (kCueSheetIsCdBits + kCueSheetReservedBits) / 8;  // with is_cd
constexpr std::size_t kCueTrackFlagBytes =
    (kCueSheetTrackTypeBits + kCueSheetTrackPreEmphasisBits + kCueSheetTrackReservedBits) / 8;
constexpr std::size_t kCueTrackBytes = 8 + 1 + kCueSheetTrackIsrcLength + kCueTrackFlagBytes + 1;
constexpr std::size_t kCueIndexBytes = 8 + 1 + kCueSheetIndexReservedBits / 8;
static_assert(kCueSheetReservedBytes == 259 && kCueTrackFlagBytes == 14 && kCueTrackBytes == 36 &&
              kCueIndexBytes == 12);

bool parse_cue_track(ByteCursor& in, CueSheetTrack& track) {
  std::uint64_t offset = 0, number = 0, count = 0;
  std::span<const std::uint8_t> isrc, flags;
  if (!in.big_endian(8, offset) || !in.big_endian(1, number) || !in.take(kCueSheetTrackIsrcLength, isrc) ||
      !in.take(kCueTrackFlagBytes, flags) || !in.big_endian(1, count)) {
    return false;
  }
  track.offset = offset;
  track.number = static_cast<std::uint8_t>(number);
  copy_text(isrc, track.isrc);
  // The type is the top bit of the first flag byte and pre-emphasis the next: 0x40 gives type 0
  // with pre-emphasis set. The remaining flag bits are passed over unchecked.
  track.type = (flags[0] >> 7) & 1u;
  track.pre_emphasis = (flags[0] >> 6) & 1u;
  // Checked before the resize: 3 indices need 36 bytes to be left. Bytes of later tracks count as
  // left too, so the reads in the loop can still fail.
  if (count > in.remaining() / kCueIndexBytes) return false;
  track.indices.resize(count);
  for (CueSheetIndex& index : track.indices) {
    std::uint64_t index_offset = 0, index_number = 0, reserved = 0;
    // The reserved bytes are read only to move the cursor to the next index; their value is
    // dropped.
    if (!in.big_endian(8, index_offset) || !in.big_endian(1, index_number) ||
        !in.big_endian(kCueSheetIndexReservedBits / 8, reserved)) {
      return false;
    }
    index.offset = index_offset;
    index.number = static_cast<std::uint8_t>(index_number);
  }
  return true;
}

bool parse_cue_sheet(ByteCursor& in, CueSheet& cue_sheet) {
  std::span<const std::uint8_t> catalog, reserved;
  std::uint64_t count = 0;
  if (!in.take(kCueSheetMediaCatalogNumberLength, catalog) || !in.big_endian(8, cue_sheet.lead_in) ||
      !in.take(kCueSheetReservedBytes, reserved) || !in.big_endian(1, count)) {
    return false;
  }
  copy_text(catalog, cue_sheet.media_catalog_number);
  cue_sheet.is_cd = (reserved[0] & 0x80) != 0;
  // This is a lower bound, as a track with indices takes more than its fixed 36 bytes. A count of
  // 10 is refused when fewer than 360 bytes are left.
  if (count > in.remaining() / kCueTrackBytes) return false;
  cue_sheet.tracks.resize(count);
  for (CueSheetTrack& track : cue_sheet.tracks) {
    if (!parse_cue_track(in, track)) return false;
  }
  return true;
}

// A text field: its 32-bit length, then that many bytes, all within the block.
bool parse_counted_text(ByteCursor& in, std::string& text) {
  std::uint64_t length = 0;
  std::span<const std::uint8_t> bytes;
  if (!in.big_endian(4, length) || !in.take(length, bytes)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

bool parse_picture(ByteCursor& in, Picture& picture) {
  std::uint64_t type = 0, width = 0, height = 0, depth = 0, colors = 0, length = 0;
  std::span<const std::uint8_t> data;
  // The fields must be read in this order, and || keeps it: the last take uses the length that the
  // call just before it stored.
  if (!in.big_endian(4, type) || !parse_counted_text(in, picture.mime_type) ||
      !parse_counted_text(in, picture.description) || !in.big_endian(4, width) || !in.big_endian(4, height) ||
      !in.big_endian(4, depth) || !in.big_endian(4, colors) || !in.big_endian(4, length) || !in.take(length, data)) {
    return false;
  }
  picture.type = static_cast<PictureType>(type);
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.depth = static_cast<std::uint32_t>(depth);
  picture.colors = static_cast<std::uint32_t>(colors);
  picture.data.assign(data.begin(), data.end());
  return true;
}

// For reads that did not complete: input that ends inside a block makes the metadata bad, and only
// a failed read is a read error.
IoStatus status_of(ReadResult result) {
  return result == ReadResult::failed ? IoStatus::READ_ERROR : IoStatus::BAD_METADATA;
}

// PADDING keeps nothing, but must be there: its last byte is read.
IoStatus skip_padding(const MetadataIoCallbacks& io, std::uint32_t length) {
  // An empty block has no last byte, and the seek below would step back by one.
  if (length == 0) return IoStatus::OK;
  // A seek can succeed beyond the end of a file, so it proves nothing by itself. For 100 bytes it
  // skips 99, and reading the last one shows that the padding is there.
  if (!io.seek(std::int64_t{length} - 1, SEEK_CUR)) return IoStatus::SEEK_ERROR;
  std::array<std::uint8_t, 1> last;
  const ReadResult result = read_fully(io.read, last);
  return result == ReadResult::complete ? IoStatus::OK : status_of(result);
}

// Reads length bytes, growing the buffer only as bytes arrive.
IoStatus read_contents(const MetadataIoCallbacks& io, std::uint32_t length, std::vector<std::uint8_t>& bytes) {
  // A length of 150000 is read as 65536, 65536 and 18928 bytes, so a large stated length on a
  // short file fails before the whole amount is allocated.
  while (bytes.size() < length) {
    const std::size_t piece = std::min<std::size_t>(kContentsPiece, length - bytes.size());
    const std::size_t done = bytes.size();
    bytes.resize(done + piece);
    // The span is made anew each time round, because the resize may have moved the buffer.
    const ReadResult result = read_fully(io.read, std::span<std::uint8_t>(bytes).subspan(done));
    if (result != ReadResult::complete) return status_of(result);
  }
  return IoStatus::OK;
}

}  // namespace

// Checks the stream marker, after passing over one ID3v2 tag if the input starts with it. On
// success the position is just behind the marker, where read_block_header() expects the first
// header.
IoStatus find_first_block(const MetadataIoCallbacks& io) {
  std::array<std::uint8_t, 4> bytes;
  ReadResult result = read_fully(io.read, bytes);
  if (result == ReadResult::failed) return IoStatus::READ_ERROR;
  if (result == ReadResult::ended) return IoStatus::NOT_A_VELK_FILE;
  if (std::equal(kId3v2Identifier.begin(), kId3v2Identifier.end(), bytes.begin())) {
    // The rest of the version and the flags, then a size of four 7-bit bytes.
    if (!io.seek(2, SEEK_CUR)) return IoStatus::SEEK_ERROR;
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) {
      std::array<std::uint8_t, 1> byte;
      if (read_fully(io.read, byte) != ReadResult::complete || (byte[0] & 0x80) != 0) return IoStatus::READ_ERROR;
      // Each byte gives 7 bits, highest first: 0, 0, 2, 1 make 2 * 128 + 1 = 257. A byte with its
      // top bit set was refused above.
      size = (size << 7) | byte[0];
    }
    if (!io.seek(static_cast<std::int64_t>(size), SEEK_CUR)) return IoStatus::SEEK_ERROR;
    // The marker must follow the tag directly; a second tag here is reported as not a stream.
    result = read_fully(io.read, bytes);
    if (result == ReadResult::failed) return IoStatus::READ_ERROR;
    if (result == ReadResult::ended) return IoStatus::NOT_A_VELK_FILE;
  }
  return std::equal(kStreamMarker.begin(), kStreamMarker.end(), bytes.begin()) ? IoStatus::OK
                                                                               : IoStatus::NOT_A_VELK_FILE;
}

IoStatus read_block_header(const MetadataIoCallbacks& io, BlockHeader& header) {
  std::array<std::uint8_t, kBlockHeaderLength> bytes;
  const ReadResult result = read_fully(io.read, bytes);
  if (result != ReadResult::complete) return status_of(result);
  const std::uint32_t type = bytes[0] & 0x7Fu;
  // Refusing the code here means that block_new() gets only types it accepts.
  if (type > kMaxMetadataTypeCode) return IoStatus::BAD_METADATA;
  header.is_last = (bytes[0] & 0x80) != 0;
  header.type = static_cast<MetadataType>(type);
  // A 24-bit length, highest byte first: 0, 1, 2 give 258, and the largest is 16777215.
  header.length = std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  return IoStatus::OK;
}

// The block must already hold the alternative of its type, as block_new() makes it, because
// std::get throws otherwise. Its length must be set too, since the bytes are checked against it.
IoStatus parse_block_contents(std::span<const std::uint8_t> bytes, StreamMetadata& block) {
  if (bytes.size() != block.length) return IoStatus::BAD_METADATA;
  ByteCursor in(bytes);
  // An empty result means that memory ran out, while false means that the contents are malformed;
  // the two get different statuses below.
  const std::optional<bool> parsed = allocating_value([&]() -> bool {
    switch (block.type) {
      case MetadataType::STREAMINFO:
        return bytes.size() == kStreamInfoLength && parse_stream_info(in, std::get<StreamInfo>(block.data));
      case MetadataType::PADDING: {
        std::span<const std::uint8_t> zeros;
        return in.take(bytes.size(), zeros);
      }
      case MetadataType::APPLICATION:
        return parse_application(in, std::get<Application>(block.data));
      case MetadataType::SEEKTABLE:
        return parse_seek_table(in, std::get<SeekTable>(block.data));
      case MetadataType::VORBIS_COMMENT:
        return parse_vorbis_comment(in, std::get<VorbisComment>(block.data));
      case MetadataType::CUESHEET:
        return parse_cue_sheet(in, std::get<CueSheet>(block.data));
      case MetadataType::PICTURE:
        return parse_picture(in, std::get<Picture>(block.data));
      default: {
        std::span<const std::uint8_t> data;
        if (!in.take(bytes.size(), data)) return false;
        std::get<UnknownBlock>(block.data).data.assign(data.begin(), data.end());
        return true;
      }
    }
  });
  if (!parsed) return IoStatus::MEMORY_ALLOCATION_ERROR;
  // A parser that stops early also makes the block bad, for instance when bytes follow a picture's
  // data.
  return *parsed && in.remaining() == 0 ? IoStatus::OK : IoStatus::BAD_METADATA;
}

// Reads what follows a header from read_block_header(). `block` is set before the contents are
// read, so on failure it can hold a partly filled block and only the status tells whether it is
// usable.
IoStatus read_block_contents(const MetadataIoCallbacks& io, const BlockHeader& header,
                             std::unique_ptr<StreamMetadata>& block) {
  block = block_new(header.type);
  // The header's type was checked when it was read, so null is taken as lack of memory.
  if (block == nullptr) return IoStatus::MEMORY_ALLOCATION_ERROR;
  block->is_last = header.is_last;
  // Replaces the starting length from block_new() with the stated one, which
  // parse_block_contents() compares with the bytes.
  block->length = header.length;
  if (header.type == MetadataType::PADDING) return skip_padding(io, header.length);
  std::vector<std::uint8_t> bytes;
  const std::optional<IoStatus> status = allocating_value([&] { return read_contents(io, header.length, bytes); });
  // An empty optional differs from OK as well, so running out of memory also returns here, through
  // value_or.
  if (status != IoStatus::OK) return status.value_or(IoStatus::MEMORY_ALLOCATION_ERROR);
  return parse_block_contents(bytes, *block);
}

}  // namespace velk::metadata_detail
