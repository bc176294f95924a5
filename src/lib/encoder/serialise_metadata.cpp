/*
 * Serialises one metadata block as a header, holding the last-block flag, type and length,
 * followed by the contents its type calls for. write_metadata_block writes the header before it
 * looks at the contents, so a mismatch between type and contents is found with header bits already
 * in the buffer. Numeric fields mostly go through write_field, which turns an oversized value into
 * a failure. The VORBIS_COMMENT length and contents are produced by separate functions that must
 * agree on the vendor string.
 */
#include "encoder/serialise_metadata.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "encoder/serialise_fields.h"

namespace velk {

namespace {

std::span<const std::uint8_t> bytes_of(const char* text, std::size_t count) {
  return {reinterpret_cast<const std::uint8_t*>(text), count};
}

bool write_stream_info(const StreamInfo& info, BitBuffer& bb) {
  // Channels and sample width are stored less one, so stereo at 16 bits is written as 1 and 15.
  // Each >= 1 test stands before its subtraction in the chain, so a zero stops the writing instead
  // of wrapping.
  return write_field(bb, info.min_blocksize, kStreamInfoMinBlockSizeBits) &&
         write_field(bb, info.max_blocksize, kStreamInfoMaxBlockSizeBits) &&
         write_field(bb, info.min_framesize, kStreamInfoMinFrameSizeBits) &&
         write_field(bb, info.max_framesize, kStreamInfoMaxFrameSizeBits) &&
         write_field(bb, info.sample_rate, kStreamInfoSampleRateBits) && info.channels >= 1 &&
         write_field(bb, info.channels - 1, kStreamInfoChannelsBits) && info.bits_per_sample >= 1 &&
         write_field(bb, info.bits_per_sample - 1, kStreamInfoBitsPerSampleBits) &&
         write_field(bb, info.total_samples, kStreamInfoTotalSamplesBits) && bb.write_bytes(info.md5sum);
}

bool write_application(const Application& application, std::uint32_t length, BitBuffer& bb) {
  // The block length counts the id as well as the data: with a 4-byte id, a length of 20 means 16
  // data bytes. A length shorter than the id is refused first, or the subtraction would wrap. Data
  // beyond the length is not written.
  if (length < application.id.size() || application.data.size() < length - application.id.size()) return false;
  return bb.write_bytes(application.id) &&
         bb.write_bytes(std::span(application.data).first(length - application.id.size()));
}

bool write_seek_table(const SeekTable& table, BitBuffer& bb) {
  // No point count is written, so a reader has to work it out from the block length.
  for (const SeekPoint& point : table.points)
    if (!write_field(bb, point.sample_number, kSeekPointSampleNumberBits) ||
        !write_field(bb, point.stream_offset, kSeekPointStreamOffsetBits) ||
        !write_field(bb, point.frame_samples, kSeekPointFrameSamplesBits))
      return false;
  return true;
}

bool write_entry(const VorbisCommentEntry& entry, BitBuffer& bb) {
  // Vorbis comment lengths are little-endian, unlike the fields sent through write_field. The size
  // test comes first so that the cast cannot drop high bits.
  return entry.entry.size() <= 0xFFFFFFFFu && bb.write_u32_le(static_cast<std::uint32_t>(entry.entry.size())) &&
         bb.write_bytes(entry.entry);
}

bool write_vorbis_comment(const VorbisComment& comment, BitBuffer& bb) {
  // The comment's own vendor_string is not used here. length_field adds the length of the same
  // kVendorString, so replacing the vendor text in one place only would leave the header's length
  // wrong.
  const std::size_t vendor_length = std::strlen(kVendorString);
  if (!bb.write_u32_le(static_cast<std::uint32_t>(vendor_length)) ||
      !bb.write_bytes(bytes_of(kVendorString, vendor_length)))
    return false;
  if (comment.comments.size() > 0xFFFFFFFFu || !bb.write_u32_le(static_cast<std::uint32_t>(comment.comments.size())))
    return false;
  for (const VorbisCommentEntry& entry : comment.comments)
    if (!write_entry(entry, bb)) return false;
  return true;
}

bool write_cue_sheet(const CueSheet& sheet, BitBuffer& bb) {
  // The catalogue number, like the ISRC below, is written at a fixed length with no count, so its
  // array must hold that many bytes. Track and index counts come from the vectors' sizes and
  // precede their items; a count too large for its field fails.
  if (!bb.write_bytes(bytes_of(sheet.media_catalog_number.data(), kCueSheetMediaCatalogNumberLength)) ||
      !write_field(bb, sheet.lead_in, kCueSheetLeadInBits) ||
      !write_field(bb, sheet.is_cd ? 1u : 0u, kCueSheetIsCdBits) || !bb.write_zero_bits(kCueSheetReservedBits) ||
      !write_field(bb, sheet.tracks.size(), kCueSheetNumTracksBits))
    return false;
  for (const CueSheetTrack& track : sheet.tracks) {
    if (!write_field(bb, track.offset, kCueSheetTrackOffsetBits) ||
        !write_field(bb, track.number, kCueSheetTrackNumberBits) ||
        !bb.write_bytes(bytes_of(track.isrc.data(), kCueSheetTrackIsrcLength)) ||
        !write_field(bb, track.type, kCueSheetTrackTypeBits) ||
        !write_field(bb, track.pre_emphasis, kCueSheetTrackPreEmphasisBits) ||
        !bb.write_zero_bits(kCueSheetTrackReservedBits) ||
        !write_field(bb, track.indices.size(), kCueSheetTrackNumIndicesBits))
      return false;
    for (const CueSheetIndex& index : track.indices)
      if (!write_field(bb, index.offset, kCueSheetIndexOffsetBits) ||
          !write_field(bb, index.number, kCueSheetIndexNumberBits) || !bb.write_zero_bits(kCueSheetIndexReservedBits))
        return false;
  }
  return true;
}

bool write_counted_text(const std::string& text, BitBuffer& bb) {
  // The length goes out as a 32-bit field ahead of the bytes, and no terminator is written.
  return text.size() <= 0xFFFFFFFFu && write_field(bb, text.size(), 32) &&
         bb.write_bytes(bytes_of(text.data(), text.size()));
}

bool write_picture(const Picture& picture, BitBuffer& bb) {
  return write_field(bb, static_cast<std::uint32_t>(picture.type), kPictureTypeBits) &&
         write_counted_text(picture.mime_type, bb) && write_counted_text(picture.description, bb) &&
         write_field(bb, picture.width, kPictureWidthBits) && write_field(bb, picture.height, kPictureHeightBits) &&
         write_field(bb, picture.depth, kPictureDepthBits) && write_field(bb, picture.colors, kPictureColorsBits) &&
         picture.data.size() <= 0xFFFFFFFFu && write_field(bb, picture.data.size(), kPictureDataLengthBits) &&
         bb.write_bytes(picture.data);
}

// The length field: as stored, except for VORBIS_COMMENT, whose vendor string is replaced.
std::uint64_t length_field(const StreamMetadata& block) {
  if (block.type != MetadataType::VORBIS_COMMENT) return block.length;
  // Contents of another type keep the stored length here; write_metadata_block refuses them once
  // the header is written.
  const auto* comment = std::get_if<VorbisComment>(&block.data);
  if (comment == nullptr) return block.length;
  const std::uint64_t own_vendor = comment->vendor_string.entry.size();
  // A length shorter than its own vendor string cannot be corrected; refused as too wide.
  if (block.length < own_vendor) return ~std::uint64_t{0};
  // With a stored length of 100, an own vendor string of 32 bytes and a kVendorString of 20, the
  // field becomes 100 - 32 + 20 = 88.
  return block.length - own_vendor + std::strlen(kVendorString);
}

}  // namespace

bool write_metadata_block(const StreamMetadata& block, BitBuffer& bb) {
  const auto type = static_cast<std::uint32_t>(block.type);
  if (type > kMaxMetadataTypeCode) return false;
  if (!write_field(bb, block.is_last ? 1u : 0u, kMetadataIsLastBits) || !write_field(bb, type, kMetadataTypeBits) ||
      !write_field(bb, length_field(block), kMetadataLengthBits))
    return false;

  // get_if gives null when the variant holds another alternative, so the cases test it before
  // dereferencing.
  switch (block.type) {
    case MetadataType::STREAMINFO: {
      const auto* info = std::get_if<StreamInfo>(&block.data);
      return info != nullptr && write_stream_info(*info, bb);
    }
    case MetadataType::PADDING:
      // The length is in bytes, the call takes bits. The header write above has already refused a
      // length too wide for its field, which bounds this product.
      return bb.write_zero_bits(8 * block.length);
    case MetadataType::APPLICATION: {
      const auto* application = std::get_if<Application>(&block.data);
      return application != nullptr && write_application(*application, block.length, bb);
    }
    case MetadataType::SEEKTABLE: {
      const auto* table = std::get_if<SeekTable>(&block.data);
      return table != nullptr && write_seek_table(*table, bb);
    }
    case MetadataType::VORBIS_COMMENT: {
      const auto* comment = std::get_if<VorbisComment>(&block.data);
      return comment != nullptr && write_vorbis_comment(*comment, bb);
    }
    case MetadataType::CUESHEET: {
      const auto* sheet = std::get_if<CueSheet>(&block.data);
      return sheet != nullptr && write_cue_sheet(*sheet, bb);
    }
    case MetadataType::PICTURE: {
      const auto* picture = std::get_if<Picture>(&block.data);
      return picture != nullptr && write_picture(*picture, bb);
    }
    default:
      break;
  }
  // Types without a case of their own are copied as raw bytes, cut to the stored length; holding
  // fewer bytes than that is a failure.
  const auto* unknown = std::get_if<UnknownBlock>(&block.data);
  return unknown != nullptr && unknown->data.size() >= block.length &&
         bb.write_bytes(std::span(unknown->data).first(block.length));
}

}  // namespace velk
