// Reading a frame header after its sync. Damage found before the CRC-8 byte (a 0xFF byte, the
// invalid rate code, the padding bit, a bad number) is a recoverable BAD_HEADER; reserved or
// impossible codes stop decoding only when the CRC-8 proves the header was read as written.
#include "format/crc.h"
#include "format/frame_header_codes.h"
#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {

// Parses a frame header from the two sync bytes already taken up to its CRC-8, filling
// frame_.header and gathering in raw_header_ the bytes that the CRC covers. The code fields come
// first; where one says that the real block size or rate follows the frame's number, a tail kind
// remembers it until the input gets there. Codes with no usable meaning only set a flag, which
// counts once the CRC-8 agrees. A true result does not by itself mean a good header: the caller
// must also see that state_ was not moved to the sync search.
enum class BlockSizeTail : unsigned { NONE, BYTE, WORD };
enum class SampleRateTail : unsigned { NONE, KILOHERTZ, HERTZ, TENS_OF_HERTZ };

}  // namespace

// Callers return true afterwards, because decoding can go on; read_frame() recognises the dropped
// frame by the changed state.
void StreamDecoderCore::abandon_frame(StreamDecoderErrorStatus status) {
  report_error(status);
  state_ = StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
}

bool StreamDecoderCore::read_frame_header() {
  raw_header_.clear();
  raw_header_.push_back(sync_bytes_[0]);
  raw_header_.push_back(sync_bytes_[1]);
  // The two low bits of the second sync byte must be zero. If they are not, reading still goes on,
  // so that the CRC-8 can tell a damaged header from one that was written that way.
  bool unparseable = (sync_bytes_[1] & 0x03) != 0;

  for (int i = 0; i < 2; ++i) {
    std::uint32_t byte = 0;
    if (!input_.read_bits(byte, 8)) return false;
    if (byte == 0xFF) {
      // It may begin the next frame's sync.
      lookahead_byte_ = 0xFF;
      lookahead_held_ = true;
      abandon_frame(StreamDecoderErrorStatus::BAD_HEADER);
      return true;
    }
    raw_header_.push_back(static_cast<std::uint8_t>(byte));
  }

  // Without STREAMINFO both flags below are false, so the position is then read as a frame number.
  const StreamInfo* info = has_stream_info_ ? &std::get<StreamInfo>(stream_info_.data) : nullptr;
  const bool known_fixed_blocksize = info && info->min_blocksize == info->max_blocksize;
  const bool known_variable_blocksize = info && info->min_blocksize != info->max_blocksize;
  FrameHeader& header = frame_.header;

  const unsigned blocksize_code = raw_header_[2] >> 4;
  BlockSizeTail blocksize_tail = BlockSizeTail::NONE;
  header.blocksize = kBlockSizeOfCode[blocksize_code];
  if (blocksize_code == kBlockSizeCodeFromStreamInfo) {
    // A STREAMINFO block size of 0 gives no size to take: that frame would hold no samples.
    if (known_fixed_blocksize && info->min_blocksize > 0)
      header.blocksize = info->min_blocksize;
    else
      unparseable = true;
  } else if (blocksize_code == kBlockSizeCodeByteTail) {
    blocksize_tail = BlockSizeTail::BYTE;
  } else if (blocksize_code == kBlockSizeCodeWordTail) {
    blocksize_tail = BlockSizeTail::WORD;
  }

  const unsigned rate_code = raw_header_[2] & 0x0F;
  SampleRateTail rate_tail = SampleRateTail::NONE;
  header.sample_rate = kSampleRateOfCode[rate_code];
  if (rate_code == kSampleRateCodeFromStreamInfo) {
    if (info)
      header.sample_rate = info->sample_rate;
    else
      unparseable = true;
  } else if (rate_code == kSampleRateCodeKilohertzTail) {
    rate_tail = SampleRateTail::KILOHERTZ;
  } else if (rate_code == kSampleRateCodeHertzTail) {
    rate_tail = SampleRateTail::HERTZ;
  } else if (rate_code == kSampleRateCodeTensOfHertzTail) {
    rate_tail = SampleRateTail::TENS_OF_HERTZ;
  } else if (rate_code == kSampleRateCodeInvalid) {
    abandon_frame(StreamDecoderErrorStatus::BAD_HEADER);
    return true;
  } else if (header.sample_rate == 0) {
    unparseable = true;  // reserved
  }

  const unsigned assignment_code = raw_header_[3] >> 4;
  // Codes 0 to 7 mean one channel more than the code, all independent. A fourth byte of 0x18 gives
  // code 1, so two channels, then sample size code 4 and a clear padding bit.
  if (assignment_code < 8) {
    header.channels = assignment_code + 1;
    header.channel_assignment = ChannelAssignment::INDEPENDENT;
  } else {
    header.channels = 2;
    if (assignment_code == kChannelCodeLeftSide)
      header.channel_assignment = ChannelAssignment::LEFT_SIDE;
    else if (assignment_code == kChannelCodeRightSide)
      header.channel_assignment = ChannelAssignment::RIGHT_SIDE;
    else if (assignment_code == kChannelCodeMidSide)
      header.channel_assignment = ChannelAssignment::MID_SIDE;
    else
      unparseable = true;
  }

  const unsigned size_code = (raw_header_[3] >> 1) & 0x07;
  header.bits_per_sample = kSampleSizeOfCode[size_code];
  if (size_code == kSampleSizeCodeFromStreamInfo) {
    if (info)
      header.bits_per_sample = info->bits_per_sample;
    else
      unparseable = true;
  } else if (header.bits_per_sample == 0) {
    unparseable = true;  // reserved
  }

  if (raw_header_[3] & 0x01) {
    abandon_frame(StreamDecoderErrorStatus::BAD_HEADER);
    return true;
  }

  // The frame's position: a sample number in a variable-blocksize stream, else a frame number.
  header.number_type = FrameNumberType::SAMPLE_NUMBER;
  header.number = 0;
  if (known_variable_blocksize) {
    // Such a stream must carry every block size in a tail; the number is read either way, so
    // that the CRC-8 is checked over the header as written.
    if (blocksize_tail == BlockSizeTail::NONE) unparseable = true;
    std::uint64_t sample_number = 0;
    if (!input_.read_utf8_u64(sample_number, &raw_header_)) return false;
    // All ones marks a number that could not be decoded. The last byte read may already belong to
    // the next sync, so it is held for the search to look at first.
    if (sample_number == ~std::uint64_t{0}) {
      lookahead_byte_ = raw_header_.back();
      lookahead_held_ = true;
      abandon_frame(StreamDecoderErrorStatus::BAD_HEADER);
      return true;
    }
    header.number = sample_number;
  } else {
    std::uint32_t frame_number = 0;
    if (!input_.read_utf8_u32(frame_number, &raw_header_)) return false;
    if (frame_number == 0xFFFFFFFFu) {
      lookahead_byte_ = raw_header_.back();
      lookahead_held_ = true;
      abandon_frame(StreamDecoderErrorStatus::BAD_HEADER);
      return true;
    }
    if (info) {
      // The frame number becomes the number of the frame's first sample: frame 10 with blocks of
      // 4096 starts at sample 40960.
      header.number = std::uint64_t{frame_number} * info->min_blocksize;
    } else if (blocksize_tail != BlockSizeTail::NONE) {
      // A block size in a tail may be that of a short last frame, so the size of earlier frames is
      // used instead. A frame numbered 10 with 1000 samples, after blocks of 4096, starts at 40960
      // and not at 10000. With no earlier size the position cannot be known.
      if (last_block_size_ != 0)
        header.number = std::uint64_t{frame_number} * last_block_size_;
      else
        unparseable = true;
    } else {
      header.number = std::uint64_t{frame_number} * header.blocksize;
    }
  }
  // Sizes from a tail are left out, so that a short frame does not spoil the positions worked out
  // from this value. The tail itself is still unread here.
  if (blocksize_tail == BlockSizeTail::NONE) last_block_size_ = header.blocksize;

  if (blocksize_tail != BlockSizeTail::NONE) {
    std::uint32_t value = 0;
    const unsigned bits = blocksize_tail == BlockSizeTail::BYTE ? 8 : 16;
    if (!input_.read_bits(value, bits)) return false;
    // The high byte goes in first, as it stood in the stream, or the CRC-8 would not match.
    if (bits == 16) raw_header_.push_back(static_cast<std::uint8_t>(value >> 8));
    raw_header_.push_back(static_cast<std::uint8_t>(value));
    // The tail holds the size less one, so a size of zero cannot be written: 0x0FFF means 4096
    // samples, 0xFFFF means 65536.
    header.blocksize = value + 1;
  }

  if (rate_tail != SampleRateTail::NONE) {
    std::uint32_t value = 0;
    const unsigned bits = rate_tail == SampleRateTail::KILOHERTZ ? 8 : 16;
    if (!input_.read_bits(value, bits)) return false;
    if (bits == 16) raw_header_.push_back(static_cast<std::uint8_t>(value >> 8));
    raw_header_.push_back(static_cast<std::uint8_t>(value));
    // An 8-bit 48 means 48000 Hz; a 16-bit 4410 in tens means 44100 Hz.
    header.sample_rate = rate_tail == SampleRateTail::KILOHERTZ ? value * 1000
                         : rate_tail == SampleRateTail::HERTZ   ? value
                                                                : value * 10;
  }

  std::uint32_t crc = 0;
  if (!input_.read_bits(crc, kFrameHeaderCrcBits)) return false;
  header.crc = static_cast<std::uint8_t>(crc);
  // A mismatch is dealt with before the flag, so a damaged header with odd codes costs one frame
  // and does not end decoding.
  if (crc8(raw_header_) != header.crc) {
    abandon_frame(StreamDecoderErrorStatus::BAD_HEADER);
    return true;
  }
  if (unparseable) {
    state_ = StreamDecoderState::UNPARSEABLE_STREAM;
    return false;
  }
  return true;
}

}  // namespace velk
