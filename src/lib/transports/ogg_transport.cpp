// The Ogg transport: pieces into pages through the mapping writer, and the header pages read
// back, checked to be the pages written at init, given the values known only at the end and
// written again in place with their checksums recomputed.
#include "transports/ogg_transport.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <limits>

#include "format/allocation.h"
#include "transports/header_order.h"
#include "transports/mapping_layout.h"
#include "transports/mapping_writer.h"

namespace velk {

namespace {

using State = SeekableCoreState;

// Offsets in the first packet's body: the mapping bytes and the marker come before the
// STREAMINFO block header; the fields follow it as in the native stream.
constexpr std::size_t kStreamInfoAt = kOggMappingPrefixBytes + kStreamMarker.size();
constexpr std::size_t kBlockSizesAt = kStreamInfoAt + 4;
constexpr std::size_t kFrameSizesAt = kBlockSizesAt + 4;         // after the two block sizes
constexpr std::size_t kTotalSamplesAt = kStreamInfoAt + 4 + 13;  // the byte shared with the sample width
constexpr std::size_t kMd5At = kStreamInfoAt + 4 + 18;
constexpr std::size_t kBlockHeaderBytes = 4;
constexpr std::uint64_t kLargestTotal = (std::uint64_t{1} << kStreamInfoTotalSamplesBits) - 1;
constexpr std::uint8_t kBlockTypeMask = 0x7F;
constexpr std::size_t kChecksumAt = 22;

// A SEEKTABLE block of `points` points, header included.
constexpr std::size_t seek_table_block_bytes(std::size_t points) {
  return kBlockHeaderBytes + points * kSeekPointLength;
}

// Big-endian, the `bytes` low bytes of value.
void put_big_endian(std::span<std::uint8_t> out, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Sets the page's checksum field from its bytes.
void set_checksum(std::vector<std::uint8_t>& header, std::vector<std::uint8_t>& body) {
  ogg_page page{};
  page.header = header.data();
  page.header_len = static_cast<long>(header.size());
  page.body = body.data();
  page.body_len = static_cast<long>(body.size());
  ogg_page_checksum_set(&page);
}

State read_exactly(const EncodeOutput& output, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::size_t count = buffer.size() - done;
    if (output.read(buffer.subspan(done), count) == TransportReadStatus::ABORT) return State::READ_ERROR;
    count = std::min(count, buffer.size() - done);
    // The output is shorter than the page written there; a read that stores nothing would
    // only be asked again.
    if (count == 0) return State::TRANSPORT_ERROR;
    done += count;
  }
  return State::OK;
}

}  // namespace

// In the order of SeekableCoreState.
constexpr FaceStateMap<OggSeekableStreamEncoderState> kOggSeekableStates = [] {
  using Face = OggSeekableStreamEncoderState;
  return face_state_map<Face>(
      {Face::OK, Face::VELK_STREAM_ENCODER_ERROR, Face::OGG_ERROR, Face::MEMORY_ALLOCATION_ERROR, Face::WRITE_ERROR,
       Face::READ_ERROR, Face::SEEK_ERROR, Face::TELL_ERROR, Face::ALREADY_INITIALIZED, Face::INVALID_CALLBACK,
       Face::INVALID_SEEKTABLE, Face::UNINITIALIZED},
      OggSeekableStreamEncoderStateString);
}();

OggTransport::OggTransport() = default;
OggTransport::~OggTransport() = default;

std::uint64_t OggTransport::samples_on_pages() const { return writer_ ? writer_->get_samples_on_pages() : 0; }

const char* OggTransport::missing_callback(const EncodeOutput& output) const {
  return first_missing_callback({{"read callback", bool(output.read)},
                                 {"seek callback", bool(output.seek)},
                                 {"tell callback", bool(output.tell)},
                                 {"write callback", bool(output.write)}});
}

// The first VORBIS_COMMENT block moves to the front; the first packet must be able to count
// the header packets.
std::optional<std::span<StreamMetadata* const>> OggTransport::arrange_metadata(
    std::span<StreamMetadata* const> blocks) {
  if (!order_comment_first(blocks, ordered_)) return std::nullopt;
  if (ogg_header_packet_count(ordered_) > kOggMaxHeaderCount) return std::nullopt;
  return std::span<StreamMetadata* const>(ordered_);
}

SeekableCoreState OggTransport::start(const EncodeOutput& output, std::span<StreamMetadata* const> metadata,
                                      std::size_t seek_points) {
  writer_ = make_unique_or_null<OggMappingWriter>();
  if (!writer_) return State::MEMORY_ALLOCATION_ERROR;
  writer_->set_serial_number(serial_number_);
  const std::uint64_t header_count = ogg_header_packet_count(metadata);
  if (header_count > kOggMaxHeaderCount || !writer_->set_header_count(static_cast<std::uint32_t>(header_count)) ||
      !writer_->init())
    return State::TRANSPORT_ERROR;
  // A table whose packet spans pages is written as placeholders and never filled.
  seek_table_in_one_page_ = seek_table_block_bytes(seek_points) <= kOggLargestOnePagePacket;
  placeholder_table_.clear();
  client_write_failed_ = false;
  // Every page part goes to the client; a refusal is remembered so that it is named as such.
  write_page_ = [this, &output](std::span<const std::uint8_t> part, std::uint32_t samples, std::uint32_t frame) {
    const StreamEncoderWriteStatus status = output.write(part, samples, frame);
    if (status != StreamEncoderWriteStatus::OK) client_write_failed_ = true;
    return status;
  };
  return State::OK;
}

void OggTransport::end_run() {
  writer_.reset();
  std::vector<std::uint8_t>().swap(placeholder_table_);
}

std::optional<std::span<const std::uint8_t>> OggTransport::seek_table_piece(std::span<const std::uint8_t> block) {
  seek_table_in_one_page_ = block.size() <= kOggLargestOnePagePacket;
  if (seek_table_in_one_page_ || block.size() < kBlockHeaderBytes) return block;
  if (!allocating([&] { placeholder_table_.assign(block.begin(), block.end()); })) return std::nullopt;
  const std::size_t end = placeholder_table_.size();
  for (std::size_t at = kBlockHeaderBytes; at + kSeekPointLength <= end; at += kSeekPointLength) {
    std::fill_n(placeholder_table_.begin() + static_cast<std::ptrdiff_t>(at), 8, std::uint8_t{0xFF});
    std::fill_n(placeholder_table_.begin() + static_cast<std::ptrdiff_t>(at + 8), kSeekPointLength - 8,
                std::uint8_t{0});
  }
  return std::span<const std::uint8_t>(placeholder_table_);
}

SeekableCoreState OggTransport::written(bool wrote) const {
  if (wrote) return State::OK;
  return client_write_failed_ ? State::WRITE_ERROR : State::TRANSPORT_ERROR;
}

SeekableCoreState OggTransport::write(const EncodeOutput&, std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                      std::uint32_t current_frame) {
  return written(writer_->write_bytes(bytes, samples, current_frame, write_page_));
}

SeekableCoreState OggTransport::end(const EncodeOutput&) { return written(writer_->write_end(write_page_)); }

// One page at `offset`: it must hold one packet from its start (or the start of one), a
// granule position of 0 and a checksum that agrees with its bytes.
SeekableCoreState OggTransport::read_page_at(const EncodeOutput& output, std::uint64_t offset, PageBytes& page) {
  if (output.seek(offset) != SeekableStreamEncoderSeekStatus::OK) return State::SEEK_ERROR;
  if (!allocating([&] {
        page.header.assign(kOggPageHeaderBytes, 0);
        page.header.reserve(kOggPageHeaderBytes + kOggMaxSegments);
      }))
    return State::MEMORY_ALLOCATION_ERROR;
  State state = read_exactly(output, page.header);
  if (state != State::OK) return state;
  const std::optional<std::int64_t> granule_position = ogg_page_granule_position(page.header);
  const std::size_t segments = page.header[kOggPageSegmentCountAt];
  if (!granule_position || *granule_position != 0 || (page.header[5] & kOggContinuedPacket) != 0 || segments == 0)
    return State::TRANSPORT_ERROR;

  page.header.resize(kOggPageHeaderBytes + segments);  // within the room reserved
  if ((state = read_exactly(output, std::span(page.header).subspan(kOggPageHeaderBytes))) != State::OK) return state;
  const std::span<const std::uint8_t> lacing = std::span(page.header).subspan(kOggPageHeaderBytes);
  if (!std::all_of(lacing.begin(), lacing.end() - 1, [](std::uint8_t value) { return value == 255; }))
    return State::TRANSPORT_ERROR;
  const std::size_t body_bytes = 255 * (segments - 1) + lacing.back();
  if (!allocating([&] { page.body.assign(body_bytes, 0); })) return State::MEMORY_ALLOCATION_ERROR;
  if ((state = read_exactly(output, page.body)) != State::OK) return state;

  std::array<std::uint8_t, 4> stored{};
  std::copy_n(page.header.begin() + kChecksumAt, stored.size(), stored.begin());
  set_checksum(page.header, page.body);
  if (!std::equal(stored.begin(), stored.end(), page.header.begin() + kChecksumAt)) return State::TRANSPORT_ERROR;
  return State::OK;
}

SeekableCoreState OggTransport::write_page_at(const EncodeOutput& output, std::uint64_t offset, PageBytes& page) {
  if (output.seek(offset) != SeekableStreamEncoderSeekStatus::OK) return State::SEEK_ERROR;
  set_checksum(page.header, page.body);
  if (output.write(page.header, 0, 0) != StreamEncoderWriteStatus::OK) return State::WRITE_ERROR;
  if (output.write(page.body, 0, 0) != StreamEncoderWriteStatus::OK) return State::WRITE_ERROR;
  return State::OK;
}

SeekableCoreState OggTransport::rewrite_stream_info(const EncodeOutput& output, const HeaderMarks& marks,
                                                    const StreamInfo& info) {
  PageBytes page;
  const State read = read_page_at(output, marks.streaminfo_offset, page);
  if (read != State::OK) return read;
  std::vector<std::uint8_t>& body = page.body;
  // The page must still begin with the first packet, whose STREAMINFO holds every field.
  if (body.size() < kOggFirstPacketBytes || body[0] != kOggPacketType ||
      (body[kStreamInfoAt] & kBlockTypeMask) != static_cast<std::uint8_t>(MetadataType::STREAMINFO))
    return State::TRANSPORT_ERROR;

  std::copy(info.md5sum.begin(), info.md5sum.end(), body.begin() + kMd5At);
  // The byte shared with the sample width keeps its high nibble; a total the field cannot hold
  // is written as 0, unknown.
  const std::uint64_t total = info.total_samples <= kLargestTotal ? info.total_samples : 0;
  body[kTotalSamplesAt] = static_cast<std::uint8_t>((body[kTotalSamplesAt] & 0xF0) | (total >> 32 & 0x0F));
  put_big_endian(std::span(body).subspan(kTotalSamplesAt + 1, 4), total, 4);
  put_big_endian(std::span(body).subspan(kFrameSizesAt, 3), info.min_framesize, 3);
  put_big_endian(std::span(body).subspan(kFrameSizesAt + 3, 3), info.max_framesize, 3);
  // A variable-blocksize stream knows its block sizes only now; a fixed one wrote them at init.
  if (info.min_blocksize != info.max_blocksize) {
    put_big_endian(std::span(body).subspan(kBlockSizesAt, 2), info.min_blocksize, 2);
    put_big_endian(std::span(body).subspan(kBlockSizesAt + 2, 2), info.max_blocksize, 2);
  }
  return write_page_at(output, marks.streaminfo_offset, page);
}

SeekableCoreState OggTransport::rewrite_seek_points(const EncodeOutput& output, const HeaderMarks& marks,
                                                    std::span<const SeekPoint> points) {
  PageBytes page;
  const State read = read_page_at(output, marks.seektable_offset, page);
  if (read != State::OK) return read;
  std::vector<std::uint8_t>& body = page.body;
  if (body.size() < kBlockHeaderBytes + points.size() * kSeekPointLength ||
      (body[0] & kBlockTypeMask) != static_cast<std::uint8_t>(MetadataType::SEEKTABLE))
    return State::TRANSPORT_ERROR;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::span<std::uint8_t> at =
        std::span(body).subspan(kBlockHeaderBytes + i * kSeekPointLength, kSeekPointLength);
    put_big_endian(at.subspan(0, 8), points[i].sample_number, 8);
    put_big_endian(at.subspan(8, 8), points[i].stream_offset, 8);
    put_big_endian(at.subspan(16, 2), points[i].frame_samples, 2);
  }
  return write_page_at(output, marks.seektable_offset, page);
}

// Pages carry no samples of their own: a page body that completes frames moves the progress
// on; the header pages and the rewritten ones complete none.
std::optional<EncodeTransport::Progress> OggTransport::progress(const Progress& before, std::uint32_t, std::uint32_t,
                                                                std::uint32_t blocksize) const {
  const std::uint64_t on_pages = samples_on_pages();
  if (on_pages <= before.samples) return std::nullopt;
  return Progress{on_pages, frames_for(on_pages, blocksize)};
}

}  // namespace velk
