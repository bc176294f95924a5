// Writing metadata blocks byte by byte: the mirror of the reader. Reserved bits and bytes are
// written as zero.
#include "metadata/block_writer.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "format/allocation.h"
#include "metadata/block_contents.h"

namespace velk::metadata_detail {

namespace {

// PADDING goes out in pieces of this many zeros taken from one static array, so a block near the
// 24-bit limit needs no buffer of its own size.
constexpr std::size_t kPaddingPiece = 1024;

// A width of 64 or more is answered first, because shifting a 64-bit one by 64 is undefined. With
// 12 bits, 4095 fits and 4096 does not.
template <typename T>
bool fits(T value, unsigned bits) {
  return bits >= 64 || static_cast<std::uint64_t>(value) < (std::uint64_t{1} << bits);
}

// Channels and bits per sample are stored minus one, so zero has to be refused here: the
// subtraction in serialise_stream_info would wrap to a huge number and its bits would run into the
// neighbouring fields of the packed word.
bool stream_info_fits(const StreamInfo& info) {
  return fits(info.min_blocksize, kStreamInfoMinBlockSizeBits) &&
         fits(info.max_blocksize, kStreamInfoMaxBlockSizeBits) &&
         fits(info.min_framesize, kStreamInfoMinFrameSizeBits) &&
         fits(info.max_framesize, kStreamInfoMaxFrameSizeBits) && fits(info.sample_rate, kStreamInfoSampleRateBits) &&
         info.channels >= 1 && info.channels <= kMaxChannels && info.bits_per_sample >= 1 &&
         info.bits_per_sample <= kMaxStreamBitsPerSample && fits(info.total_samples, kStreamInfoTotalSamplesBits);
}

// The track count and each index count are written as one byte. Type and pre-emphasis share a byte
// at bits 7 and 6, so a pre-emphasis of 2 would land on the type bit; hence the limit of 1 for
// both.
bool cue_sheet_fits(const CueSheet& cue_sheet) {
  if (!fits(cue_sheet.tracks.size(), kCueSheetNumTracksBits)) return false;
  return std::all_of(cue_sheet.tracks.begin(), cue_sheet.tracks.end(), [](const CueSheetTrack& track) {
    return fits(track.indices.size(), kCueSheetTrackNumIndicesBits) && track.type <= 1 && track.pre_emphasis <= 1;
  });
}

// The serialised length of the contents, or none when they do not fit the stream's fields.
std::optional<std::uint64_t> contents_length(const StreamMetadata& block) {
  // Has to come first: std::get below throws when the variant holds another alternative, and
  // serialise_contents later relies on the same match without testing it again.
  if (!contents_match_type(block)) return std::nullopt;
  switch (block.type) {
    case MetadataType::STREAMINFO:
      if (!stream_info_fits(std::get<StreamInfo>(block.data))) return std::nullopt;
      return kStreamInfoLength;
    case MetadataType::PADDING:
      // Padding has no contents to measure, so its own length is the answer. The comparison in
      // block_writable then holds by itself, and only the 24-bit limit can refuse the block.
      return block.length;
    case MetadataType::APPLICATION:
      return std::uint64_t{kApplicationIdBits / 8} + std::get<Application>(block.data).data.size();
    case MetadataType::SEEKTABLE: {
      const SeekTable& table = std::get<SeekTable>(block.data);
      // The frame sample count goes into two bytes, so a larger value would lose its upper bits.
      // The other two members of a point are written as eight bytes each.
      const bool frame_samples_fit = std::all_of(table.points.begin(), table.points.end(), [](const SeekPoint& point) {
        return fits(point.frame_samples, kSeekPointFrameSamplesBits);
      });
      if (!frame_samples_fit) return std::nullopt;
      return seek_table_length(table);
    }
    case MetadataType::VORBIS_COMMENT:
      return vorbis_comment_length(std::get<VorbisComment>(block.data));
    case MetadataType::CUESHEET: {
      const CueSheet& cue_sheet = std::get<CueSheet>(block.data);
      if (!cue_sheet_fits(cue_sheet)) return std::nullopt;
      return cue_sheet_length(cue_sheet);
    }
    case MetadataType::PICTURE: {
      const Picture& picture = std::get<Picture>(block.data);
      // Every count is a 32-bit field; the block's 24-bit length bounds them first.
      if (!metadata_length_fits(picture_length(picture))) return std::nullopt;
      return picture_length(picture);
    }
    default:
      // A type without a case of its own is carried as raw bytes, which serialise_contents writes
      // back unchanged.
      return std::get<UnknownBlock>(block.data).data.size();
  }
}

// Appends to a vector it only refers to, so the vector must outlive it. Values wider than the
// field asked for lose their upper bytes silently; the checks in contents_length have to run
// before.
class ByteAppender {
 public:
  explicit ByteAppender(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // Counts i down from count - 1 to 0, most significant byte first: 0x1234 with a count of 2
  // appends 0x12, then 0x34. The count may be at most 8, since a larger one would shift by 64 bits
  // or more.
  void big_endian(std::uint64_t value, std::size_t count) {
    for (std::size_t i = count; i-- > 0;) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // Lengths and counts inside VORBIS_COMMENT are little-endian, unlike every other number written
  // here.
  void little_endian_32(std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // Copies exactly count characters and does not stop at a zero byte, so the field keeps its fixed
  // width. The count must not exceed N.
  template <std::size_t N>
  void text(const std::array<char, N>& text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(text[i]));
  }
  void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }

 private:
  std::vector<std::uint8_t>& bytes_;
};

void serialise_stream_info(const StreamInfo& info, ByteAppender& out) {
  out.big_endian(info.min_blocksize, 2);
  out.big_endian(info.max_blocksize, 2);
  out.big_endian(info.min_framesize, 3);
  out.big_endian(info.max_framesize, 3);
  // One 64-bit word holds 20 bits of sample rate, 3 of channels minus one, 5 of bits per sample
  // minus one and 36 of total samples. For 44100 Hz, 2 channels, 16 bits and an unknown total of 0
  // the bytes are 0A C4 42 F0 00 00 00 00. Nothing is masked, so each value must have passed
  // stream_info_fits.
  out.big_endian(std::uint64_t{info.sample_rate} << 44 | std::uint64_t{info.channels - 1} << 41 |
                     std::uint64_t{info.bits_per_sample - 1} << 36 | info.total_samples,
                 8);
  out.bytes(info.md5sum);
}

// Used for the vendor string and for each comment alike. The cast loses nothing in a block that
// passed block_writable, whose whole contents are bounded by 24 bits.
void serialise_entry(const VorbisCommentEntry& entry, ByteAppender& out) {
  out.little_endian_32(static_cast<std::uint32_t>(entry.entry.size()));
  out.bytes(entry.entry);
}

void serialise_cue_sheet(const CueSheet& cue_sheet, ByteAppender& out) {
  out.text(cue_sheet.media_catalog_number, kCueSheetMediaCatalogNumberLength);
  out.big_endian(cue_sheet.lead_in, 8);
  // The flag takes the top bit of its byte. The other seven bits are reserved, and the next line
  // adds the remaining reserved bytes, less the one written here.
  out.big_endian(cue_sheet.is_cd ? 0x80 : 0, 1);
  out.zeros((kCueSheetIsCdBits + kCueSheetReservedBits) / 8 - 1);
  out.big_endian(cue_sheet.tracks.size(), 1);
  for (const CueSheetTrack& track : cue_sheet.tracks) {
    out.big_endian(track.offset, 8);
    out.big_endian(track.number, 1);
    out.text(track.isrc, kCueSheetTrackIsrcLength);
    // Both flags set give 0xC0. The low six bits are reserved and stay zero, and the zeros that
    // follow again leave out this byte.
    out.big_endian(track.type << 7 | track.pre_emphasis << 6, 1);
    out.zeros((kCueSheetTrackTypeBits + kCueSheetTrackPreEmphasisBits + kCueSheetTrackReservedBits) / 8 - 1);
    out.big_endian(track.indices.size(), 1);
    for (const CueSheetIndex& index : track.indices) {
      out.big_endian(index.offset, 8);
      out.big_endian(index.number, 1);
      out.zeros(kCueSheetIndexReservedBits / 8);
    }
  }
}

void serialise_picture(const Picture& picture, ByteAppender& out) {
  // Writes the length in bytes and then the bytes, with no terminator, so an empty string becomes
  // four zero bytes.
  const auto text = [&out](const std::string& field) {
    out.big_endian(field.size(), 4);
    out.bytes(std::span(reinterpret_cast<const std::uint8_t*>(field.data()), field.size()));
  };
  out.big_endian(static_cast<std::uint32_t>(picture.type), 4);
  text(picture.mime_type);
  text(picture.description);
  out.big_endian(picture.width, 4);
  out.big_endian(picture.height, 4);
  out.big_endian(picture.depth, 4);
  out.big_endian(picture.colors, 4);
  out.big_endian(picture.data.size(), 4);
  out.bytes(picture.data);
}

// Everything but PADDING, whose zeros are written piece by piece.
void serialise_contents(const StreamMetadata& block, std::vector<std::uint8_t>& bytes) {
  ByteAppender out(bytes);
  // Each case must append exactly as many bytes as contents_length counts for that type, because
  // the header has already been written with that length. A field added in one place has to be
  // added in the other.
  switch (block.type) {
    case MetadataType::STREAMINFO:
      serialise_stream_info(std::get<StreamInfo>(block.data), out);
      break;
    case MetadataType::PADDING:
      break;
    case MetadataType::APPLICATION: {
      const Application& application = std::get<Application>(block.data);
      out.bytes(application.id);
      out.bytes(application.data);
      break;
    }
    case MetadataType::SEEKTABLE:
      for (const SeekPoint& point : std::get<SeekTable>(block.data).points) {
        out.big_endian(point.sample_number, 8);
        out.big_endian(point.stream_offset, 8);
        out.big_endian(point.frame_samples, 2);
      }
      break;
    case MetadataType::VORBIS_COMMENT: {
      const VorbisComment& comments = std::get<VorbisComment>(block.data);
      serialise_entry(comments.vendor_string, out);
      out.little_endian_32(static_cast<std::uint32_t>(comments.comments.size()));
      for (const VorbisCommentEntry& comment : comments.comments) serialise_entry(comment, out);
      break;
    }
    case MetadataType::CUESHEET:
      serialise_cue_sheet(std::get<CueSheet>(block.data), out);
      break;
    case MetadataType::PICTURE:
      serialise_picture(std::get<Picture>(block.data), out);
      break;
    default:
      out.bytes(std::get<UnknownBlock>(block.data).data);
      break;
  }
}

}  // namespace

// The stored length is compared, not corrected: a block whose contents were changed without
// updating its length is refused.
bool block_writable(const StreamMetadata& block) {
  const std::optional<std::uint64_t> length = contents_length(block);
  return length && *length == block.length && metadata_length_fits(block.length);
}

// The last-block flag is bit 7 and the type takes the seven bits below; the length follows as
// three big-endian bytes. A last PADDING block (type 1) of 4096 bytes gives 81 00 10 00. Length
// bits above the 24th are dropped, so the caller has to keep within them.
std::array<std::uint8_t, kBlockHeaderLength> block_header_bytes(bool is_last, MetadataType type, std::uint32_t length) {
  return {static_cast<std::uint8_t>((is_last ? 0x80u : 0u) | static_cast<std::uint32_t>(type)),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length)};
}

IoStatus write_block(const MetadataIoCallbacks::WriteCallback& write, const StreamMetadata& block) {
  if (!block_writable(block)) return IoStatus::ILLEGAL_INPUT;
  std::vector<std::uint8_t> bytes;
  // All growth of the buffer happens in here, so running out of memory is reported before the
  // first call of write and leaves the output untouched.
  const bool serialised = allocating([&] {
    bytes.reserve(kBlockHeaderLength + (block.type == MetadataType::PADDING ? 0 : block.length));
    const auto header = block_header_bytes(block.is_last, block.type, block.length);
    bytes.assign(header.begin(), header.end());
    serialise_contents(block, bytes);
  });
  if (!serialised) return IoStatus::MEMORY_ALLOCATION_ERROR;
  // Header and contents go out in a single call. For PADDING this is the header alone, and a
  // failure in the loop below leaves a block cut short in the output.
  if (!write(bytes)) return IoStatus::WRITE_ERROR;
  if (block.type == MetadataType::PADDING) {
    static constexpr std::array<std::uint8_t, kPaddingPiece> kZeros{};
    // A length of 2500 is written as 1024, 1024 and 452 zeros; a length of 0 writes none.
    for (std::uint32_t left = block.length; left > 0;) {
      const std::size_t piece = std::min<std::size_t>(left, kZeros.size());
      if (!write(std::span<const std::uint8_t>(kZeros.data(), piece))) return IoStatus::WRITE_ERROR;
      left -= static_cast<std::uint32_t>(piece);
    }
  }
  return IoStatus::OK;
}

}  // namespace velk::metadata_detail
