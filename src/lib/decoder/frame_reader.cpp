// Reading one frame: header, one subframe per channel, padding and CRC-16 footer; then the
// predicted channels are rebuilt, the stereo decorrelation is undone and the frame is
// delivered.
#include <algorithm>
#include <new>

#include "format/vector_clones.h"
#include "format/allocation.h"
#include "format/crc.h"
#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {
// Takes one frame from the input once its sync is found. After the header, the samples come either
// from a copy decoded ahead or from the subframes read here, which are rebuilt and turned back
// into plain channels; both paths end in frame_done(), which records the frame's properties and
// calls the client. Each step returns false when decoding has to stop, while a frame that is
// merely dropped returns true with got_frame still false and state_ set to the sync search. The
// sample sums go through unsigned values, so that they wrap where signed ones would overflow.
inline std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
inline std::int32_t s(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The side channel carries one bit more than the frame's sample size.
bool is_side_channel(ChannelAssignment assignment, unsigned channel) {
  // The difference of two 16-bit samples can reach 65535 either way, which takes 17 bits. Reading
  // the wrong channel at that width would put all later fields out of step.
  switch (assignment) {
    case ChannelAssignment::LEFT_SIDE:
    case ChannelAssignment::MID_SIDE:
      return channel == 1;
    case ChannelAssignment::RIGHT_SIDE:
      return channel == 0;
    default:
      return false;
  }
}
}  // namespace

bool StreamDecoderCore::read_frame(bool full_decode, bool& got_frame) {
  got_frame = false;
  frame_errors_ = 0;
  // The CRC-16 covers the frame from its first byte, but the sync was read before the running CRC
  // was reset, so its two bytes are worked in by hand.
  std::uint16_t seed = 0;
  seed = crc16_update(sync_bytes_[0], seed);
  seed = crc16_update(sync_bytes_[1], seed);
  input_.reset_read_crc16(seed);
  frame_offset_ = get_consumed_byte_count() - 2;  // the sync was the last thing taken

  if (!read_frame_header()) return false;
  if (state_ != StreamDecoderState::READ_FRAME) return true;

  const FrameHeader& header = frame_.header;
  frame_header_end_ = get_consumed_byte_count();
  // A null answer from the lookup is no error: the frame is then decoded here from the bits that
  // follow the header.
  if (full_decode && ahead_lookup_) {
    if (const AheadFrame* ahead = ahead_lookup_(frame_offset_, frame_header_end_, header))
      return deliver_ahead(*ahead, got_frame);
  }
  if (!ensure_output_storage(header.blocksize, header.channels)) return false;

  for (unsigned channel = 0; channel < header.channels; ++channel) {
    const unsigned bits = header.bits_per_sample + (is_side_channel(header.channel_assignment, channel) ? 1 : 0);
    if (!read_subframe(channel, bits, full_decode)) return false;
    // A subframe that gave up without a fatal error has changed the state; the rest of the frame
    // is passed over by searching for the next sync.
    if (state_ != StreamDecoderState::READ_FRAME) {
      state_ = StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
      return true;
    }
  }

  if (!input_.read_is_byte_aligned()) {
    std::uint32_t padding = 0;
    if (!input_.read_bits(padding, input_.bits_to_byte_boundary())) return false;
    // The frame is still checked and delivered; the search afterwards starts anew.
    if (padding != 0) report_error(StreamDecoderErrorStatus::LOST_SYNC);
  }

  // Taken after the padding, which the CRC covers, and before the footer, whose own bits would
  // change it.
  const std::uint16_t computed_crc = input_.current_read_crc16();
  std::uint32_t footer = 0;
  if (!input_.read_bits(footer, kFrameFooterCrcBits)) return false;
  frame_.footer.crc = static_cast<std::uint16_t>(footer);
  // A damaged frame is still delivered in a full decode, as silence of the same length, so the
  // samples after it keep their place.
  if (computed_crc != frame_.footer.crc) {
    report_error(StreamDecoderErrorStatus::FRAME_CRC_MISMATCH);
    if (full_decode)
      for (unsigned channel = 0; channel < header.channels; ++channel)
        std::fill_n(output_[channel].begin(), header.blocksize, 0);
  } else if (full_decode) {
    // Prediction was applied to the channels as coded, side channel included, so they must be
    // rebuilt before left and right are worked out.
    restore_channels();
    undo_decorrelation();
  }

  std::array<const std::int32_t*, kMaxChannels> channels{};
  for (unsigned channel = 0; channel < header.channels; ++channel) channels[channel] = output_[channel].data();
  return frame_done(frame_, full_decode, std::span<const std::int32_t* const>(channels.data(), header.channels),
                    got_frame);
}

// The frame decoded elsewhere from the same bytes, without an error: its bytes are passed over
// and its samples delivered as this decoder's own would be.
bool StreamDecoderCore::deliver_ahead(const AheadFrame& ahead, bool& got_frame) {
  // Skips the subframes, the padding and the footer: with the header ending at byte 1008 and the
  // frame at 5000, 3992 bytes go. That is why the footer's CRC is taken from the copy.
  if (!input_.skip_aligned_bytes(static_cast<std::size_t>(ahead.end - frame_header_end_))) return false;
  frame_.footer.crc = ahead.frame.footer.crc;
  Frame frame = ahead.borrowing();
  frame.header = frame_.header;  // the same values, as read here
  std::array<const std::int32_t*, kMaxChannels> channels{};
  for (unsigned channel = 0; channel < frame.header.channels; ++channel)
    channels[channel] = ahead.samples[channel].data();
  return frame_done(frame, true, std::span<const std::int32_t* const>(channels.data(), frame.header.channels),
                    got_frame);
}

bool StreamDecoderCore::frame_done(const Frame& frame, bool full_decode, std::span<const std::int32_t* const> channels,
                                   bool& got_frame) {
  const FrameHeader& header = frame.header;
  got_frame = true;
  // These are set before the client is called, so that a query made from within the write callback
  // already sees this frame.
  channels_ = header.channels;
  channel_assignment_ = header.channel_assignment;
  bits_per_sample_ = header.bits_per_sample;
  sample_rate_ = header.sample_rate;
  blocksize_ = header.blocksize;
  // A position in the stream, not a running count: a frame starting at sample 40960 with 4096
  // samples gives 45056.
  samples_decoded_ = header.number + header.blocksize;

  if (full_decode && write_callback_(frame, channels) != StreamDecoderWriteStatus::CONTINUE) return false;
  state_ = StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
  return true;
}

bool StreamDecoderCore::ensure_output_storage(std::uint32_t blocksize, std::uint32_t channels) {
  // The storage never shrinks. With 4096 samples for 2 channels held, a frame of 1152 samples in 6
  // channels makes it 4096 for 6.
  if (blocksize <= output_capacity_ && channels <= output_channels_) return true;
  // Grow to cover both this frame and what was held, so mixed frames do not reallocate again.
  const std::size_t capacity = std::max<std::size_t>(blocksize, output_capacity_);
  const unsigned channel_count = std::max<unsigned>(channels, output_channels_);
  if (!allocating([&] {
        for (unsigned channel = 0; channel < channel_count; ++channel) {
          output_[channel].resize(capacity);
          residual_[channel].resize(capacity);
        }
      })) {
    state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  // Recorded only once every buffer has grown. After a failure part way the old figures still
  // hold, as no buffer has become smaller.
  output_capacity_ = capacity;
  output_channels_ = channel_count;
  return true;
}

VELK_VECTOR_CLONES void StreamDecoderCore::undo_decorrelation() {
  const std::size_t n = frame_.header.blocksize;
  std::int32_t* const first = output_[0].data();
  // Null only for a mono frame, which is always INDEPENDENT: the header reader sets two channels
  // for every other assignment.
  std::int32_t* const second = frame_.header.channels > 1 ? output_[1].data() : nullptr;
  switch (frame_.header.channel_assignment) {
    case ChannelAssignment::LEFT_SIDE:
      for (std::size_t i = 0; i < n; ++i) second[i] = s(u(first[i]) - u(second[i]));
      break;
    case ChannelAssignment::RIGHT_SIDE:
      for (std::size_t i = 0; i < n; ++i) first[i] = s(u(first[i]) + u(second[i]));
      break;
    case ChannelAssignment::MID_SIDE:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t side = u(second[i]);
        // Mid was halved when coded and lost its low bit, but left + right and left - right are
        // both odd or both even, so side supplies it. Left 5 and right 2 are coded as mid 3 and
        // side 3; mid becomes 7, and (7 + 3) / 2 and (7 - 3) / 2 give 5 and 2.
        const std::uint32_t mid = (u(first[i]) << 1) | (side & 1);
        first[i] = s(mid + side) >> 1;
        second[i] = s(mid - side) >> 1;
      }
      break;
    case ChannelAssignment::INDEPENDENT:
      break;
  }
}

}  // namespace velk
