// The Ogg seekable stream encoder's life cycle and the write bridge that notes where the header
// pages and the first audio page land, fills the seek table template as frames pass and hands
// every piece to the mapping writer.
#include "velk/ogg_seekable_stream_encoder.h"

#include <algorithm>
#include <new>

#include "format/allocation.h"
#include "format/seek_point_spreader.h"
#include "ogg/header_order.h"
#include "ogg/mapping_layout.h"
#include "ogg/mapping_writer.h"

namespace velk {

namespace {

using State = OggSeekableStreamEncoderState;

// The type code in the first byte of a metadata block's header.
constexpr std::uint8_t kBlockTypeMask = 0x7F;
constexpr std::size_t kBlockHeaderBytes = 4;

// A SEEKTABLE block of `points` points, header included.
constexpr std::size_t seek_table_block_bytes(std::size_t points) {
  return kBlockHeaderBytes + points * kSeekPointLength;
}

}  // namespace

OggSeekableStreamEncoder::OggSeekableStreamEncoder() { stream_encoder_.emplace(); }

// The stream encoder goes first (it is the last member) and, being destroyed, writes nothing.
OggSeekableStreamEncoder::~OggSeekableStreamEncoder() = default;

void OggSeekableStreamEncoder::restore_default_settings() {
  serial_number_ = 0;
  read_callback_ = nullptr;
  seek_callback_ = nullptr;
  tell_callback_ = nullptr;
  write_callback_ = nullptr;
  seek_table_ = nullptr;
  spread_spacing_ = 0;
  spread_room_ = 0;
}

bool OggSeekableStreamEncoder::set_serial_number(std::int32_t value) {
  if (!settable()) return false;
  serial_number_ = value;
  return true;
}

bool OggSeekableStreamEncoder::set_read_callback(ReadCallback callback) {
  if (!settable()) return false;
  read_callback_ = std::move(callback);
  return true;
}

bool OggSeekableStreamEncoder::set_seek_callback(SeekCallback callback) {
  if (!settable()) return false;
  seek_callback_ = std::move(callback);
  return true;
}

bool OggSeekableStreamEncoder::set_tell_callback(TellCallback callback) {
  if (!settable()) return false;
  tell_callback_ = std::move(callback);
  return true;
}

bool OggSeekableStreamEncoder::set_write_callback(WriteCallback callback) {
  if (!settable()) return false;
  write_callback_ = std::move(callback);
  return true;
}

bool OggSeekableStreamEncoder::set_spread_seek_points(std::uint64_t spacing, std::size_t room) {
  if (!settable()) return false;
  spread_spacing_ = spacing;
  spread_room_ = room;
  return true;
}

bool OggSeekableStreamEncoder::set_metadata(std::span<StreamMetadata* const> blocks) {
  if (!settable()) return false;
  std::vector<StreamMetadata*> ordered;
  if (!order_comment_first(blocks, ordered)) return false;
  if (ogg_header_packet_count(ordered) > kOggMaxHeaderCount) return false;
  if (!inner().set_metadata(ordered)) return false;
  seek_table_ = nullptr;
  const auto found = std::find_if(ordered.begin(), ordered.end(), [](const StreamMetadata* block) {
    return block != nullptr && block->type == MetadataType::SEEKTABLE;
  });
  // A block whose contents are not a seek table is left for the stream encoder to refuse.
  if (found != ordered.end()) seek_table_ = std::get_if<SeekTable>(&(*found)->data);
  return true;
}

std::uint64_t OggSeekableStreamEncoder::get_samples_on_pages() const {
  return writer_ ? writer_->get_samples_on_pages() : 0;
}

const char* OggSeekableStreamEncoder::get_state_string() const {
  if (state_ == State::VELK_STREAM_ENCODER_ERROR) return inner().get_state_string();
  return name_of(OggSeekableStreamEncoderStateString, state_);
}

OggSeekableStreamEncoderState OggSeekableStreamEncoder::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  finish_state_ = State::UNINITIALIZED;
  finish_state_string_ = name_of(OggSeekableStreamEncoderStateString, finish_state_);
  missing_callback_ = first_missing_callback({{"read callback", bool(read_callback_)},
                                               {"seek callback", bool(seek_callback_)},
                                               {"tell callback", bool(tell_callback_)},
                                               {"write callback", bool(write_callback_)}});
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;

  writer_ = make_unique_or_null<OggMappingWriter>();
  if (!writer_) return state_ = State::MEMORY_ALLOCATION_ERROR;
  writer_->set_serial_number(serial_number_);
  const std::uint64_t header_count = ogg_header_packet_count(inner().get_metadata());
  if (header_count > kOggMaxHeaderCount || !writer_->set_header_count(static_cast<std::uint32_t>(header_count)) ||
      !writer_->init())
    return state_ = State::OGG_ERROR;
  if (seek_table_ != nullptr && !legal_seek_points(*seek_table_)) return state_ = State::INVALID_SEEKTABLE;

  phase_ = Phase::MARKER;
  streaminfo_seen_ = seektable_seen_ = false;
  streaminfo_offset_ = seektable_offset_ = audio_offset_ = 0;
  seek_points_written_ = seek_table_ != nullptr ? seek_table_->points.size() : 0;
  // A table whose packet spans pages is written as placeholders and never filled.
  seek_table_in_one_page_ = seek_table_block_bytes(seek_points_written_) <= kOggLargestOnePagePacket;
  placeholder_table_.clear();
  first_point_to_check_ = 0;
  samples_written_ = 0;
  finishing_ = false;
  client_write_failed_ = false;
  header_rewritten_ = false;
  spreader_.reset();
  if (spread_spacing_ > 0 && spread_room_ > 0 && seek_table_ != nullptr && seek_table_in_one_page_ &&
      inner().get_total_samples_estimate() == 0) {
    spreader_ = make_unique_or_null<SeekPointSpreader>();
    if (!spreader_ || !spreader_->start(spread_spacing_, spread_room_)) return state_ = State::MEMORY_ALLOCATION_ERROR;
  }

  write_page_ = [this](std::span<const std::uint8_t> part, std::uint32_t n, std::uint32_t frame) {
    return write_page_part(part, n, frame);
  };

  state_ = State::OK;
  StreamEncoder& encoder = inner();
  const bool configured =
      encoder.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                        std::uint32_t frame) { return on_write(bytes, samples, frame); }) &&
      encoder.set_metadata_callback([this](const StreamMetadata& block) { on_final_stream_info(block); });
  // The marker and every metadata block go out now; the header pages are on the output after.
  if (!configured || encoder.init() != StreamEncoderState::OK) {
    // A failure of this layer's own during the stream encoder's init stays the one named.
    if (state_ == State::OK) state_ = State::VELK_STREAM_ENCODER_ERROR;
    return state_;
  }
  if (state_ != State::OK) return state_;
  phase_ = Phase::AUDIO;
  if (tell_callback_(audio_offset_) != SeekableStreamEncoderTellStatus::OK) return state_ = State::TELL_ERROR;
  return state_;
}

// Every page part goes to the client; a refusal is remembered so that it is named as such.
StreamEncoderWriteStatus OggSeekableStreamEncoder::write_page_part(std::span<const std::uint8_t> bytes,
                                                                   std::uint32_t samples, std::uint32_t current_frame) {
  const StreamEncoderWriteStatus status = write_callback_(bytes, samples, current_frame);
  if (status != StreamEncoderWriteStatus::OK) client_write_failed_ = true;
  return status;
}

StreamEncoderWriteStatus OggSeekableStreamEncoder::on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                            std::uint32_t current_frame) {
  // Once this layer has failed nothing more goes out, not even the stream encoder's last frame.
  if (state_ != State::OK) return StreamEncoderWriteStatus::FATAL_ERROR;
  // Where the next page will start: at or before the page this piece's packet begins in.
  std::uint64_t position = 0;
  if (tell_callback_(position) != SeekableStreamEncoderTellStatus::OK) {
    state_ = State::TELL_ERROR;
    return StreamEncoderWriteStatus::FATAL_ERROR;
  }
  std::span<const std::uint8_t> piece = bytes;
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
  if (!writer_->write_bytes(piece, samples, current_frame, write_page_)) {
    state_ = client_write_failed_ ? State::WRITE_ERROR : State::OGG_ERROR;
    return StreamEncoderWriteStatus::FATAL_ERROR;
  }
  samples_written_ += samples;
  return StreamEncoderWriteStatus::OK;
}

// STREAMINFO and the first SEEKTABLE: where their pages start. A SEEKTABLE too large for one
// page goes out as placeholders. False when memory runs out.
bool OggSeekableStreamEncoder::note_header_block(std::span<const std::uint8_t> bytes, std::uint64_t position,
                                                 std::span<const std::uint8_t>& piece) {
  const auto type = static_cast<MetadataType>(bytes[0] & kBlockTypeMask);
  if (type == MetadataType::STREAMINFO && !streaminfo_seen_) {
    streaminfo_seen_ = true;
    streaminfo_offset_ = position;
  } else if (type == MetadataType::SEEKTABLE && !seektable_seen_) {
    seektable_seen_ = true;
    seektable_offset_ = position;
    seek_table_in_one_page_ = bytes.size() <= kOggLargestOnePagePacket;
    if (!seek_table_in_one_page_ && bytes.size() >= kBlockHeaderBytes) {
      if (!allocating([&] { placeholder_table_.assign(bytes.begin(), bytes.end()); })) return false;
      const std::size_t end = placeholder_table_.size();
      for (std::size_t at = kBlockHeaderBytes; at + kSeekPointLength <= end; at += kSeekPointLength) {
        std::fill_n(placeholder_table_.begin() + static_cast<std::ptrdiff_t>(at), 8, std::uint8_t{0xFF});
        std::fill_n(placeholder_table_.begin() + static_cast<std::ptrdiff_t>(at + 8), kSeekPointLength - 8,
                    std::uint8_t{0});
      }
      piece = placeholder_table_;
    }
  }
  return true;
}

// Every template point whose target lies in this frame names the frame: its first sample, the
// offset of a page at or before the one it begins in, and its length. The last frame's targets
// are matched against a full block so that targets past the end of a short last frame still
// land on it.
void OggSeekableStreamEncoder::fill_seek_points(std::uint64_t frame_offset, std::uint32_t samples) {
  if (seek_table_ == nullptr || !seek_table_in_one_page_) return;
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

// The stream encoder has written its last frame: the last pages go out, then the header pages
// are rewritten with what is known now.
void OggSeekableStreamEncoder::on_final_stream_info(const StreamMetadata& block) {
  if (state_ != State::OK) return;
  if (!writer_->write_end(write_page_)) {
    state_ = client_write_failed_ ? State::WRITE_ERROR : State::OGG_ERROR;
    return;
  }
  const StreamInfo* info = std::get_if<StreamInfo>(&block.data);
  if (info == nullptr) {
    state_ = State::OGG_ERROR;
    return;
  }
  header_rewritten_ = rewrite_headers(*info);
}

bool OggSeekableStreamEncoder::encoded(bool result) {
  // A failure this layer saw first (tell or write) stays the state named.
  if (!result && state_ == State::OK) state_ = State::VELK_STREAM_ENCODER_ERROR;
  return result;
}

bool OggSeekableStreamEncoder::write_pending_frames() {
  if (state_ != State::OK) return false;
  return encoded(inner().write_pending_frames());
}

bool OggSeekableStreamEncoder::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_channels(channels, samples));
}

bool OggSeekableStreamEncoder::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_interleaved(interleaved, samples));
}

bool OggSeekableStreamEncoder::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const bool was_initialised = inner().get_state() != StreamEncoderState::UNINITIALIZED;
  // Codes the last frame through the write bridge and, if all is well, hands over the final
  // STREAMINFO, which writes the last pages and starts the rewrite.
  finishing_ = true;
  const bool stream_finished = inner().finish();
  if (!stream_finished && state_ == State::OK) state_ = State::VELK_STREAM_ENCODER_ERROR;
  const bool succeeded = state_ == State::OK && stream_finished && header_rewritten_;

  finish_state_ = state_;
  finish_state_string_ = state_ == State::VELK_STREAM_ENCODER_ERROR
                             ? inner().get_finish_state_string()
                             : name_of(OggSeekableStreamEncoderStateString, state_);
  if (!was_initialised) {
    // Its finish did nothing, so its settings would survive; a fresh one has the defaults.
    stream_encoder_.reset();
    stream_encoder_.emplace();
  }
  writer_.reset();
  spreader_.reset();
  std::vector<std::uint8_t>().swap(placeholder_table_);
  restore_default_settings();
  state_ = State::UNINITIALIZED;
  return succeeded;
}

}  // namespace velk
