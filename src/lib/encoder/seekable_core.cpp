// The seekable layer's life cycle and write bridge, over any transport.
#include "encoder/seekable_core.h"

#include <algorithm>

#include "format/allocation.h"
#include "format/seek_point_spreader.h"

namespace velk {

namespace {

using State = SeekableCoreState;

// The type code in the first byte of a metadata block's header.
constexpr std::uint8_t kBlockTypeMask = 0x7F;

}  // namespace

SeekableEncoderCore::SeekableEncoderCore(std::unique_ptr<EncodeTransport> transport, const SeekableStateNames& names)
    : transport_(std::move(transport)), names_(names), finish_state_string_(name(State::UNINITIALIZED)) {
  stream_encoder_.emplace();
}

SeekableEncoderCore::~SeekableEncoderCore() = default;

void SeekableEncoderCore::restore_default_settings() {
  output_ = EncodeOutput{};
  seek_table_ = nullptr;
  spread_spacing_ = 0;
  spread_room_ = 0;
  transport_->restore_default_settings();
}

bool SeekableEncoderCore::set_spread_seek_points(std::uint64_t spacing, std::size_t room) {
  if (!settable()) return false;
  spread_spacing_ = spacing;
  spread_room_ = room;
  return true;
}

bool SeekableEncoderCore::set_metadata(std::span<StreamMetadata* const> blocks) {
  if (!settable()) return false;
  const std::optional<std::span<StreamMetadata* const>> arranged = transport_->arrange_metadata(blocks);
  if (!arranged || !inner().set_metadata(*arranged)) return false;
  seek_table_ = nullptr;
  const auto found = std::find_if(arranged->begin(), arranged->end(), [](const StreamMetadata* block) {
    return block != nullptr && block->type == MetadataType::SEEKTABLE;
  });
  // A block whose contents are not a seek table is left for the stream encoder to refuse.
  if (found != arranged->end()) seek_table_ = std::get_if<SeekTable>(&(*found)->data);
  return true;
}

const char* SeekableEncoderCore::state_string() const {
  if (state_ == State::STREAM_ENCODER_ERROR) return inner().get_state_string();
  return name(state_);
}

SeekableCoreState SeekableEncoderCore::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  finish_state_ = State::UNINITIALIZED;
  finish_state_string_ = name(finish_state_);
  missing_callback_ = transport_->missing_callback(output_);
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;
  const std::size_t template_points = seek_table_ != nullptr ? seek_table_->points.size() : 0;
  const State started = transport_->start(output_, inner().get_metadata(), template_points);
  if (started != State::OK) return state_ = started;
  if (seek_table_ != nullptr && !legal_seek_points(*seek_table_)) return state_ = State::INVALID_SEEKTABLE;

  const bool rewrites = transport_->rewrites(output_);
  phase_ = Phase::MARKER;
  streaminfo_seen_ = seektable_seen_ = false;
  marks_ = HeaderMarks{};
  audio_offset_ = 0;
  seek_points_written_ = template_points;
  first_point_to_check_ = 0;
  samples_written_ = 0;
  finishing_ = false;
  header_rewritten_ = false;
  spreader_.reset();
  if (spread_spacing_ > 0 && spread_room_ > 0 && seek_table_ != nullptr && rewrites && transport_->fills_seek_table() &&
      inner().get_total_samples_estimate() == 0) {
    spreader_ = make_unique_or_null<SeekPointSpreader>();
    if (!spreader_ || !spreader_->start(spread_spacing_, spread_room_)) return state_ = State::MEMORY_ALLOCATION_ERROR;
  }

  state_ = State::OK;
  StreamEncoder& encoder = inner();
  const bool configured = encoder.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                            std::uint32_t frame) {
    return on_write(bytes, samples, frame);
  }) && encoder.set_metadata_callback([this](const StreamMetadata& block) { on_final_stream_info(block); });
  // The marker and every metadata block go out now.
  if (!configured || encoder.init() != StreamEncoderState::OK) {
    // A failure of this layer's own during the stream encoder's init stays the one named.
    if (state_ == State::OK) state_ = State::STREAM_ENCODER_ERROR;
    return state_;
  }
  if (state_ != State::OK) return state_;
  phase_ = Phase::AUDIO;
  if (rewrites && output_.tell(audio_offset_) != SeekableStreamEncoderTellStatus::OK) return state_ = State::TELL_ERROR;
  return state_;
}

StreamEncoderWriteStatus SeekableEncoderCore::on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                       std::uint32_t current_frame) {
  // Once this layer has failed nothing more goes out, not even the stream encoder's last frame.
  if (state_ != State::OK) return StreamEncoderWriteStatus::FATAL_ERROR;
  std::span<const std::uint8_t> piece = bytes;
  if (transport_->rewrites(output_)) {
    // Where this piece goes, or (in pages) where the next page will start: at or before the
    // page the piece begins in.
    std::uint64_t position = 0;
    if (output_.tell(position) != SeekableStreamEncoderTellStatus::OK) {
      state_ = State::TELL_ERROR;
      return StreamEncoderWriteStatus::FATAL_ERROR;
    }
    if (phase_ == Phase::MARKER) {
      phase_ = Phase::METADATA;
    } else if (phase_ == Phase::METADATA && samples == 0 && !bytes.empty()) {
      if (!note_header_block(bytes, position, piece)) {
        state_ = State::MEMORY_ALLOCATION_ERROR;
        return StreamEncoderWriteStatus::FATAL_ERROR;
      }
    } else if (phase_ == Phase::AUDIO && samples > 0 && position >= audio_offset_) {
      fill_seek_points(position - audio_offset_, samples);
      if (spreader_) spreader_->note_frame(samples_written_, position - audio_offset_, samples);
    }
  }
  const State written = transport_->write(output_, piece, samples, current_frame);
  if (written != State::OK) {
    state_ = written;
    return StreamEncoderWriteStatus::FATAL_ERROR;
  }
  samples_written_ += samples;
  return StreamEncoderWriteStatus::OK;
}

// STREAMINFO and the first SEEKTABLE: where they start, and what goes out for the table. False
// when memory runs out.
bool SeekableEncoderCore::note_header_block(std::span<const std::uint8_t> bytes, std::uint64_t position,
                                            std::span<const std::uint8_t>& piece) {
  const auto type = static_cast<MetadataType>(bytes[0] & kBlockTypeMask);
  if (type == MetadataType::STREAMINFO && !streaminfo_seen_) {
    streaminfo_seen_ = true;
    marks_.streaminfo_offset = position;
  } else if (type == MetadataType::SEEKTABLE && !seektable_seen_) {
    seektable_seen_ = true;
    marks_.seektable_offset = position;
    const std::optional<std::span<const std::uint8_t>> table = transport_->seek_table_piece(bytes);
    if (!table) return false;
    piece = *table;
  }
  return true;
}

// Every template point whose target lies in this frame names the frame: its first sample, its
// offset from the first frame (or from a page at or before the one it begins in) and its
// length. The last frame's targets are matched against a full block so that targets past the
// end of a short last frame still land on it.
void SeekableEncoderCore::fill_seek_points(std::uint64_t frame_offset, std::uint32_t samples) {
  if (seek_table_ == nullptr || !transport_->fills_seek_table()) return;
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

// The stream encoder has written its last frame: what the transport still holds goes out, then
// the header is mended with what is known now.
void SeekableEncoderCore::on_final_stream_info(const StreamMetadata& block) {
  if (state_ != State::OK || !transport_->rewrites(output_)) return;
  const State ended = transport_->end(output_);
  if (ended != State::OK) {
    state_ = ended;
    return;
  }
  const StreamInfo* info = std::get_if<StreamInfo>(&block.data);
  const State rewritten = info != nullptr ? rewrite_header(*info) : transport_->header_fault();
  if (rewritten == State::OK) {
    header_rewritten_ = true;
  } else {
    state_ = rewritten;
  }
}

SeekableCoreState SeekableEncoderCore::rewrite_header(const StreamInfo& info) {
  if (!streaminfo_seen_) return transport_->header_fault();  // nowhere to write it
  const State stream_info = transport_->rewrite_stream_info(output_, marks_, info);
  if (stream_info != State::OK) return stream_info;

  // A table the transport wrote as it was given stays so.
  if (seek_table_ == nullptr || seek_table_->points.empty() || !seektable_seen_ || !transport_->fills_seek_table())
    return State::OK;
  auto& points = seek_table_->points;
  // Targets no frame reached lie past the end of the audio; left as they are they would name
  // the first frame, so they become placeholders.
  for (std::size_t i = first_point_to_check_; i < points.size(); ++i) points[i] = kPlaceholderSeekPoint;
  // The points a stream of unknown length gets now that it is known, in place of placeholders.
  if (spreader_) spreader_->place_into(points);
  sort_seek_points(*seek_table_);
  // Only as many points as the block was written with: the rest would run into what follows.
  const std::size_t count = std::min(points.size(), seek_points_written_);
  return transport_->rewrite_seek_points(output_, marks_, std::span<const SeekPoint>(points).first(count));
}

bool SeekableEncoderCore::encoded(bool result) {
  // A failure this layer saw first (tell or write) stays the state named.
  if (!result && state_ == State::OK) state_ = State::STREAM_ENCODER_ERROR;
  return result;
}

bool SeekableEncoderCore::write_pending_frames() {
  if (state_ != State::OK) return false;
  return encoded(inner().write_pending_frames());
}

bool SeekableEncoderCore::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_channels(channels, samples));
}

bool SeekableEncoderCore::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_interleaved(interleaved, samples));
}

bool SeekableEncoderCore::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const bool was_initialised = inner().get_state() != StreamEncoderState::UNINITIALIZED;
  // Codes the last frame through the write bridge and, if all is well, hands over the final
  // STREAMINFO, which starts the rewrite.
  finishing_ = true;
  const bool stream_finished = inner().finish();
  if (!stream_finished && state_ == State::OK) state_ = State::STREAM_ENCODER_ERROR;
  const bool complete = !transport_->rewrites(output_) || header_rewritten_;
  const bool succeeded = state_ == State::OK && stream_finished && complete;

  finish_state_ = state_;
  finish_state_string_ = state_ == State::STREAM_ENCODER_ERROR ? inner().get_finish_state_string() : name(state_);
  // Its finish did nothing, so its settings would survive; a fresh one has the defaults.
  if (!was_initialised) remake_stream_encoder();
  spreader_.reset();
  transport_->end_run();
  restore_default_settings();
  state_ = State::UNINITIALIZED;
  return succeeded;
}

void SeekableEncoderCore::remake_stream_encoder() {
  stream_encoder_.reset();
  stream_encoder_.emplace();
}

void SeekableEncoderCore::start_afresh() {
  if (!settable()) return;
  remake_stream_encoder();
  restore_default_settings();
  missing_callback_ = nullptr;
  marks_ = HeaderMarks{};
  audio_offset_ = 0;
  samples_written_ = 0;
  finish_state_ = State::UNINITIALIZED;
  finish_state_string_ = name(finish_state_);
}

}  // namespace velk
