// The header page rewrite at the end of encoding: the page holding the first packet and the one
// holding the SEEKTABLE packet are read back, checked to be the pages written at init, given
// the values known only now, and written again in place with their checksums recomputed.
#include <ogg/ogg.h>

#include <algorithm>
#include <array>

#include "velk/ogg_seekable_stream_encoder.h"

#include "format/allocation.h"
#include "format/seek_point_spreader.h"
#include "ogg/mapping_layout.h"

namespace velk {

namespace {

using State = OggSeekableStreamEncoderState;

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

}  // namespace

bool OggSeekableStreamEncoder::read_exactly(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::size_t count = buffer.size() - done;
    const OggSeekableStreamEncoderReadStatus status = read_callback_(buffer.subspan(done), count);
    if (status == OggSeekableStreamEncoderReadStatus::ABORT) return fail(State::READ_ERROR);
    count = std::min(count, buffer.size() - done);
    // The output is shorter than the page written there; a read that stores nothing would
    // only be asked again.
    if (count == 0) return fail(State::OGG_ERROR);
    done += count;
  }
  return true;
}

// One page at `offset`: it must hold one packet from its start (or the start of one), a
// granule position of 0 and a checksum that agrees with its bytes.
bool OggSeekableStreamEncoder::read_page_at(std::uint64_t offset, PageBytes& page) {
  if (seek_callback_(offset) != SeekableStreamEncoderSeekStatus::OK) return fail(State::SEEK_ERROR);
  if (!allocating([&] {
        page.header.assign(kOggPageHeaderBytes, 0);
        page.header.reserve(kOggPageHeaderBytes + kOggMaxSegments);
      }))
    return fail(State::MEMORY_ALLOCATION_ERROR);
  if (!read_exactly(page.header)) return false;
  const std::optional<std::int64_t> granule_position = ogg_page_granule_position(page.header);
  const std::size_t segments = page.header[kOggPageSegmentCountAt];
  if (!granule_position || *granule_position != 0 || (page.header[5] & kOggContinuedPacket) != 0 || segments == 0)
    return fail(State::OGG_ERROR);

  page.header.resize(kOggPageHeaderBytes + segments);  // within the room reserved
  if (!read_exactly(std::span(page.header).subspan(kOggPageHeaderBytes))) return false;
  const std::span<const std::uint8_t> lacing = std::span(page.header).subspan(kOggPageHeaderBytes);
  if (!std::all_of(lacing.begin(), lacing.end() - 1, [](std::uint8_t value) { return value == 255; }))
    return fail(State::OGG_ERROR);
  const std::size_t body_bytes = 255 * (segments - 1) + lacing.back();
  if (!allocating([&] { page.body.assign(body_bytes, 0); })) return fail(State::MEMORY_ALLOCATION_ERROR);
  if (!read_exactly(page.body)) return false;

  std::array<std::uint8_t, 4> stored{};
  std::copy_n(page.header.begin() + kChecksumAt, stored.size(), stored.begin());
  set_checksum(page.header, page.body);
  if (!std::equal(stored.begin(), stored.end(), page.header.begin() + kChecksumAt)) return fail(State::OGG_ERROR);
  return true;
}

bool OggSeekableStreamEncoder::write_page_at(std::uint64_t offset, PageBytes& page) {
  if (seek_callback_(offset) != SeekableStreamEncoderSeekStatus::OK) return fail(State::SEEK_ERROR);
  set_checksum(page.header, page.body);
  if (write_callback_(page.header, 0, 0) != StreamEncoderWriteStatus::OK) return fail(State::WRITE_ERROR);
  if (write_callback_(page.body, 0, 0) != StreamEncoderWriteStatus::OK) return fail(State::WRITE_ERROR);
  return true;
}

bool OggSeekableStreamEncoder::rewrite_headers(const StreamInfo& info) {
  if (!streaminfo_seen_) return fail(State::OGG_ERROR);  // nowhere to write it
  PageBytes page;
  if (!read_page_at(streaminfo_offset_, page)) return false;
  std::vector<std::uint8_t>& body = page.body;
  // The page must still begin with the first packet, whose STREAMINFO holds every field.
  if (body.size() < kOggFirstPacketBytes || body[0] != kOggPacketType ||
      (body[kStreamInfoAt] & kBlockTypeMask) != static_cast<std::uint8_t>(MetadataType::STREAMINFO))
    return fail(State::OGG_ERROR);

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
  if (!write_page_at(streaminfo_offset_, page)) return false;
  return rewrite_seek_table();
}

bool OggSeekableStreamEncoder::rewrite_seek_table() {
  // A table written as placeholders stays so: there is nothing wrong in it to mend.
  if (seek_table_ == nullptr || seek_table_->points.empty() || !seektable_seen_ || !seek_table_in_one_page_)
    return true;
  auto& points = seek_table_->points;
  // Targets no frame reached lie past the end of the audio; left as they are they would name
  // the first frame, so they become placeholders.
  for (std::size_t i = first_point_to_check_; i < points.size(); ++i) points[i] = kPlaceholderSeekPoint;
  if (spreader_) spreader_->place_into(points);
  sort_seek_points(*seek_table_);

  PageBytes page;
  if (!read_page_at(seektable_offset_, page)) return false;
  // Only as many points as the packet was written with.
  const std::size_t count = std::min(points.size(), seek_points_written_);
  std::vector<std::uint8_t>& body = page.body;
  if (body.size() < kBlockHeaderBytes + count * kSeekPointLength ||
      (body[0] & kBlockTypeMask) != static_cast<std::uint8_t>(MetadataType::SEEKTABLE))
    return fail(State::OGG_ERROR);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<std::uint8_t> at =
        std::span(body).subspan(kBlockHeaderBytes + i * kSeekPointLength, kSeekPointLength);
    put_big_endian(at.subspan(0, 8), points[i].sample_number, 8);
    put_big_endian(at.subspan(8, 8), points[i].stream_offset, 8);
    put_big_endian(at.subspan(16, 2), points[i].frame_samples, 2);
  }
  return write_page_at(seektable_offset_, page);
}

}  // namespace velk
