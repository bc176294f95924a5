// Creating, copying and releasing metadata blocks, and the per-type length rules.
#include <type_traits>
#include <variant>

#include "metadata/block_contents.h"
#include "format/allocation.h"
#include "velk/metadata.h"

namespace velk {

namespace metadata_detail {

std::uint64_t seek_table_length(const SeekTable& table) {
  return std::uint64_t{kSeekPointLength} * table.points.size();
}

// The vendor string and every comment carry a length field of their own, and the number of
// comments stands between them. A 10-byte vendor string and one 5-byte comment give 4 + 10 + 4 + 4
// + 5 = 27.
std::uint64_t vorbis_comment_length(const VorbisComment& comments) {
  constexpr std::uint64_t kCountField = kVorbisCommentEntryLengthBits / 8;
  std::uint64_t length = kCountField + comments.vendor_string.entry.size() + kVorbisCommentNumCommentsBits / 8;
  for (const VorbisCommentEntry& comment : comments.comments) length += kCountField + comment.entry.size();
  return length;
}

// Sums the fixed parts and then each track's indices: one track with two indices gives 396 + 36 +
// 2 * 12 = 456. The assertion holds the sizes derived from the field widths to the layout.
std::uint64_t cue_sheet_length(const CueSheet& cue_sheet) {
  constexpr std::uint64_t kSheetBytes = (kCueSheetMediaCatalogNumberLength * 8 + kCueSheetLeadInBits +
                                         kCueSheetIsCdBits + kCueSheetReservedBits + kCueSheetNumTracksBits) /
                                        8;
  constexpr std::uint64_t kTrackBytes =
      (kCueSheetTrackOffsetBits + kCueSheetTrackNumberBits + kCueSheetTrackIsrcLength * 8 + kCueSheetTrackTypeBits +
       kCueSheetTrackPreEmphasisBits + kCueSheetTrackReservedBits + kCueSheetTrackNumIndicesBits) /
      8;
  constexpr std::uint64_t kIndexBytes =
      (kCueSheetIndexOffsetBits + kCueSheetIndexNumberBits + kCueSheetIndexReservedBits) / 8;
  static_assert(kSheetBytes == 396 && kTrackBytes == 36 && kIndexBytes == 12);
  std::uint64_t length = kSheetBytes + kTrackBytes * cue_sheet.tracks.size();
  for (const CueSheetTrack& track : cue_sheet.tracks) length += kIndexBytes * track.indices.size();
  return length;
}

}  // namespace metadata_detail

using namespace metadata_detail;

// Makes a block whose contents alternative fits its type and whose length is that of the fresh
// contents. Null means either a type code above the maximum or that memory ran out.
std::unique_ptr<StreamMetadata> block_new(MetadataType type) {
  if (static_cast<std::uint32_t>(type) > kMaxMetadataTypeCode) return nullptr;
  std::unique_ptr<StreamMetadata> block;
  const bool made = allocating([&] {
    block = std::make_unique<StreamMetadata>();
    block->type = type;
    block->is_last = false;
    block->length = 0;
    switch (type) {
      case MetadataType::STREAMINFO:
        block->data = StreamInfo{};
        block->length = kStreamInfoLength;
        break;
      case MetadataType::PADDING:
        block->data = Padding{};
        break;
      case MetadataType::APPLICATION:
        block->data = Application{};
        block->length = kApplicationIdBits / 8;
        break;
      case MetadataType::SEEKTABLE:
        block->data = SeekTable{};
        break;
      case MetadataType::VORBIS_COMMENT: {
        VorbisComment comments;
        const std::string_view vendor = kVendorString;
        comments.vendor_string.entry.assign(vendor.begin(), vendor.end());
        // The length has to be taken before the move below, which leaves the local comments
        // without their entries.
        block->length = length_field(vorbis_comment_length(comments));
        block->data = std::move(comments);
        break;
      }
      case MetadataType::CUESHEET: {
        CueSheet cue_sheet;
        block->length = length_field(cue_sheet_length(cue_sheet));
        block->data = std::move(cue_sheet);
        break;
      }
      case MetadataType::PICTURE:
        block->data = Picture{};
        block->length = kPictureFixedLength;
        break;
      default:
        block->data = UnknownBlock{};
        break;
    }
  });
  // The block may already exist when filling its contents runs out of memory, so `made` decides
  // and not the pointer; the half-made block is then freed here.
  return made ? std::move(block) : nullptr;
}

namespace {

// False if the block's data does not cover what its length says it holds.
bool contents_complete(const StreamMetadata& block) {
  if (!contents_match_type(block)) return false;
  if (const auto* application = std::get_if<Application>(&block.data)) {
    constexpr std::uint32_t kIdBytes = kApplicationIdBits / 8;
    // The first test keeps the unsigned subtraction from wrapping: a length shorter than the id
    // would otherwise turn into a huge demand for data.
    return block.length >= kIdBytes && application->data.size() >= block.length - kIdBytes;
  }
  if (const auto* unknown = std::get_if<UnknownBlock>(&block.data)) return unknown->data.size() >= block.length;
  // The other types are not measured against the length here; having the right alternative is
  // enough.
  return true;
}

}  // namespace

// Null both for a block that does not hold what its length states and when memory for the copy
// runs out, so a caller cannot tell the two apart.
std::unique_ptr<StreamMetadata> block_clone(const StreamMetadata& block) {
  if (!contents_complete(block)) return nullptr;
  return make_unique_or_null<StreamMetadata>(block);
}

// Gives back the storage the contents own, while the block keeps its alternative, type, length and
// plain fields such as a picture's width. StreamInfo and Padding own no storage and pass through
// untouched.
void block_delete_contents(StreamMetadata& block) {
  std::visit(
      [](auto& contents) {
        using T = std::decay_t<decltype(contents)>;
        if constexpr (std::is_same_v<T, Application>) {
          release(contents.data);
        } else if constexpr (std::is_same_v<T, SeekTable>) {
          release(contents.points);
        } else if constexpr (std::is_same_v<T, VorbisComment>) {
          release(contents.vendor_string.entry);
          release(contents.comments);
        } else if constexpr (std::is_same_v<T, CueSheet>) {
          release(contents.tracks);
        } else if constexpr (std::is_same_v<T, Picture>) {
          std::string().swap(contents.mime_type);
          std::string().swap(contents.description);
          release(contents.data);
        } else if constexpr (std::is_same_v<T, UnknownBlock>) {
          release(contents.data);
        }
      },
      block.data);
}

// Puts new data behind the application id and sets the length to match. With `copy` false the
// caller's vector is moved from. When false is returned the block is as it was, since contents and
// length change only after the checks and the allocation have succeeded.
bool application_set_data(StreamMetadata& block, std::vector<std::uint8_t>& data, bool copy) {
  auto* application = contents_as<Application>(block, MetadataType::APPLICATION);
  if (application == nullptr) return false;
  // Summed in 64 bits so that the comparison sees the true total, and before the move below, which
  // empties `data`.
  const std::uint64_t length = std::uint64_t{kApplicationIdBits / 8} + data.size();
  if (length > UINT32_MAX) return false;
  if (!allocating([&] {
        // The copy is finished before the swap, so running out of memory cannot leave the block
        // half changed. The old data ends up in `replacement` and is freed with it.
        std::vector<std::uint8_t> replacement = copy ? data : std::move(data);
        application->data.swap(replacement);
      })) {
    return false;
  }
  block.length = static_cast<std::uint32_t>(length);
  return true;
}

}  // namespace velk
