// The VELK stream format: limits, constants, the in-memory records of metadata blocks and
// frames, the name tables used in messages, and the validity checks shared by every layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velk {

inline constexpr const char* kVersionString = "1.1.2";
inline constexpr const char* kVendorString = "reference libVELK 1.1.2 20050205";

// The stream marker "vElK", written as one 32-bit field.
inline constexpr std::array<std::uint8_t, 4> kStreamMarker = {'v', 'E', 'l', 'K'};

// ---- Limits -------------------------------------------------------------------------------

inline constexpr unsigned kMaxChannels = 8;
inline constexpr unsigned kMinBitsPerSample = 4;         // accepted by the encoder
inline constexpr unsigned kMaxBitsPerSample = 24;        // accepted by the encoder
inline constexpr unsigned kMaxStreamBitsPerSample = 32;  // what STREAMINFO can hold
inline constexpr unsigned kMaxSampleRate = 655350;
inline constexpr unsigned kMinBlockSize = 16;
inline constexpr unsigned kMaxBlockSize = 65535;
inline constexpr unsigned kMaxFixedOrder = 4;
inline constexpr unsigned kMaxLpcOrder = 32;
inline constexpr unsigned kMinQlpCoeffPrecision = 5;
inline constexpr unsigned kMaxQlpCoeffPrecision = 15;
inline constexpr int kMinQlpShift = -16;
inline constexpr int kMaxQlpShift = 15;
inline constexpr unsigned kMaxRicePartitionOrder = 15;
inline constexpr unsigned kSubsetMaxRicePartitionOrder = 8;
inline constexpr unsigned kRiceEscapeParameter = 15;
inline constexpr unsigned kMaxRiceParameter = 14;
inline constexpr unsigned kMaxFrameBlockSize = 65536;  // what a frame header can carry
inline constexpr unsigned kMaxRiceEscapeBits = 31;     // raw width after the escape parameter
inline constexpr unsigned kMaxMetadataTypeCode = 126;
inline constexpr std::uint32_t kMaxMetadataLength = (1u << 24) - 1;

// The streamable subset: what an encoder told to stay within it accepts.
inline constexpr std::array<std::uint32_t, 12> kSubsetBlockSizes = {192, 576,  1152, 2304, 4608, 256,
                                                                    512, 1024, 2048, 4096, 8192, 16384};
inline constexpr std::array<std::uint32_t, 8> kSubsetSampleRates = {8000,  16000, 22050, 24000,
                                                                    32000, 44100, 48000, 96000};
inline constexpr std::array<std::uint32_t, 5> kSubsetBitsPerSample = {8, 12, 16, 20, 24};

// ---- Field widths ---------------------------------------------------------------------------

inline constexpr unsigned kMetadataIsLastBits = 1;
inline constexpr unsigned kMetadataTypeBits = 7;
inline constexpr unsigned kMetadataLengthBits = 24;

inline constexpr unsigned kStreamInfoMinBlockSizeBits = 16;
inline constexpr unsigned kStreamInfoMaxBlockSizeBits = 16;
inline constexpr unsigned kStreamInfoMinFrameSizeBits = 24;
inline constexpr unsigned kStreamInfoMaxFrameSizeBits = 24;
inline constexpr unsigned kStreamInfoSampleRateBits = 20;
inline constexpr unsigned kStreamInfoChannelsBits = 3;
inline constexpr unsigned kStreamInfoBitsPerSampleBits = 5;
inline constexpr unsigned kStreamInfoTotalSamplesBits = 36;
inline constexpr unsigned kStreamInfoMd5Bits = 128;
inline constexpr unsigned kStreamInfoLength = 34;  // bytes

inline constexpr unsigned kApplicationIdBits = 32;

inline constexpr unsigned kSeekPointSampleNumberBits = 64;
inline constexpr unsigned kSeekPointStreamOffsetBits = 64;
inline constexpr unsigned kSeekPointFrameSamplesBits = 16;
inline constexpr unsigned kSeekPointLength = 18;  // bytes
inline constexpr std::uint64_t kSeekPointPlaceholder = 0xFFFFFFFFFFFFFFFFull;

inline constexpr unsigned kVorbisCommentEntryLengthBits = 32;
inline constexpr unsigned kVorbisCommentNumCommentsBits = 32;

inline constexpr unsigned kCueSheetMediaCatalogNumberLength = 128;  // bytes
inline constexpr unsigned kCueSheetLeadInBits = 64;
inline constexpr unsigned kCueSheetIsCdBits = 1;
inline constexpr unsigned kCueSheetReservedBits = 7 + 258 * 8;
inline constexpr unsigned kCueSheetNumTracksBits = 8;
inline constexpr unsigned kCueSheetTrackOffsetBits = 64;
inline constexpr unsigned kCueSheetTrackNumberBits = 8;
inline constexpr unsigned kCueSheetTrackIsrcLength = 12;  // bytes
inline constexpr unsigned kCueSheetTrackTypeBits = 1;
inline constexpr unsigned kCueSheetTrackPreEmphasisBits = 1;
inline constexpr unsigned kCueSheetTrackReservedBits = 6 + 13 * 8;
inline constexpr unsigned kCueSheetTrackNumIndicesBits = 8;
inline constexpr unsigned kCueSheetIndexOffsetBits = 64;
inline constexpr unsigned kCueSheetIndexNumberBits = 8;
inline constexpr unsigned kCueSheetIndexReservedBits = 24;
inline constexpr unsigned kCueSheetLeadOutTrackNumber = 170;

inline constexpr unsigned kPictureTypeBits = 32;
inline constexpr unsigned kPictureMimeTypeLengthBits = 32;
inline constexpr unsigned kPictureDescriptionLengthBits = 32;
inline constexpr unsigned kPictureWidthBits = 32;
inline constexpr unsigned kPictureHeightBits = 32;
inline constexpr unsigned kPictureDepthBits = 32;
inline constexpr unsigned kPictureColorsBits = 32;
inline constexpr unsigned kPictureDataLengthBits = 32;
inline constexpr unsigned kPictureFixedLength = 32;        // bytes of the fields besides the three texts
inline constexpr const char* kPictureUrlMimeType = "-->";  // the data is a URL, not an image

inline constexpr unsigned kFrameHeaderSync = 0x3FFE;
inline constexpr unsigned kFrameHeaderSyncBits = 14;
inline constexpr unsigned kFrameHeaderReservedBits = 2;
inline constexpr unsigned kFrameHeaderBlockSizeBits = 4;
inline constexpr unsigned kFrameHeaderSampleRateBits = 4;
inline constexpr unsigned kFrameHeaderChannelAssignmentBits = 4;
inline constexpr unsigned kFrameHeaderBitsPerSampleBits = 3;
inline constexpr unsigned kFrameHeaderZeroPadBits = 1;
inline constexpr unsigned kFrameHeaderCrcBits = 8;
inline constexpr unsigned kFrameFooterCrcBits = 16;

inline constexpr unsigned kSubframeZeroPadBits = 1;
inline constexpr unsigned kSubframeTypeBits = 6;
inline constexpr unsigned kSubframeWastedBitsFlagBits = 1;
inline constexpr std::uint8_t kSubframeHeaderConstant = 0x00;
inline constexpr std::uint8_t kSubframeHeaderVerbatim = 0x02;
inline constexpr std::uint8_t kSubframeHeaderFixed = 0x10;  // | order << 1
inline constexpr std::uint8_t kSubframeHeaderLpc = 0x40;    // | (order - 1) << 1
inline constexpr unsigned kSubframeLpcQlpCoeffPrecisionBits = 4;
inline constexpr unsigned kSubframeLpcQlpShiftBits = 5;

inline constexpr unsigned kEntropyCodingMethodTypeBits = 2;
inline constexpr unsigned kRicePartitionOrderBits = 4;
inline constexpr unsigned kRiceParameterBits = 4;
inline constexpr unsigned kRiceRawBitsBits = 5;

// ---- Enumerations and their name tables -------------------------------------------------------

enum class MetadataType : std::uint32_t {
  STREAMINFO = 0,
  PADDING = 1,
  APPLICATION = 2,
  SEEKTABLE = 3,
  VORBIS_COMMENT = 4,
  CUESHEET = 5,
  PICTURE = 6,
  // 7 to 126 are carried as opaque bytes; a MetadataType may hold any of them.
};
inline constexpr std::array<const char*, 7> MetadataTypeString = {
    "STREAMINFO", "PADDING", "APPLICATION", "SEEKTABLE", "VORBIS_COMMENT", "CUESHEET", "PICTURE"};

// What a PICTURE shows.
enum class PictureType : std::uint32_t {
  OTHER = 0,
  FILE_ICON_STANDARD = 1,  // 32x32 pixels, PNG only
  FILE_ICON = 2,
  FRONT_COVER = 3,
  BACK_COVER = 4,
  LEAFLET_PAGE = 5,
  MEDIA = 6,
  LEAD_ARTIST = 7,
  ARTIST = 8,
  CONDUCTOR = 9,
  BAND = 10,
  COMPOSER = 11,
  LYRICIST = 12,
  RECORDING_LOCATION = 13,
  DURING_RECORDING = 14,
  DURING_PERFORMANCE = 15,
  VIDEO_SCREEN_CAPTURE = 16,
  FISH = 17,
  ILLUSTRATION = 18,
  BAND_LOGOTYPE = 19,
  PUBLISHER_LOGOTYPE = 20,
};
inline constexpr std::array<const char*, 21> PictureTypeString = {"Other",
                                                                  "32x32 pixels file icon (PNG only)",
                                                                  "Other file icon",
                                                                  "Cover (front)",
                                                                  "Cover (back)",
                                                                  "Leaflet page",
                                                                  "Media (e.g. label side of CD)",
                                                                  "Lead artist/lead performer/soloist",
                                                                  "Artist/performer",
                                                                  "Conductor",
                                                                  "Band/Orchestra",
                                                                  "Composer",
                                                                  "Lyricist/text writer",
                                                                  "Recording Location",
                                                                  "During recording",
                                                                  "During performance",
                                                                  "Movie/video screen capture",
                                                                  "A bright coloured fish",
                                                                  "Illustration",
                                                                  "Band/artist logotype",
                                                                  "Publisher/Studio logotype"};

enum class EntropyCodingMethodType : std::uint32_t { PARTITIONED_RICE = 0 };
inline constexpr std::array<const char*, 1> EntropyCodingMethodTypeString = {"PARTITIONED_RICE"};

enum class SubframeType : std::uint32_t { CONSTANT = 0, VERBATIM = 1, FIXED = 2, LPC = 3 };
inline constexpr std::array<const char*, 4> SubframeTypeString = {"CONSTANT", "VERBATIM", "FIXED", "LPC"};

enum class ChannelAssignment : std::uint32_t { INDEPENDENT = 0, LEFT_SIDE = 1, RIGHT_SIDE = 2, MID_SIDE = 3 };
inline constexpr std::array<const char*, 4> ChannelAssignmentString = {"INDEPENDENT", "LEFT_SIDE", "RIGHT_SIDE",
                                                                       "MID_SIDE"};

enum class FrameNumberType : std::uint32_t { FRAME_NUMBER = 0, SAMPLE_NUMBER = 1 };
inline constexpr std::array<const char*, 2> FrameNumberTypeString = {"FRAME_NUMBER_TYPE_FRAME_NUMBER",
                                                                     "FRAME_NUMBER_TYPE_SAMPLE_NUMBER"};

// Name of an enumerator from its table; "" for a value outside the table.
template <typename Enum, std::size_t N>
constexpr const char* name_of(const std::array<const char*, N>& table, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? table[index] : "";
}

// The name of the first required callback that is not set, or null when all are: what an
// init that returns INVALID_CALLBACK tells through get_missing_callback().
struct RequiredCallback {
  const char* name;
  bool set;
};
constexpr const char* first_missing_callback(std::initializer_list<RequiredCallback> callbacks) {
  for (const RequiredCallback& callback : callbacks)
    if (!callback.set) return callback.name;
  return nullptr;
}

// ---- Metadata records -------------------------------------------------------------------------

struct StreamInfo {
  std::uint32_t min_blocksize = 0;
  std::uint32_t max_blocksize = 0;
  std::uint32_t min_framesize = 0;
  std::uint32_t max_framesize = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;         // the real count, 1 to 8
  std::uint32_t bits_per_sample = 0;  // the real width
  std::uint64_t total_samples = 0;
  std::array<std::uint8_t, 16> md5sum{};
  bool operator==(const StreamInfo&) const = default;
};

struct Padding {
  bool operator==(const Padding&) const = default;
};

struct Application {
  std::array<std::uint8_t, 4> id{};
  std::vector<std::uint8_t> data;  // length - 4 bytes
  bool operator==(const Application&) const = default;
};

struct SeekPoint {
  std::uint64_t sample_number = 0;
  std::uint64_t stream_offset = 0;
  std::uint32_t frame_samples = 0;
  bool operator==(const SeekPoint&) const = default;
};

inline constexpr SeekPoint kPlaceholderSeekPoint = {kSeekPointPlaceholder, 0, 0};

struct SeekTable {
  std::vector<SeekPoint> points;  // num_points is points.size()
  bool operator==(const SeekTable&) const = default;
};

// One comment entry ("NAME=value") or the vendor string: bytes, no terminator.
struct VorbisCommentEntry {
  std::vector<std::uint8_t> entry;  // length is entry.size()
  std::string_view view() const { return {reinterpret_cast<const char*>(entry.data()), entry.size()}; }
  bool operator==(const VorbisCommentEntry&) const = default;
};

struct VorbisComment {
  VorbisCommentEntry vendor_string;
  std::vector<VorbisCommentEntry> comments;  // num_comments is comments.size()
  bool operator==(const VorbisComment&) const = default;
};

struct CueSheetIndex {
  std::uint64_t offset = 0;  // samples, relative to the track offset
  std::uint8_t number = 0;
  bool operator==(const CueSheetIndex&) const = default;
};

struct CueSheetTrack {
  std::uint64_t offset = 0;  // samples, relative to the start of the audio
  std::uint8_t number = 0;
  std::array<char, 13> isrc{};         // 12 characters and a NUL
  unsigned type = 0;                   // 1 bit: 0 audio, 1 non-audio
  unsigned pre_emphasis = 0;           // 1 bit
  std::vector<CueSheetIndex> indices;  // num_indices is indices.size(), at most 255
  bool operator==(const CueSheetTrack&) const = default;
};

struct CueSheet {
  std::array<char, 129> media_catalog_number{};  // 128 characters and a NUL
  std::uint64_t lead_in = 0;
  bool is_cd = false;
  std::vector<CueSheetTrack> tracks;  // num_tracks is tracks.size(), at most 255
  bool operator==(const CueSheet&) const = default;
};

// A picture: cover art and the like. The MIME type is printable ASCII ("-->": the data is a
// URL); the description is UTF-8.
struct Picture {
  PictureType type = PictureType::OTHER;
  std::string mime_type;
  std::string description;
  std::uint32_t width = 0;   // pixels
  std::uint32_t height = 0;  // pixels
  std::uint32_t depth = 0;   // bits per pixel
  std::uint32_t colors = 0;  // of an indexed picture; 0 otherwise
  std::vector<std::uint8_t> data;
  bool operator==(const Picture&) const = default;
};

// Contents of a block of a type this system does not interpret (7 to 126).
struct UnknownBlock {
  std::vector<std::uint8_t> data;  // length bytes
  bool operator==(const UnknownBlock&) const = default;
};

using MetadataContents =
    std::variant<StreamInfo, Padding, Application, SeekTable, VorbisComment, CueSheet, Picture, UnknownBlock>;

// One metadata block.
struct StreamMetadata {
  MetadataType type = MetadataType::STREAMINFO;
  bool is_last = false;
  std::uint32_t length = 0;  // contents length in bytes, as in the block header
  MetadataContents data;
};

// ---- Frame records ----------------------------------------------------------------------------

// Rice parameters of every partition of one residual.
struct RiceContents {
  std::vector<std::uint32_t> parameters;
  std::vector<std::uint32_t> raw_bits;  // meaningful where the parameter is the escape
  std::uint32_t capacity_order = 0;     // both arrays hold 2^capacity_order entries
};

// rice_contents_init / clear / reserve: reserve returns false only when memory runs out.
void rice_contents_init(RiceContents& contents);
void rice_contents_clear(RiceContents& contents);
[[nodiscard]] bool rice_contents_reserve(RiceContents& contents, std::uint32_t partition_order);

struct EntropyCodingMethod {
  EntropyCodingMethodType type = EntropyCodingMethodType::PARTITIONED_RICE;
  std::uint32_t partition_order = 0;
  const RiceContents* contents = nullptr;  // borrowed
};

struct SubframeConstant {
  std::int32_t value = 0;
};

struct SubframeVerbatim {
  std::span<const std::int32_t> data;  // borrowed, block size samples
};

struct SubframeFixed {
  EntropyCodingMethod entropy_coding_method;
  std::uint32_t order = 0;
  std::array<std::int32_t, kMaxFixedOrder> warmup{};
  std::span<const std::int32_t> residual;  // borrowed, block size - order values
};

struct SubframeLpc {
  EntropyCodingMethod entropy_coding_method;
  std::uint32_t order = 0;
  std::uint32_t qlp_coeff_precision = 0;
  std::int32_t quantization_level = 0;
  std::array<std::int32_t, kMaxLpcOrder> qlp_coeff{};
  std::array<std::int32_t, kMaxLpcOrder> warmup{};
  std::span<const std::int32_t> residual;  // borrowed, block size - order values
};

// The contents for every type are kept side by side; `type` says which one is meaningful.
struct Subframe {
  SubframeType type = SubframeType::CONSTANT;
  SubframeConstant constant;
  SubframeVerbatim verbatim;
  SubframeFixed fixed;
  SubframeLpc lpc;
  std::uint32_t wasted_bits = 0;
};

struct FrameHeader {
  std::uint32_t blocksize = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  ChannelAssignment channel_assignment = ChannelAssignment::INDEPENDENT;
  std::uint32_t bits_per_sample = 0;
  FrameNumberType number_type = FrameNumberType::FRAME_NUMBER;
  std::uint64_t number = 0;  // the frame number or the first sample number, by number_type
  std::uint8_t crc = 0;
};

struct FrameFooter {
  std::uint16_t crc = 0;
};

struct Frame {
  FrameHeader header;
  std::array<Subframe, kMaxChannels> subframes;
  FrameFooter footer;
};

// ---- Validity checks --------------------------------------------------------------------------

// True if the rate may appear in a stream.
[[nodiscard]] bool valid_sample_rate(std::uint32_t sample_rate);

// True if every real point comes after the one before it (placeholders only at the end).
[[nodiscard]] bool legal_seek_points(const SeekTable& table);

// Sorts the points, keeps one of each sample number and fills the freed slots at the end with
// placeholders; the number of points stays the same. Returns the number of points kept.
std::uint32_t sort_seek_points(SeekTable& table);

// True if every byte of the name (up to a NUL, if it holds one) is allowed in a field name.
[[nodiscard]] bool legal_comment_name(std::string_view name);

// True if the bytes are well-formed UTF-8 (sequences of 1 to 4 bytes; overlong forms and
// surrogates, which stored files may hold, pass).
[[nodiscard]] bool legal_comment_value(std::span<const std::uint8_t> value);
// The same for a NUL-terminated text.
[[nodiscard]] bool legal_comment_value(const char* nul_terminated);

// True if the bytes are NAME=value with a legal name and a legal value.
[[nodiscard]] bool legal_comment_entry(std::span<const std::uint8_t> entry);

// True if the cue sheet is legal (with the CD-DA rules when cd_da); otherwise, when violation
// is given, it receives the text of the first rule broken.
[[nodiscard]] bool legal_cue_sheet(const CueSheet& cue_sheet, bool cd_da, const char** violation = nullptr);

// The contents length of a picture block: its three texts and the fixed fields; more than a
// block can hold when it does not fit the 24-bit length field.
[[nodiscard]] std::uint64_t picture_length(const Picture& picture);

// True if the picture may be stored: a known type, a printable MIME type, a UTF-8 description,
// and contents that fit one block; otherwise, when violation is given, it receives the text of
// the first rule broken.
[[nodiscard]] bool legal_picture(const Picture& picture, const char** violation = nullptr);

// True if a stream's pictures may stand together: at most one of type 1 (which must be a
// 32x32 PNG) and at most one of type 2.
[[nodiscard]] bool legal_picture_set(std::span<const Picture* const> pictures, const char** violation = nullptr);

// Largest Rice partition order that divides the block evenly, at most 15 (block_size > 0).
std::uint32_t partition_order_limit_from_block_size(std::uint32_t block_size);

// The limit lowered until every partition holds more samples than the predictor order.
std::uint32_t partition_order_limit_for_predictor(std::uint32_t limit, std::uint32_t block_size,
                                                  std::uint32_t predictor_order);

// True if a metadata block's contents of this many bytes fit the 24-bit length field.
[[nodiscard]] constexpr bool metadata_length_fits(std::uint64_t length) { return length <= kMaxMetadataLength; }

}  // namespace velk
