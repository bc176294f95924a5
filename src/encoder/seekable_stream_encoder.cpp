// The seekable stream encoder's life cycle and the write bridge that notes where each piece
// lands and fills the seek table template as frames pass.
#include "velk/seekable_stream_encoder.h"
#include "format/allocation.h"

#include <algorithm>
#include <new>

#include "format/seek_point_spreader.h"

namespace velk {

namespace {

using State = SeekableStreamEncoderState;

// The type code in the first byte of a metadata block's header.
constexpr std::uint8_t kBlockTypeMask = 0x7F;

}  // namespace

SeekableStreamEncoder::SeekableStreamEncoder() { stream_encoder_.emplace(); }

// The stream encoder goes first (it is the last member) and, being destroyed, writes nothing.
SeekableStreamEncoder::~SeekableStreamEncoder() = default;

void SeekableStreamEncoder::restore_default_settings() {
  seek_callback_ = nullptr;
  tell_callback_ = nullptr;
  write_callback_ = nullptr;
  forward_only_ = false;
  seek_table_ = nullptr;
  spread_spacing_ = 0;
  spread_room_ = 0;
}

bool SeekableStreamEncoder::set_seek_callback(SeekCallback callback) {
  if (!settable()) return false;
  seek_callback_ = std::move(callback);
  return true;
}

bool SeekableStreamEncoder::set_tell_callback(TellCallback callback) {
  if (!settable()) return false;
  tell_callback_ = std::move(callback);
  return true;
}

bool SeekableStreamEncoder::set_write_callback(WriteCallback callback) {
  if (!settable()) return false;
  write_callback_ = std::move(callback);
  return true;
}

bool SeekableStreamEncoder::set_forward_only(bool value) {
  if (!settable()) return false;
  forward_only_ = value;
  return true;
}

bool SeekableStreamEncoder::set_spread_seek_points(std::uint64_t spacing, std::size_t room) {
  if (!settable()) return false;
  spread_spacing_ = spacing;
  spread_room_ = room;
  return true;
}

bool SeekableStreamEncoder::set_metadata(std::span<StreamMetadata* const> blocks) {
  if (!settable() || !inner().set_metadata(blocks)) return false;
  seek_table_ = nullptr;
  const auto found = std::find_if(blocks.begin(), blocks.end(), [](const StreamMetadata* block) {
    return block != nullptr && block->type == MetadataType::SEEKTABLE;
  });
  // A block whose contents are not a seek table is left for the stream encoder to refuse.
  if (found != blocks.end()) seek_table_ = std::get_if<SeekTable>(&(*found)->data);
  return true;
}

const char* SeekableStreamEncoder::get_state_string() const {
  if (state_ == State::STREAM_ENCODER_ERROR) return inner().get_state_string();
  return name_of(SeekableStreamEncoderStateString, state_);
}

SeekableStreamEncoderState SeekableStreamEncoder::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  finish_state_ = State::UNINITIALIZED;
  finish_state_string_ = name_of(SeekableStreamEncoderStateString, finish_state_);
  missing_callback_ = first_missing_callback({{"write callback", bool(write_callback_)},
                                               {"seek callback", forward_only_ || bool(seek_callback_)},
                                               {"tell callback", forward_only_ || bool(tell_callback_)}});
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;
  if (seek_table_ != nullptr && !legal_seek_points(*seek_table_)) return state_ = State::INVALID_SEEKTABLE;

  phase_ = Phase::MARKER;
  streaminfo_seen_ = seektable_seen_ = false;
  streaminfo_offset_ = seektable_offset_ = audio_offset_ = 0;
  seek_points_written_ = seek_table_ != nullptr ? seek_table_->points.size() : 0;
  first_point_to_check_ = 0;
  samples_written_ = 0;
  finishing_ = false;
  header_rewritten_ = false;
  spreader_.reset();
  if (spread_spacing_ > 0 && spread_room_ > 0 && seek_table_ != nullptr && !forward_only_ &&
      inner().get_total_samples_estimate() == 0) {
    if (!allocating([&] {
      spreader_ = std::make_unique<SeekPointSpreader>();
    })) {
      return state_ = State::MEMORY_ALLOCATION_ERROR;
    }
    if (!spreader_->start(spread_spacing_, spread_room_)) return state_ = State::MEMORY_ALLOCATION_ERROR;
  }

  state_ = State::OK;
  StreamEncoder& encoder = inner();
  const bool configured =
      encoder.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                        std::uint32_t frame) { return on_write(bytes, samples, frame); }) &&
      encoder.set_metadata_callback([this](const StreamMetadata& block) { on_final_stream_info(block); });
  if (!configured || encoder.init() != StreamEncoderState::OK) {
    // A failure of this layer's own during the stream encoder's init stays the one named.
    if (state_ == State::OK) state_ = State::STREAM_ENCODER_ERROR;
    return state_;
  }
  if (state_ != State::OK) return state_;
  phase_ = Phase::AUDIO;
  if (!forward_only_ && tell_callback_(audio_offset_) != SeekableStreamEncoderTellStatus::OK)
    return state_ = State::TELL_ERROR;
  return state_;
}

StreamEncoderWriteStatus SeekableStreamEncoder::on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                         std::uint32_t current_frame) {
  // Once this layer has failed nothing more goes out, not even the stream encoder's last frame.
  if (state_ != State::OK) return StreamEncoderWriteStatus::FATAL_ERROR;
  if (!forward_only_) {
    std::uint64_t position = 0;
    if (tell_callback_(position) != SeekableStreamEncoderTellStatus::OK) {
      state_ = State::TELL_ERROR;
      return StreamEncoderWriteStatus::FATAL_ERROR;
    }
    if (phase_ == Phase::MARKER) {
      phase_ = Phase::METADATA;
    } else if (phase_ == Phase::METADATA && samples == 0 && !bytes.empty()) {
      const auto type = static_cast<MetadataType>(bytes[0] & kBlockTypeMask);
      if (type == MetadataType::STREAMINFO && !streaminfo_seen_) {
        streaminfo_seen_ = true;
        streaminfo_offset_ = position;
      } else if (type == MetadataType::SEEKTABLE && !seektable_seen_) {
        seektable_seen_ = true;
        seektable_offset_ = position;
      }
    } else if (phase_ == Phase::AUDIO && samples > 0 && position >= audio_offset_) {
      fill_seek_points(position - audio_offset_, samples);
      if (spreader_) spreader_->note_frame(samples_written_, position - audio_offset_, samples);
    }
  }
  const StreamEncoderWriteStatus status = write_callback_(bytes, samples, current_frame);
  if (status == StreamEncoderWriteStatus::OK) {
    samples_written_ += samples;
  } else {
    state_ = State::WRITE_ERROR;
  }
  return status;
}

// Every template point whose target lies in this frame names the frame: its first sample, its
// offset from the first frame and its length. The last frame's targets are matched against a
// full block so that targets past the end of a short last frame still land on it.
void SeekableStreamEncoder::fill_seek_points(std::uint64_t frame_offset, std::uint32_t samples) {
  if (seek_table_ == nullptr) return;
  auto& points = seek_table_->points;
  const std::uint64_t first = samples_written_;
  const std::uint64_t last = first + (finishing_ ? std::max(inner().get_blocksize(), samples) : samples) - 1;
  while (first_point_to_check_ < points.size()) {
    SeekPoint& point = points[first_point_to_check_];
    if (point.sample_number > last) break;  // so also at the first placeholder
    if (point.sample_number >= first) point = SeekPoint{first, frame_offset, samples};
    ++first_point_to_check_;
  }
}

bool SeekableStreamEncoder::encoded(bool result) {
  // A failure this layer saw first (tell or write) stays the state named.
  if (!result && state_ == State::OK) state_ = State::STREAM_ENCODER_ERROR;
  return result;
}

bool SeekableStreamEncoder::write_pending_frames() {
  if (state_ != State::OK) return false;
  return encoded(inner().write_pending_frames());
}

bool SeekableStreamEncoder::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_channels(channels, samples));
}

bool SeekableStreamEncoder::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_interleaved(interleaved, samples));
}

bool SeekableStreamEncoder::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const bool was_initialised = inner().get_state() != StreamEncoderState::UNINITIALIZED;
  // Codes the last frame through the write bridge and, if all is well, hands over the final
  // STREAMINFO, which starts the rewrite.
  finishing_ = true;
  const bool stream_finished = inner().finish();
  if (!stream_finished && state_ == State::OK) state_ = State::STREAM_ENCODER_ERROR;
  const bool complete = forward_only_ || header_rewritten_;
  const bool succeeded = state_ == State::OK && stream_finished && complete;

  finish_state_ = state_;
  finish_state_string_ = state_ == State::STREAM_ENCODER_ERROR ? inner().get_finish_state_string()
                                                               : name_of(SeekableStreamEncoderStateString, state_);
  if (!was_initialised) {
    // Its finish did nothing, so its settings would survive; a fresh one has the defaults.
    stream_encoder_.reset();
    stream_encoder_.emplace();
  }
  restore_default_settings();
  state_ = State::UNINITIALIZED;
  return succeeded;
}

}  // namespace velk
