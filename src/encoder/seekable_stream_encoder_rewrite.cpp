// The rewrite at the end of encoding: the stream encoder hands over the completed STREAMINFO,
// and the fields only known now are overwritten where init wrote their first values.
#include <algorithm>
#include <array>

#include "velk/seekable_stream_encoder.h"

#include "format/seek_point_spreader.h"

namespace velk {

namespace {

using State = SeekableStreamEncoderState;

// Offsets from the first byte of the STREAMINFO block header (4 bytes, then the contents).
constexpr std::uint64_t kBlockSizesAt = 4;
constexpr std::uint64_t kFrameSizesAt = 4 + 4;  // after the two block sizes
constexpr std::uint64_t kTotalSamplesAt = 4 + 13;  // the byte shared with the sample width
constexpr std::uint64_t kMd5At = 4 + 18;
constexpr std::uint64_t kBlockHeaderBytes = 4;
constexpr std::uint64_t kLargestTotal = (std::uint64_t{1} << kStreamInfoTotalSamplesBits) - 1;

// Big-endian, the `bytes` low bytes of value.
template <std::size_t N>
void put_big_endian(std::array<std::uint8_t, N>& out, std::size_t at, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i)
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

void SeekableStreamEncoder::on_final_stream_info(const StreamMetadata& block) {
  const StreamInfo* info = std::get_if<StreamInfo>(&block.data);
  if (forward_only_ || state_ != State::OK || info == nullptr) return;
  header_rewritten_ = rewrite_header(*info);
}

bool SeekableStreamEncoder::overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (seek_callback_(offset) != SeekableStreamEncoderSeekStatus::OK) return fail(State::SEEK_ERROR);
  if (write_callback_(bytes, 0, 0) != StreamEncoderWriteStatus::OK) return fail(State::WRITE_ERROR);
  return true;
}

// The points a stream of unknown length gets now that it is known, in place of placeholders.
void SeekableStreamEncoder::fill_spread_points() {
  if (spreader_) spreader_->place_into(seek_table_->points);
}

bool SeekableStreamEncoder::rewrite_header(const StreamInfo& info) {
  if (!streaminfo_seen_) return fail(State::SEEK_ERROR);  // nowhere to write it
  if (!overwrite(streaminfo_offset_ + kMd5At, info.md5sum)) return false;

  // The sample width's low four bits share the byte with the total's top four; a total the
  // field cannot hold is written as 0, unknown.
  const std::uint64_t total = info.total_samples <= kLargestTotal ? info.total_samples : 0;
  std::array<std::uint8_t, 5> total_bytes{};
  total_bytes[0] = static_cast<std::uint8_t>(((info.bits_per_sample - 1) & 0x0F) << 4 | (total >> 32 & 0x0F));
  put_big_endian(total_bytes, 1, total, 4);
  if (!overwrite(streaminfo_offset_ + kTotalSamplesAt, total_bytes)) return false;

  std::array<std::uint8_t, 6> frame_sizes{};
  put_big_endian(frame_sizes, 0, info.min_framesize, 3);
  put_big_endian(frame_sizes, 3, info.max_framesize, 3);
  if (!overwrite(streaminfo_offset_ + kFrameSizesAt, frame_sizes)) return false;
  // A variable-blocksize stream knows its block sizes only now; a fixed one wrote them at init.
  if (info.min_blocksize != info.max_blocksize) {
    std::array<std::uint8_t, 4> block_sizes{};
    put_big_endian(block_sizes, 0, info.min_blocksize, 2);
    put_big_endian(block_sizes, 2, info.max_blocksize, 2);
    if (!overwrite(streaminfo_offset_ + kBlockSizesAt, block_sizes)) return false;
  }

  if (seek_table_ == nullptr || seek_table_->points.empty() || !seektable_seen_) return true;
  auto& points = seek_table_->points;
  // Targets no frame reached lie past the end of the audio; left as they are they would name
  // the first frame, so they become placeholders.
  for (std::size_t i = first_point_to_check_; i < points.size(); ++i) points[i] = kPlaceholderSeekPoint;
  fill_spread_points();
  sort_seek_points(*seek_table_);
  if (seek_callback_(seektable_offset_ + kBlockHeaderBytes) != SeekableStreamEncoderSeekStatus::OK)
    return fail(State::SEEK_ERROR);
  // Only as many points as the block was written with: the rest would run into the next block.
  const std::size_t count = std::min(points.size(), seek_points_written_);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, kSeekPointLength> bytes{};
    put_big_endian(bytes, 0, points[i].sample_number, 8);
    put_big_endian(bytes, 8, points[i].stream_offset, 8);
    put_big_endian(bytes, 16, points[i].frame_samples, 2);
    if (write_callback_(bytes, 0, 0) != StreamEncoderWriteStatus::OK) return fail(State::WRITE_ERROR);
  }
  return true;
}

}  // namespace velk
