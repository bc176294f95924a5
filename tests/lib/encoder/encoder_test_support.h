// Helpers of the encoder tests: the bits a BitBuffer holds, and a small independent reader of
// the frames the encoder writes, built on the BitBuffer's reading side and the restore
// routines, so that coded blocks can be decoded and compared with their input.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/bit_math.h"
#include "format/restore.h"
#include "format/bitbuffer.h"
#include "format/crc.h"
#include "velk/format.h"

namespace velk::test {

// The bits of the complete bytes written so far, as '0' and '1'.
inline std::string bits_of(const BitBuffer& bb) {
  std::string bits;
  // Bits come out most significant first, so the byte 0xA0 gives "10100000".
  for (const std::uint8_t byte : bb.written_bytes())
    for (int bit = 7; bit >= 0; --bit) bits += ((byte >> bit) & 1) ? '1' : '0';
  return bits;
}

// All the bits, the partial byte included: pads the buffer and cuts the padding off again.
inline std::string all_bits(BitBuffer& bb) {
  // The count has to be taken before the padding goes in: with 13 bits written the padded buffer
  // yields 16 characters, and the resize cuts them back to 13. The buffer itself stays padded, so
  // anything written to it afterwards starts on a byte boundary.
  const std::size_t total = bb.total_bits();
  EXPECT_TRUE(bb.pad_to_byte_boundary());
  std::string bits = bits_of(bb);
  bits.resize(total);
  return bits;
}

inline std::vector<std::uint8_t> bytes_of(const BitBuffer& bb) {
  const auto view = bb.written_bytes();
  return {view.begin(), view.end()};
}

inline BitBuffer writer() {
  BitBuffer bb;
  EXPECT_TRUE(bb.init());
  return bb;
}

// What a frame decodes to.
struct DecodedFrame {
  std::uint32_t blocksize = 0;
  std::uint32_t sample_rate_code = 0;
  std::uint64_t number = 0;
  ChannelAssignment assignment = ChannelAssignment::INDEPENDENT;
  std::vector<SubframeType> types;
  std::vector<unsigned> wasted_bits;
  // One entry for each subframe with a residual (FIXED or LPC). CONSTANT and VERBATIM add none, so
  // an index here need not be the channel's index as it is in `types` and `wasted_bits`.
  std::vector<unsigned> partition_orders;
  std::vector<std::vector<std::int32_t>> channels;
  std::size_t bytes = 0;  // header to footer
};

// Decodes a single frame that has to begin at the first byte given, because both checksums are
// computed from the start of `data_`. Reading goes header, subframes, stereo restoration, padding,
// footer, and each step relies on what the earlier ones consumed or stored.
class FrameReader {
 public:
  // `bits_per_sample` stands in for STREAMINFO when the header's size code is 0; `blocksize`
  // likewise for block size code 0.
  FrameReader(std::span<const std::uint8_t> bytes, unsigned bits_per_sample)
      : data_(bytes.begin(), bytes.end()), bits_per_sample_(bits_per_sample) {
    EXPECT_TRUE(bb_.init());
    auto data = std::make_shared<std::vector<std::uint8_t>>(data_);
    auto position = std::make_shared<std::size_t>(0);
    // The position sits behind a shared pointer so that the lambda can advance it without being
    // mutable, and copies of the callback keep a common position. The end of the data is reported
    // as false, not as a read of zero bytes.
    bb_.set_read_source([data, position](std::span<std::uint8_t> room, std::size_t& stored) {
      if (*position == data->size()) return false;
      stored = std::min(room.size(), data->size() - *position);
      std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(*position), stored, room.begin());
      *position += stored;
      return true;
    });
  }

  // Reads one frame with its footer; false with `error` set when anything is wrong.
  bool read(DecodedFrame& frame, std::string& error) {
    if (!read_header(frame, error)) return false;
    const unsigned channels = frame.assignment == ChannelAssignment::INDEPENDENT ? channel_count_ : 2;
    // The sample vectors are reset here, but the types, wasted bits and partition orders are
    // appended to, so the caller should pass a fresh DecodedFrame.
    frame.channels.assign(channels, {});
    for (unsigned c = 0; c < channels; ++c) {
      unsigned sbps = bits_per_sample_;
      // A difference of two samples needs one bit more than the samples: at 16 bits, 32767 -
      // (-32768) = 65535 takes 17 signed bits. RIGHT_SIDE carries the difference first, the other
      // two carry it second.
      const bool side = (frame.assignment == ChannelAssignment::LEFT_SIDE && c == 1) ||
                        (frame.assignment == ChannelAssignment::RIGHT_SIDE && c == 0) ||
                        (frame.assignment == ChannelAssignment::MID_SIDE && c == 1);
      if (side) ++sbps;
      if (!read_subframe(frame, sbps, frame.channels[c], error)) return false;
    }
    undo_stereo(frame);
    if (!bb_.read_is_byte_aligned()) {
      std::uint32_t padding = 0;
      if (!bb_.read_bits(padding, bb_.bits_to_byte_boundary()) || padding != 0) return fail(error, "padding");
    }
    // Measured after the padding and before the footer is read, so the CRC-16 covers everything
    // from the sync code to the last padded byte but not itself. A body of 100 bytes makes a frame
    // of 102.
    const std::size_t body = bb_.total_consumed_bits() / 8;
    std::uint32_t footer = 0;
    if (!bb_.read_bits(footer, 16)) return fail(error, "footer missing");
    if (footer != crc16(std::span(data_).first(body))) return fail(error, "CRC-16 mismatch");
    frame.bytes = body + 2;
    return true;
  }

 private:
  static bool fail(std::string& error, const std::string& what) {
    error = what;
    return false;
  }

  bool bits(std::uint32_t& value, unsigned n) { return bb_.read_bits(value, n); }

  bool read_header(DecodedFrame& frame, std::string& error) {
    std::uint32_t sync, reserved, block_code, rate_code, channel_code, size_code, pad;
    if (!bits(sync, 14) || !bits(reserved, 2) || !bits(block_code, 4) || !bits(rate_code, 4) ||
        !bits(channel_code, 4) || !bits(size_code, 3) || !bits(pad, 1))
      return fail(error, "header cut short");
    // The 14 sync bits and two zero bits together are the bytes 0xFF 0xF8.
    if (sync != 0x3FFE || reserved != 0 || pad != 0) return fail(error, "bad sync or reserved bits");
    std::uint32_t number = 0;
    // 0xFFFFFFFF counts as a bad number even when the read itself succeeds, hence the two tests.
    if (!bb_.read_utf8_u32(number) || number == 0xFFFFFFFFu) return fail(error, "bad frame number");
    frame.number = number;
    std::uint32_t tail = 0;
    // Code 5 gives 576 << 3 = 4608 and code 12 gives 256 << 4 = 4096. Codes 6 and 7 store the size
    // less one after the frame number, so a 16-bit tail of 4607 means 4608; a tail that cannot be
    // read ends in the error branch.
    if (block_code == 1)
      frame.blocksize = 192;
    else if (block_code >= 2 && block_code <= 5)
      frame.blocksize = 576u << (block_code - 2);
    else if (block_code >= 8)
      frame.blocksize = 256u << (block_code - 8);
    else if (block_code == 6 && bits(tail, 8))
      frame.blocksize = tail + 1;
    else if (block_code == 7 && bits(tail, 16))
      frame.blocksize = tail + 1;
    else
      return fail(error, "bad block size code");
    frame.sample_rate_code = rate_code;
    // The rate's tail is read just to move past it, since the CRC-8 follows directly; its value is
    // dropped.
    if (rate_code == 12 && !bits(tail, 8)) return fail(error, "rate tail");
    if ((rate_code == 13 || rate_code == 14) && !bits(tail, 16)) return fail(error, "rate tail");
    static const unsigned sizes[8] = {0, 8, 12, 0, 16, 20, 24, 0};
    if (size_code != 0) bits_per_sample_ = sizes[size_code];
    if (channel_code < 8) {
      frame.assignment = ChannelAssignment::INDEPENDENT;
      channel_count_ = channel_code + 1;
    } else if (channel_code <= 10) {
      // Codes 8 to 10 become the values 1 to 3, so the enumerators' numbering must stay in step
      // with the header codes.
      frame.assignment = static_cast<ChannelAssignment>(channel_code - 7);
      channel_count_ = 2;
    } else {
      return fail(error, "reserved channel assignment");
    }
    const std::size_t header_bytes = bb_.total_consumed_bits() / 8;
    std::uint32_t crc = 0;
    if (!bits(crc, 8) || crc != crc8(std::span(data_).first(header_bytes))) return fail(error, "CRC-8 mismatch");
    return true;
  }

  bool read_residual(std::uint32_t blocksize, unsigned order, std::vector<std::int32_t>& residual, DecodedFrame& frame,
                     std::string& error) {
    std::uint32_t method = 0, partition_order = 0;
    if (!bits(method, 2) || method != 0 || !bits(partition_order, 4)) return fail(error, "coding method");
    frame.partition_orders.push_back(partition_order);
    const std::uint32_t partition_samples = blocksize >> partition_order;
    // The first partition is short by `order`, as warm-up samples have no residual. Without this
    // check the unsigned subtraction below would wrap.
    if (partition_samples < order) return fail(error, "partition smaller than the order");
    residual.assign(blocksize - order, 0);
    std::size_t start = 0;
    for (std::uint32_t i = 0; i < (1u << partition_order); ++i) {
      // With 4096 samples, order 2 and partition order 3, the first partition holds 510 values and
      // the other seven 512, which adds up to the 4094 of `residual`.
      const std::size_t n = partition_order == 0 ? blocksize - order : partition_samples - (i == 0 ? order : 0);
      std::uint32_t parameter = 0;
      if (!bits(parameter, 4)) return fail(error, "parameter");
      const auto values = std::span(residual).subspan(start, n);
      // Parameter 15 is an escape: a five-bit width follows, then plain signed values of that
      // width.
      if (parameter < 15) {
        if (!bb_.read_rice_block(values, parameter)) return fail(error, "rice codes");
      } else {
        std::uint32_t raw = 0;
        if (!bits(raw, 5)) return fail(error, "raw width");
        for (auto& v : values)
          if (!bb_.read_signed_bits(v, raw)) return fail(error, "raw residual");
      }
      start += n;
    }
    return true;
  }

  bool read_subframe(DecodedFrame& frame, unsigned sbps, std::vector<std::int32_t>& out, std::string& error) {
    std::uint32_t header = 0;
    if (!bits(header, 8) || (header & 0x80)) return fail(error, "subframe header");
    unsigned wasted = 0;
    // The unary count is stored less one: a 2 means 3 wasted bits, and a 16-bit subframe then
    // codes its samples in 13.
    if (header & 1) {
      std::uint32_t unary = 0;
      if (!bb_.read_unary(unary)) return fail(error, "wasted bits");
      wasted = unary + 1;
    }
    frame.wasted_bits.push_back(wasted);
    sbps -= wasted;
    const std::uint32_t type = (header >> 1) & 0x3F;
    const std::uint32_t n = frame.blocksize;
    out.assign(n, 0);
    if (type == 0) {
      frame.types.push_back(SubframeType::CONSTANT);
      std::int32_t value = 0;
      if (!bb_.read_signed_bits(value, sbps)) return fail(error, "constant");
      std::fill(out.begin(), out.end(), value);
    } else if (type == 1) {
      frame.types.push_back(SubframeType::VERBATIM);
      for (auto& v : out)
        if (!bb_.read_signed_bits(v, sbps)) return fail(error, "verbatim");
    } else if ((type & 0x38) == 0x08 && (type & 7) <= 4) {
      frame.types.push_back(SubframeType::FIXED);
      const unsigned order = type & 7;
      for (unsigned i = 0; i < order; ++i)
        if (!bb_.read_signed_bits(out[i], sbps)) return fail(error, "warm-up");
      std::vector<std::int32_t> residual;
      if (!read_residual(n, order, residual, frame, error)) return false;
      fixed_restore(residual, order, out);
    } else if (type & 0x20) {
      frame.types.push_back(SubframeType::LPC);
      // Types 0x20 to 0x3F hold the order less one in their low five bits, so 0x27 is order 8.
      const unsigned order = (type & 0x1F) + 1;
      for (unsigned i = 0; i < order; ++i)
        if (!bb_.read_signed_bits(out[i], sbps)) return fail(error, "warm-up");
      std::uint32_t precision = 0;
      std::int32_t shift = 0;
      if (!bits(precision, 4) || precision == 15 || !bb_.read_signed_bits(shift, 5) || shift < 0)
        return fail(error, "precision or shift");
      ++precision;
      std::vector<std::int32_t> qlp(order);
      for (auto& q : qlp)
        if (!bb_.read_signed_bits(q, precision)) return fail(error, "coefficients");
      std::vector<std::int32_t> residual;
      if (!read_residual(n, order, residual, frame, error)) return false;
      // The prediction sum can need about this many bits. 16-bit samples, precision 12 and order 8
      // give 16 + 12 + 3 = 31 and fit the narrow routine; 24-bit samples give 39 and need the wide
      // one.
      if (sbps + precision + ilog2(order) > 32)
        lpc_restore_wide(residual, qlp, shift, out);
      else
        lpc_restore(residual, qlp, shift, out);
    } else {
      return fail(error, "reserved subframe type");
    }
    // Wasted bits return after the prediction is undone, because warm-up and residual were coded
    // on the shortened samples. The shift goes through unsigned to keep negative values well
    // defined.
    for (auto& v : out) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << wasted);
    return true;
  }

  static void undo_stereo(DecodedFrame& frame) {
    if (frame.assignment == ChannelAssignment::INDEPENDENT) return;
    auto& a = frame.channels[0];
    auto& b = frame.channels[1];
    for (std::size_t i = 0; i < a.size(); ++i) {
      switch (frame.assignment) {
        case ChannelAssignment::LEFT_SIDE:
          b[i] = a[i] - b[i];
          break;
        case ChannelAssignment::RIGHT_SIDE:
          a[i] = a[i] + b[i];
          break;
        case ChannelAssignment::MID_SIDE: {
          const std::int32_t side = b[i];
          // Halving the sum dropped its lowest bit, but sum and difference have the same parity,
          // so the side's lowest bit restores it. Left 5 and right 2 are coded as mid 3, side 3;
          // mid becomes 7, and (7 + 3) >> 1 = 5, (7 - 3) >> 1 = 2.
          const std::int32_t mid = static_cast<std::int32_t>((static_cast<std::uint32_t>(a[i]) << 1) | (side & 1));
          a[i] = (mid + side) >> 1;
          b[i] = (mid - side) >> 1;
          break;
        }
        default:
          break;
      }
    }
  }

  std::vector<std::uint8_t> data_;
  BitBuffer bb_;
  // Starts as the constructor's value and is replaced when the header carries a nonzero size code.
  unsigned bits_per_sample_;
  unsigned channel_count_ = 0;
};

}  // namespace velk::test
