/*
 * Reads little-endian PCM samples from a file, piece by piece, into 32-bit values. open() checks
 * the layout, goes to the first sample and sizes both buffers once; each next() then fills raw_,
 * has convert() write values_, and returns a view of it that the following call overwrites. A
 * failure sets error_ and closes the file, so later calls to next() return nothing.
 */
#include "wave_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace velk::python {

WaveData::WaveData(const WaveLayout& layout) : layout_(layout), frames_left_(layout.frames) {}

bool WaveData::open(const std::string& path) {
  const unsigned width = layout_.container_bits / 8;
  // The remainder test is needed beside the width: a 20-bit container would give a width of 2 and
  // pass.
  if (width < 1 || width > 3 || layout_.container_bits % 8 != 0 || layout_.channels < 1 || layout_.channels > 8 ||
      layout_.bits < 4 || layout_.bits > layout_.container_bits) {
    error_ = "a sample layout that is not taken";
    return false;
  }
  file_.reset(std::fopen(path.c_str(), "rb"));
  if (!file_ || fseeko(file_.get(), static_cast<off_t>(layout_.offset), SEEK_SET) != 0) {
    // The message is built before the file is closed, as closing may change errno.
    error_ = std::string("cannot read the file: ") + std::strerror(errno);
    file_.reset();
    return false;
  }
  const std::size_t values = kPieceFrames * layout_.channels;
  try {
    raw_.resize(values * width);
    values_.resize(values);
  } catch (const std::bad_alloc&) {
    error_ = "out of memory";
    file_.reset();
    return false;
  }
  return true;
}

std::span<const std::int32_t> WaveData::next() {
  piece_frames_ = 0;
  if (!file_ || frames_left_ == 0) return {};
  const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames_left_, kPieceFrames));
  const std::size_t values = frames * layout_.channels;
  const std::size_t bytes = values * (layout_.container_bits / 8);
  // 40000 frames come as pieces of 16384, 16384 and 7232. A piece the file cannot fill is dropped
  // whole, not returned in part.
  if (std::fread(raw_.data(), 1, bytes, file_.get()) != bytes) {
    error_ = std::ferror(file_.get()) ? std::string("cannot read the file: ") + std::strerror(errno)
                                      : "the data chunk is cut short";
    file_.reset();
    return {};
  }
  convert(values);
  if (!error_.empty()) {
    file_.reset();
    return {};
  }
  frames_left_ -= frames;
  piece_frames_ = frames;
  return std::span<const std::int32_t>(values_.data(), values);
}

void WaveData::convert(std::size_t values) {
  const std::uint8_t* in = raw_.data();
  std::int32_t* out = values_.data();
  switch (layout_.container_bits) {
    case 8:  // stored unsigned
      for (std::size_t i = 0; i < values; ++i) out[i] = static_cast<std::int32_t>(in[i]) - 128;
      break;
    case 16:
      for (std::size_t i = 0; i < values; ++i, in += 2) {
        out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[0] | (in[1] << 8)));
      }
      break;
    default:
      for (std::size_t i = 0; i < values; ++i, in += 3) {
        // The bytes FF FF FF make 0x00FFFFFF, which the shifts below turn into 0xFFFFFF00 and then
        // -1.
        const std::uint32_t word = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
                                   (static_cast<std::uint32_t>(in[2]) << 16);
        out[i] = static_cast<std::int32_t>(word << 8) >> 8;  // sign-extended from 24 bits
      }
      break;
  }
  const unsigned shift = layout_.container_bits - layout_.bits;
  if (shift == 0) return;
  const std::int32_t low = (std::int32_t{1} << shift) - 1;
  std::int32_t any_low = 0;
  // The whole piece is checked before the shift, which would discard these bits. For 12 bits in a
  // 16-bit container low is 15: 0x1230 passes and becomes 0x123, while 0x1234 is refused.
  for (std::size_t i = 0; i < values; ++i) any_low |= out[i] & low;
  if (any_low != 0) {
    error_ = "samples declared " + std::to_string(layout_.bits) + "-bit have bits set below that width";
    return;
  }
  for (std::size_t i = 0; i < values; ++i) out[i] >>= shift;
}

}  // namespace velk::python
