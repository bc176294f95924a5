// The native transport's writes and the rewrite at the end: the fields only known then are
// overwritten where init wrote their first values.
#include "encoder/native_transport.h"

#include <algorithm>
#include <array>
#include <limits>

namespace velk {

namespace {

using State = SeekableCoreState;

// Offsets from the first byte of the STREAMINFO block header (4 bytes, then the contents).
constexpr std::uint64_t kBlockSizesAt = 4;
constexpr std::uint64_t kFrameSizesAt = 4 + 4;     // after the two block sizes
constexpr std::uint64_t kTotalSamplesAt = 4 + 13;  // the byte shared with the sample width
constexpr std::uint64_t kMd5At = 4 + 18;
constexpr std::uint64_t kBlockHeaderBytes = 4;
constexpr std::uint64_t kLargestTotal = (std::uint64_t{1} << kStreamInfoTotalSamplesBits) - 1;

// Big-endian, the `bytes` low bytes of value.
template <std::size_t N>
void put_big_endian(std::array<std::uint8_t, N>& out, std::size_t at, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

State overwrite(const EncodeOutput& output, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (output.seek(offset) != SeekableStreamEncoderSeekStatus::OK) return State::SEEK_ERROR;
  if (output.write(bytes, 0, 0) != StreamEncoderWriteStatus::OK) return State::WRITE_ERROR;
  return State::OK;
}

}  // namespace

// In the order of SeekableCoreState; the native transport has no fault of its own, and names a
// header it cannot find again a seek error.
constexpr FaceStateMap<SeekableStreamEncoderState> kNativeSeekableStates = [] {
  using Face = SeekableStreamEncoderState;
  return face_state_map<Face>(
      {Face::OK, Face::STREAM_ENCODER_ERROR, Face::SEEK_ERROR, Face::MEMORY_ALLOCATION_ERROR, Face::WRITE_ERROR,
       Face::READ_ERROR, Face::SEEK_ERROR, Face::TELL_ERROR, Face::ALREADY_INITIALIZED, Face::INVALID_CALLBACK,
       Face::INVALID_SEEKTABLE, Face::UNINITIALIZED},
      SeekableStreamEncoderStateString);
}();

const char* NativeTransport::missing_callback(const EncodeOutput& output) const {
  return first_missing_callback({{"write callback", bool(output.write)},
                                 {"seek callback", output.forward_only || bool(output.seek)},
                                 {"tell callback", output.forward_only || bool(output.tell)}});
}

SeekableCoreState NativeTransport::write(const EncodeOutput& output, std::span<const std::uint8_t> bytes,
                                         std::uint32_t samples, std::uint32_t current_frame) {
  if (output.write(bytes, samples, current_frame) != StreamEncoderWriteStatus::OK) return State::WRITE_ERROR;
  return State::OK;
}

SeekableCoreState NativeTransport::rewrite_stream_info(const EncodeOutput& output, const HeaderMarks& marks,
                                                       const StreamInfo& info) {
  const std::uint64_t at = marks.streaminfo_offset;
  State state = overwrite(output, at + kMd5At, info.md5sum);
  if (state != State::OK) return state;

  // The sample width's low four bits share the byte with the total's top four; a total the
  // field cannot hold is written as 0, unknown.
  const std::uint64_t total = info.total_samples <= kLargestTotal ? info.total_samples : 0;
  std::array<std::uint8_t, 5> total_bytes{};
  total_bytes[0] = static_cast<std::uint8_t>(((info.bits_per_sample - 1) & 0x0F) << 4 | (total >> 32 & 0x0F));
  put_big_endian(total_bytes, 1, total, 4);
  if ((state = overwrite(output, at + kTotalSamplesAt, total_bytes)) != State::OK) return state;

  std::array<std::uint8_t, 6> frame_sizes{};
  put_big_endian(frame_sizes, 0, info.min_framesize, 3);
  put_big_endian(frame_sizes, 3, info.max_framesize, 3);
  if ((state = overwrite(output, at + kFrameSizesAt, frame_sizes)) != State::OK) return state;
  // A variable-blocksize stream knows its block sizes only now; a fixed one wrote them at init.
  if (info.min_blocksize == info.max_blocksize) return State::OK;
  std::array<std::uint8_t, 4> block_sizes{};
  put_big_endian(block_sizes, 0, info.min_blocksize, 2);
  put_big_endian(block_sizes, 2, info.max_blocksize, 2);
  return overwrite(output, at + kBlockSizesAt, block_sizes);
}

SeekableCoreState NativeTransport::rewrite_seek_points(const EncodeOutput& output, const HeaderMarks& marks,
                                                       std::span<const SeekPoint> points) {
  if (output.seek(marks.seektable_offset + kBlockHeaderBytes) != SeekableStreamEncoderSeekStatus::OK)
    return State::SEEK_ERROR;
  for (const SeekPoint& point : points) {
    std::array<std::uint8_t, kSeekPointLength> bytes{};
    put_big_endian(bytes, 0, point.sample_number, 8);
    put_big_endian(bytes, 8, point.stream_offset, 8);
    put_big_endian(bytes, 16, point.frame_samples, 2);
    if (output.write(bytes, 0, 0) != StreamEncoderWriteStatus::OK) return State::WRITE_ERROR;
  }
  return State::OK;
}

// Every frame is a piece of its own; pieces without samples are the marker, the metadata and
// the rewrite at the end.
std::optional<EncodeTransport::Progress> NativeTransport::progress(const Progress& before, std::uint32_t samples,
                                                                   std::uint32_t current_frame, std::uint32_t) const {
  if (samples == 0) return std::nullopt;
  Progress after{before.samples + samples, before.frames};
  if (current_frame < std::numeric_limits<std::uint32_t>::max())
    after.frames = std::max(after.frames, current_frame + 1);
  return after;
}

}  // namespace velk
