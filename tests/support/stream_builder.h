// Builds VELK streams by hand with the BitBuffer, field by field from the byte layouts, for the
// decoder's tests, its benchmark and the fuzz corpus. The residuals are computed here with
// plain 64-bit arithmetic, independently of the decoder's restore routines.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/bitbuffer.h"
#include "format/crc.h"
#include "velk/format.h"

namespace velk::test {

using Bytes = std::vector<std::uint8_t>;
using Signal = std::vector<std::int32_t>;

// How one channel of a frame is coded, without its samples, which stay in FrameSpec.
// write_subframe reads the fields that fit the type: the partition and Rice fields matter to FIXED
// and LPC, which carry a residual, and are ignored by CONSTANT and VERBATIM.
struct SubframeSpec {
  SubframeType type = SubframeType::VERBATIM;
  unsigned wasted_bits = 0;
  unsigned order = 0;                      // FIXED and LPC
  std::vector<std::int32_t> coefficients;  // LPC: order values
  unsigned precision = 0;                  // LPC
  int shift = 0;                           // LPC
  unsigned partition_order = 0;
  int rice_parameter = -1;  // -1: the cheapest per partition; 15: escape with escape_bits
  unsigned escape_bits = 0;
};

// The writer emits the channel's first sample alone, so the channel must hold one repeated value
// to come back unchanged.
inline SubframeSpec constant_subframe(unsigned wasted = 0) {
  SubframeSpec spec;
  spec.type = SubframeType::CONSTANT;
  spec.wasted_bits = wasted;
  return spec;
}
inline SubframeSpec verbatim_subframe(unsigned wasted = 0) {
  SubframeSpec spec;
  spec.wasted_bits = wasted;
  return spec;
}
// The block size must be a multiple of 2^partition_order, and the first partition must have room
// for the `order` warm-up samples; write_residual relies on both without testing them.
inline SubframeSpec fixed_subframe(unsigned order, unsigned partition_order = 0, unsigned wasted = 0) {
  SubframeSpec spec;
  spec.type = SubframeType::FIXED;
  spec.order = order;
  spec.partition_order = partition_order;
  spec.wasted_bits = wasted;
  return spec;
}
// The first coefficient applies to the most recent sample, the next to the one before it. The
// shift must not be negative, since lpc_residual shifts right by it.
inline SubframeSpec lpc_subframe(std::vector<std::int32_t> coefficients, unsigned precision, int shift,
                                 unsigned partition_order = 0, unsigned wasted = 0) {
  SubframeSpec spec;
  spec.type = SubframeType::LPC;
  // Read the size before the move on the next line empties the parameter.
  spec.order = static_cast<unsigned>(coefficients.size());
  spec.coefficients = std::move(coefficients);
  spec.precision = precision;
  spec.shift = shift;
  spec.partition_order = partition_order;
  spec.wasted_bits = wasted;
  return spec;
}

// One frame. The samples are the channels as the decoder must deliver them; the builder applies
// the stereo decorrelation itself. Codes of -1 are chosen from the values.
struct FrameSpec {
  std::uint32_t sample_rate = 44100;
  unsigned bits_per_sample = 16;
  ChannelAssignment assignment = ChannelAssignment::INDEPENDENT;
  std::uint64_t number = 0;    // frame number, or first sample number when sample_number
  bool sample_number = false;  // code the number as a 36-bit sample number
  std::vector<Signal> samples;
  std::vector<SubframeSpec> subframes;

  // A code set here is written as it is, even when it contradicts the values, which lets a test
  // build inconsistent headers. The extra header fields follow the code, not the value.
  int blocksize_code = -1;
  int sample_rate_code = -1;
  int sample_size_code = -1;        // 0 takes the size from STREAMINFO
  unsigned reserved_bits = 0;       // the two bits after the sync
  std::uint32_t padding_value = 0;  // written into the bits before the footer instead of zeros
  bool break_header_crc = false;
  bool break_footer_crc = false;
  // When set, writes the subframes in place of the coded ones (samples then only give the
  // block size and channel count).
  std::function<void(BitBuffer&)> custom_subframes;
};

// Turns a failed BitBuffer write into an exception, so that a builder cannot go on and return a
// stream with a hole in it.
inline void check(bool ok) {
  if (!ok) throw std::runtime_error("stream builder: bit buffer write failed");
}

// Prefers a code that needs no extra field: 4608 is 576 << 3, code 5, and 4096 is 256 << 4, code
// 12. Other sizes get code 6 or 7, for which frame_bytes adds the size minus one in 8 or 16 bits.
inline unsigned blocksize_code_for(std::uint32_t blocksize) {
  if (blocksize == 192) return 1;
  for (unsigned code = 2; code <= 5; ++code)
    if (blocksize == (576u << (code - 2))) return code;
  for (unsigned code = 8; code <= 15; ++code)
    if (blocksize == (256u << (code - 8))) return code;
  return blocksize <= 256 ? 6 : 7;
}

// Table entries map to codes 4 to 11, so 44100 at index 5 gives 9. Otherwise the code picks the
// unit of an extra field: 192000 gives 12 and is stored as 192 kHz, 11025 gives 13 and is stored
// in Hz, 88200 gives 14 and is stored as 8820 tens of Hz.
inline unsigned sample_rate_code_for(std::uint32_t rate) {
  constexpr std::uint32_t rates[] = {8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
  for (unsigned i = 0; i < 8; ++i)
    if (rate == rates[i]) return i + 4;
  if (rate % 1000 == 0 && rate / 1000 <= 255) return 12;
  if (rate <= 0xFFFF) return 13;
  return 14;
}

// A depth without a code of its own, such as 14, yields 0, so the stream then needs a STREAMINFO
// that states the same depth.
inline unsigned sample_size_code_for(unsigned bits) {
  switch (bits) {
    case 8:
      return 1;
    case 12:
      return 2;
    case 16:
      return 4;
    case 20:
      return 5;
    case 24:
      return 6;
    default:
      return 0;
  }
}

// The channel signals as coded, after the stereo decorrelation.
inline std::vector<std::vector<std::int64_t>> coded_channels(const FrameSpec& frame) {
  // Start from widened copies of the channels. The stereo modes below overwrite just what they
  // change, so left stays in channel 0 for LEFT_SIDE and right in channel 1 for RIGHT_SIDE.
  std::vector<std::vector<std::int64_t>> coded;
  for (const Signal& channel : frame.samples) coded.emplace_back(channel.begin(), channel.end());
  if (frame.assignment == ChannelAssignment::INDEPENDENT) return coded;
  // The stereo modes need two channels of equal length; channel 0 sets the count for both.
  const std::size_t n = frame.samples[0].size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t left = frame.samples[0][i];
    const std::int64_t right = frame.samples[1][i];
    switch (frame.assignment) {
      case ChannelAssignment::LEFT_SIDE:
        coded[1][i] = left - right;
        break;
      case ChannelAssignment::RIGHT_SIDE:
        coded[0][i] = left - right;
        break;
      case ChannelAssignment::MID_SIDE:
        // The shift drops the lowest bit of the sum, but nothing is lost, because sum and
        // difference have the same parity. For left 5 and right 2, mid is 3 and side is 3; the odd
        // side restores the sum as 2 * 3 + 1 = 7, and (7 + 3) / 2 is 5 again.
        coded[0][i] = (left + right) >> 1;
        coded[1][i] = left - right;
        break;
      default:
        break;
    }
  }
  return coded;
}

// Predicts each sample by extending a polynomial through the `order` samples before it. With order
// 2 and samples 10, 13, 17 the prediction for the last is 2 * 13 - 10 = 16, so its residual is 1.
// Order 0 predicts zero and returns the samples themselves. The result has `order` fewer entries
// than x, as the warm-up samples are written separately.
inline std::vector<std::int64_t> fixed_residual(const std::vector<std::int64_t>& x, unsigned order) {
  std::vector<std::int64_t> residual;
  for (std::size_t i = order; i < x.size(); ++i) {
    std::int64_t prediction = 0;
    switch (order) {
      case 1:
        prediction = x[i - 1];
        break;
      case 2:
        prediction = 2 * x[i - 1] - x[i - 2];
        break;
      case 3:
        prediction = 3 * x[i - 1] - 3 * x[i - 2] + x[i - 3];
        break;
      case 4:
        prediction = 4 * x[i - 1] - 6 * x[i - 2] + 4 * x[i - 3] - x[i - 4];
        break;
      default:
        break;
    }
    residual.push_back(x[i] - prediction);
  }
  return residual;
}

inline std::vector<std::int64_t> lpc_residual(const std::vector<std::int64_t>& x, const SubframeSpec& spec) {
  std::vector<std::int64_t> residual;
  for (std::size_t i = spec.order; i < x.size(); ++i) {
    std::int64_t sum = 0;
    for (unsigned j = 0; j < spec.order; ++j) sum += std::int64_t{spec.coefficients[j]} * x[i - j - 1];
    // The right shift rounds towards minus infinity, and a decoder must round the same way: a sum
    // of -3 with shift 1 predicts -2, where a division would give -1.
    residual.push_back(x[i] - (sum >> spec.shift));
  }
  return residual;
}

// The size in bits of the values under Rice parameter k: a unary quotient, its stop bit and k low
// bits for each. For v = -3 and k = 1 the folded value is 5, the quotient 2, and the cost 2 + 1 +
// 1 = 4 bits.
inline std::uint64_t rice_cost(std::span<const std::int64_t> values, unsigned k) {
  std::uint64_t bits = 0;
  for (const std::int64_t v : values) {
    // Folding interleaves the signs, so 0, -1, 1, -2 become 0, 1, 2, 3. Adding one before negating
    // keeps the most negative value from overflowing.
    const std::uint64_t folded = v >= 0 ? std::uint64_t(v) << 1 : (std::uint64_t(-(v + 1)) << 1) + 1;
    bits += (folded >> k) + 1 + k;
  }
  return bits;
}

// Writes the coding method, the partition order, then each partition with its own parameter.
// `blocksize` counts the warm-up samples too, although `residual` does not hold them, so the first
// partition is shorter: a block of 16 with order 2 and partition order 2 has partitions of 2, 4, 4
// and 4 residuals, 14 together.
inline void write_residual(BitBuffer& out, const std::vector<std::int64_t>& residual, std::size_t blocksize,
                           const SubframeSpec& spec) {
  check(out.write_bits(0, kEntropyCodingMethodTypeBits));
  check(out.write_bits(spec.partition_order, kRicePartitionOrderBits));
  const std::size_t partitions = std::size_t{1} << spec.partition_order;
  // With a single partition the warm-up samples are taken off here; with several, `length` is the
  // full partition and they come off the first one in the loop.
  const std::size_t length = spec.partition_order > 0 ? blocksize >> spec.partition_order : blocksize - spec.order;
  std::size_t start = 0;
  for (std::size_t partition = 0; partition < partitions; ++partition) {
    const std::size_t count = partition == 0 && spec.partition_order > 0 ? length - spec.order : length;
    const std::span<const std::int64_t> values(residual.data() + start, count);
    start += count;
    unsigned parameter = 0;
    if (spec.rice_parameter >= 0) {
      parameter = static_cast<unsigned>(spec.rice_parameter);
    } else {
      // The strict comparison keeps the smallest parameter on a tie; an empty partition costs
      // nothing at each k and so keeps 0.
      for (unsigned k = 1; k <= kMaxRiceParameter; ++k)
        if (rice_cost(values, k) < rice_cost(values, parameter)) parameter = k;
    }
    check(out.write_bits(parameter, kRiceParameterBits));
    if (parameter == kRiceEscapeParameter) {
      // An escaped partition stores its width and then plain signed values, so escape_bits must be
      // wide enough for its largest residual.
      check(out.write_bits(spec.escape_bits, kRiceRawBitsBits));
      for (const std::int64_t v : values) check(out.write_signed_bits(static_cast<std::int32_t>(v), spec.escape_bits));
    } else {
      for (const std::int64_t v : values) check(out.write_rice(static_cast<std::int32_t>(v), parameter));
    }
  }
}

// `bits` is the width of the coded channel before wasted bits are removed, including the extra bit
// of a side channel.
inline void write_subframe(BitBuffer& out, const std::vector<std::int64_t>& channel, unsigned bits,
                           const SubframeSpec& spec) {
  std::vector<std::int64_t> x(channel);
  // The wasted low bits must be zero in the samples, or they are lost: with 3 wasted bits 40 is
  // coded as 5, and so would 41 be. Everything below, prediction included, works on the shifted
  // values and the reduced width.
  for (auto& v : x) v >>= spec.wasted_bits;
  bits -= spec.wasted_bits;
  std::uint32_t header = 0;
  switch (spec.type) {
    case SubframeType::CONSTANT:
      header = kSubframeHeaderConstant;
      break;
    case SubframeType::VERBATIM:
      header = kSubframeHeaderVerbatim;
      break;
    case SubframeType::FIXED:
      // The lowest header bit is the wasted-bits flag, so the order sits one bit higher.
      header = kSubframeHeaderFixed | (spec.order << 1);
      break;
    case SubframeType::LPC:
      // LPC stores the order minus one, so it must be at least 1; order 8 adds 7 << 1 = 14.
      header = kSubframeHeaderLpc | ((spec.order - 1) << 1);
      break;
  }
  check(out.write_bits(header | (spec.wasted_bits > 0 ? 1u : 0u), 8));
  // The flag already says that there is at least one wasted bit, so the unary number counts the
  // rest: 3 wasted bits are written as 2.
  if (spec.wasted_bits > 0) check(out.write_unary(spec.wasted_bits - 1));
  const auto write_sample = [&](std::int64_t v) { check(out.write_signed_bits(static_cast<std::int32_t>(v), bits)); };
  switch (spec.type) {
    case SubframeType::CONSTANT:
      write_sample(x.empty() ? 0 : x[0]);
      break;
    case SubframeType::VERBATIM:
      for (const std::int64_t v : x) write_sample(v);
      break;
    case SubframeType::FIXED:
      // The warm-up samples go out uncoded, since the predictor needs them as history; the block
      // must hold at least `order` samples.
      for (unsigned i = 0; i < spec.order; ++i) write_sample(x[i]);
      write_residual(out, fixed_residual(x, spec.order), x.size(), spec);
      break;
    case SubframeType::LPC:
      for (unsigned i = 0; i < spec.order; ++i) write_sample(x[i]);
      check(out.write_bits(spec.precision - 1, kSubframeLpcQlpCoeffPrecisionBits));
      check(out.write_signed_bits(spec.shift, kSubframeLpcQlpShiftBits));
      for (const std::int32_t c : spec.coefficients) check(out.write_signed_bits(c, spec.precision));
      write_residual(out, lpc_residual(x, spec), x.size(), spec);
      break;
  }
}

// A difference of two samples needs one bit more than they do: at 16 bits, 32767 - (-32768) =
// 65535 takes 17 signed bits.
inline unsigned subframe_bits(const FrameSpec& frame, unsigned channel) {
  const bool side = (frame.assignment == ChannelAssignment::LEFT_SIDE && channel == 1) ||
                    (frame.assignment == ChannelAssignment::MID_SIDE && channel == 1) ||
                    (frame.assignment == ChannelAssignment::RIGHT_SIDE && channel == 0);
  return frame.bits_per_sample + (side ? 1 : 0);
}

// Writes header, CRC-8, subframes, padding and CRC-16 in that order. Both CRCs come from what the
// buffer holds at that moment, so each frame gets a fresh buffer and no step can move. Channel 0
// gives the block size, so the channels must be equally long; a frame without channels throws.
inline Bytes frame_bytes(const FrameSpec& frame) {
  BitBuffer out;
  check(out.init());
  const auto blocksize = static_cast<std::uint32_t>(frame.samples.at(0).size());
  const auto channels = static_cast<unsigned>(frame.samples.size());
  const unsigned blocksize_code =
      frame.blocksize_code >= 0 ? unsigned(frame.blocksize_code) : blocksize_code_for(blocksize);
  const unsigned rate_code =
      frame.sample_rate_code >= 0 ? unsigned(frame.sample_rate_code) : sample_rate_code_for(frame.sample_rate);
  const unsigned size_code =
      frame.sample_size_code >= 0 ? unsigned(frame.sample_size_code) : sample_size_code_for(frame.bits_per_sample);
  // Independent channels are coded as their count minus one. The stereo modes are offset by 7 from
  // their enum value, so this depends on the numbering of ChannelAssignment.
  unsigned assignment_code = channels - 1;
  if (frame.assignment != ChannelAssignment::INDEPENDENT) assignment_code = 7 + unsigned(frame.assignment);

  check(out.write_bits(kFrameHeaderSync, kFrameHeaderSyncBits));
  check(out.write_bits(frame.reserved_bits, kFrameHeaderReservedBits));
  check(out.write_bits(blocksize_code, 4));
  check(out.write_bits(rate_code, 4));
  check(out.write_bits(assignment_code, 4));
  check(out.write_bits(size_code, 3));
  check(out.write_bits(0, 1));
  if (frame.sample_number)
    check(out.write_utf8_u64(frame.number));
  else
    check(out.write_utf8_u32(static_cast<std::uint32_t>(frame.number)));
  // These fields follow the coded number, block size before sample rate, and must precede the
  // CRC-8 that covers them.
  if (blocksize_code == 6) check(out.write_bits(blocksize - 1, 8));
  if (blocksize_code == 7) check(out.write_bits(blocksize - 1, 16));
  if (rate_code == 12) check(out.write_bits(frame.sample_rate / 1000, 8));
  if (rate_code == 13) check(out.write_bits(frame.sample_rate, 16));
  if (rate_code == 14) check(out.write_bits(frame.sample_rate / 10, 16));
  // The XOR with a nonzero constant makes the stored CRC differ from the computed one for certain.
  check(out.write_bits(static_cast<std::uint8_t>(out.write_crc8() ^ (frame.break_header_crc ? 0x5A : 0)), 8));

  if (frame.custom_subframes) {
    frame.custom_subframes(out);
  } else {
    const auto coded = coded_channels(frame);
    for (unsigned c = 0; c < channels; ++c)
      write_subframe(out, coded[c], subframe_bits(frame, c), frame.subframes.at(c));
  }
  // Fills the last byte so that the footer starts on a byte boundary. After 13 bits, 13 % 8 = 5
  // leaves 3 bits of padding, and the mask 7 keeps the low 3 bits of padding_value.
  const unsigned padding = out.write_is_byte_aligned() ? 0 : 8 - unsigned(out.total_bits() % 8);
  check(out.write_bits(frame.padding_value & ((1u << padding) - 1), padding));
  // Computed after the header CRC is in the buffer, so breaking that one still leaves a footer
  // that matches, and a test can provoke each failure separately.
  check(out.write_bits(static_cast<std::uint16_t>(out.write_crc16() ^ (frame.break_footer_crc ? 0x1234 : 0)), 16));
  const auto view = out.written_bytes();
  return {view.begin(), view.end()};
}

// ---- whole streams ----

class StreamBuilder {
 public:
  // Like the other appending methods it returns the builder for chaining. Order is up to the
  // caller: marker, metadata blocks with `last` set on the final one, then frames. Nothing checks
  // it, so malformed streams can be built as well.
  StreamBuilder& marker() {
    bytes_.insert(bytes_.end(), kStreamMarker.begin(), kStreamMarker.end());
    return *this;
  }

  // A metadata block of any type with the given contents.
  StreamBuilder& block(std::uint32_t type, bool last, const Bytes& contents) {
    return block_with_length(type, last, static_cast<std::uint32_t>(contents.size()), contents);
  }
  // The same with a length field that may disagree with the contents.
  StreamBuilder& block_with_length(std::uint32_t type, bool last, std::uint32_t length, const Bytes& contents) {
    // The top bit marks the last block and the low seven hold the type: type 4 as the last block
    // gives 0x84. A type above 127 would spill into the flag.
    bytes_.push_back(static_cast<std::uint8_t>((last ? 0x80 : 0) | type));
    // The length is 24 bits, high byte first: 290 becomes 00 01 22. Higher bits are dropped.
    bytes_.push_back(static_cast<std::uint8_t>(length >> 16));
    bytes_.push_back(static_cast<std::uint8_t>(length >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(length));
    bytes_.insert(bytes_.end(), contents.begin(), contents.end());
    return *this;
  }

  StreamBuilder& stream_info(const StreamInfo& info, bool last) {
    return block(unsigned(MetadataType::STREAMINFO), last, stream_info_contents(info));
  }

  // Each point takes 18 bytes, and the points are written in the order given, unsorted.
  StreamBuilder& seek_table(const std::vector<SeekPoint>& points, bool last) {
    BitBuffer out;
    check(out.init());
    for (const SeekPoint& point : points) {
      check(out.write_bits64(point.sample_number, 64));
      check(out.write_bits64(point.stream_offset, 64));
      check(out.write_bits(point.frame_samples, 16));
    }
    return block(unsigned(MetadataType::SEEKTABLE), last, written(out));
  }

  // The lengths and the count are little-endian here, unlike the other numbers this builder
  // writes.
  StreamBuilder& vorbis_comment(const std::string& vendor, const std::vector<std::string>& comments, bool last) {
    BitBuffer out;
    check(out.init());
    check(out.write_u32_le(static_cast<std::uint32_t>(vendor.size())));
    check(out.write_bytes({reinterpret_cast<const std::uint8_t*>(vendor.data()), vendor.size()}));
    check(out.write_u32_le(static_cast<std::uint32_t>(comments.size())));
    for (const std::string& comment : comments) {
      check(out.write_u32_le(static_cast<std::uint32_t>(comment.size())));
      check(out.write_bytes({reinterpret_cast<const std::uint8_t*>(comment.data()), comment.size()}));
    }
    return block(unsigned(MetadataType::VORBIS_COMMENT), last, written(out));
  }

  StreamBuilder& cue_sheet(const CueSheet& sheet, bool last) {
    BitBuffer out;
    check(out.init());
    // A fixed 128 bytes are read whatever the text's length, so the field must be at least that
    // large; the same goes for the 12 bytes of isrc below.
    check(out.write_bytes({reinterpret_cast<const std::uint8_t*>(sheet.media_catalog_number.data()), 128}));
    check(out.write_bits64(sheet.lead_in, 64));
    check(out.write_bits(sheet.is_cd ? 1 : 0, 1));
    check(out.write_zero_bits(kCueSheetReservedBits));
    check(out.write_bits(static_cast<std::uint32_t>(sheet.tracks.size()), 8));
    for (const CueSheetTrack& track : sheet.tracks) {
      check(out.write_bits64(track.offset, 64));
      check(out.write_bits(track.number, 8));
      check(out.write_bytes({reinterpret_cast<const std::uint8_t*>(track.isrc.data()), 12}));
      check(out.write_bits(track.type, 1));
      check(out.write_bits(track.pre_emphasis, 1));
      check(out.write_zero_bits(kCueSheetTrackReservedBits));
      check(out.write_bits(static_cast<std::uint32_t>(track.indices.size()), 8));
      for (const CueSheetIndex& index : track.indices) {
        check(out.write_bits64(index.offset, 64));
        check(out.write_bits(index.number, 8));
        check(out.write_zero_bits(kCueSheetIndexReservedBits));
      }
    }
    return block(unsigned(MetadataType::CUESHEET), last, written(out));
  }

  StreamBuilder& frame(const FrameSpec& spec) { return raw(frame_bytes(spec)); }

  StreamBuilder& raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // A reference to the growing stream: later calls on the builder change it, and it must not
  // outlive the builder.
  const Bytes& bytes() const { return bytes_; }

  // The fields before the MD5 sum add up to 144 bits, 18 bytes, so the sum starts on a byte
  // boundary and the block is 34 bytes long. Being public, it lets a caller alter the bytes before
  // passing them to block().
  static Bytes stream_info_contents(const StreamInfo& info) {
    BitBuffer out;
    check(out.init());
    check(out.write_bits(info.min_blocksize, 16));
    check(out.write_bits(info.max_blocksize, 16));
    check(out.write_bits(info.min_framesize, 24));
    check(out.write_bits(info.max_framesize, 24));
    check(out.write_bits(info.sample_rate, 20));
    // Channels and sample size are stored minus one, so neither may be 0: stereo at 16 bits is
    // written as 1 and 15.
    check(out.write_bits(info.channels - 1, 3));
    check(out.write_bits(info.bits_per_sample - 1, 5));
    check(out.write_bits64(info.total_samples, 36));
    check(out.write_bytes(info.md5sum));
    return written(out);
  }

 private:
  // Copies the bytes out, because the callers' BitBuffer is gone once they return.
  static Bytes written(const BitBuffer& out) {
    const auto view = out.written_bytes();
    return {view.begin(), view.end()};
  }
  Bytes bytes_;
};

// Equal minimum and maximum describe a stream of fixed block size. Frame sizes and the MD5 sum
// keep the defaults of StreamInfo.
inline StreamInfo stream_info_for(std::uint32_t blocksize, unsigned channels, unsigned bits, std::uint32_t rate,
                                  std::uint64_t total_samples) {
  StreamInfo info;
  info.min_blocksize = blocksize;
  info.max_blocksize = blocksize;
  info.sample_rate = rate;
  info.channels = channels;
  info.bits_per_sample = bits;
  info.total_samples = total_samples;
  return info;
}

// ---- signals ----

// A deterministic signal of `bits` bits: a slow wave with noise, kept inside the range, with
// the low `zero_low_bits` bits cleared.
inline Signal test_signal(std::size_t n, unsigned bits, std::uint32_t seed, unsigned zero_low_bits = 0) {
  Signal signal(n);
  const std::int64_t limit = (std::int64_t{1} << (bits - 1)) - 1;
  // Unsigned arithmetic wraps by definition, so a seed gives the same signal on each platform.
  std::uint32_t noise = seed * 2654435761u + 1;
  std::int64_t value = 0;
  std::int64_t step = 0;
  for (std::size_t i = 0; i < n; ++i) {
    noise = noise * 1664525u + 1013904223u;
    // Uses the upper half of the generator's state, since the low bits of such a generator repeat
    // quickly. The change in step lies between -1000 and 1000.
    step += static_cast<std::int64_t>(noise >> 16) % 2001 - 1000;
    // Bounds the slope to about 1/64 of the range, -512 to 512 at 16 bits. The added 1 keeps small
    // depths moving, where limit / 64 is 0.
    step = std::clamp<std::int64_t>(step, -limit / 64 - 1, limit / 64 + 1);
    value = std::clamp<std::int64_t>(value + step, -limit - 1, limit);
    // Clearing bits rounds down, so 13 becomes 8 and -3 becomes -8 with three bits cleared. The
    // result stays in range, and the walk continues from the unmasked value.
    signal[i] = static_cast<std::int32_t>(value & ~((std::int64_t{1} << zero_low_bits) - 1));
  }
  return signal;
}

// start, start + step, ...: bytes that never look like a frame sync for small positive values.
inline Signal ramp(std::size_t n, std::int32_t start, std::int32_t step = 1) {
  Signal signal(n);
  // The last value, start + step * (n - 1), must fit 32 bits, as signed overflow is undefined.
  for (std::size_t i = 0; i < n; ++i) signal[i] = start + step * static_cast<std::int32_t>(i);
  return signal;
}

// A sine at 90 % of full scale: large values, so that predictor sums need their full width.
inline Signal sine_signal(std::size_t n, unsigned bits, double period) {
  Signal signal(n);
  // At 16 bits this is 0.9 * 32767, about 29490. The period below is in samples and must not be 0.
  const double amplitude = 0.9 * static_cast<double>((std::int64_t{1} << (bits - 1)) - 1);
  for (std::size_t i = 0; i < n; ++i)
    signal[i] = static_cast<std::int32_t>(amplitude * std::sin(6.283185307179586 * static_cast<double>(i) / period));
  return signal;
}

}  // namespace velk::test
