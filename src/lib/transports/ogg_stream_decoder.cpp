// The Ogg stream decoder: its life cycle, settings and filter, the read bridge that takes the
// native stream out of the Ogg pages, and the decode loops.
#include "velk/ogg_stream_decoder.h"

#include <algorithm>
#include <array>

#include "format/allocation.h"
#include "format/unread_bytes.h"
#include "transports/mapping_reader.h"
#include "transports/ogg_read_ahead.h"

namespace velk {

namespace {

using State = OggStreamDecoderState;

template <typename T>
bool store_setting(bool allowed, T& setting, T value) {
  if (!allowed) return false;
  setting = std::move(value);
  return true;
}

}  // namespace

OggStreamDecoder::OggStreamDecoder() = default;

OggStreamDecoder::~OggStreamDecoder() { finish(); }

void OggStreamDecoder::restore_default_settings() {
  serial_number_ = 0;
  use_first_serial_number_ = true;
  read_callback_ = nullptr;
  write_callback_ = nullptr;
  metadata_callback_ = nullptr;
  error_callback_ = nullptr;
}

OggStreamDecoderState OggStreamDecoder::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  missing_callback_ = first_missing_callback({{"read callback", bool(read_callback_)},
                                              {"write callback", bool(write_callback_)},
                                              {"metadata callback", bool(metadata_callback_)},
                                              {"error callback", bool(error_callback_)}});
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;

  reader_ = make_unique_or_null<OggMappingReader>();
  if (!reader_) return state_ = State::MEMORY_ALLOCATION_ERROR;
  if (use_first_serial_number_) {
    reader_->set_defaults();
  } else {
    reader_->set_serial_number(serial_number_);
  }
  if (!reader_->init()) return state_ = State::OGG_ERROR;
  forget_gaps();

  state_ = State::OK;
  const bool configured = decoder_.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    return read_bridge(buffer, bytes);
  }) && decoder_.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
    tell_gaps_passed();
    return write_callback_(frame, channels);
  }) && decoder_.set_metadata_callback([this](const StreamMetadata& block) { metadata_callback_(block); }) &&
                          decoder_.set_error_callback([this](StreamDecoderErrorStatus status) {
                            tell_gaps_passed();
                            error_callback_(status);
                          });
  if (!configured || decoder_.init() != StreamDecoderState::SEARCH_FOR_METADATA)
    return state_ = State::VELK_STREAM_DECODER_ERROR;
  return state_;
}

bool OggStreamDecoder::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  held_.reset();
  decoder_.finish();
  reader_.reset();
  restore_default_settings();
  state_ = State::UNINITIALIZED;
  return true;
}

// ---- settings ----

bool OggStreamDecoder::set_serial_number(std::int32_t value) {
  if (!settable()) return false;
  serial_number_ = value;
  use_first_serial_number_ = false;
  return true;
}

bool OggStreamDecoder::set_read_callback(ReadCallback callback) {
  return store_setting(settable(), read_callback_, std::move(callback));
}
bool OggStreamDecoder::set_write_callback(WriteCallback callback) {
  return store_setting(settable(), write_callback_, std::move(callback));
}
bool OggStreamDecoder::set_metadata_callback(MetadataCallback callback) {
  return store_setting(settable(), metadata_callback_, std::move(callback));
}
bool OggStreamDecoder::set_error_callback(ErrorCallback callback) {
  return store_setting(settable(), error_callback_, std::move(callback));
}

bool OggStreamDecoder::respond_to_type(MetadataType type) { return settable() && decoder_.respond_to_type(type); }
bool OggStreamDecoder::ignore_type(MetadataType type) { return settable() && decoder_.ignore_type(type); }
bool OggStreamDecoder::respond_to_all() { return settable() && decoder_.respond_to_all(); }
bool OggStreamDecoder::ignore_all() { return settable() && decoder_.ignore_all(); }
bool OggStreamDecoder::respond_to_application(std::span<const std::uint8_t, 4> id) {
  return settable() && decoder_.respond_to_application(id);
}
bool OggStreamDecoder::ignore_application(std::span<const std::uint8_t, 4> id) {
  return settable() && decoder_.ignore_application(id);
}

// ---- queries ----

const char* OggStreamDecoder::get_state_string() const {
  if (state_ == State::VELK_STREAM_DECODER_ERROR) return decoder_.get_state_string();
  return name_of(OggStreamDecoderStateString, state_);
}

std::int32_t OggStreamDecoder::get_serial_number() const {
  return reader_ ? reader_->get_serial_number() : serial_number_;
}

// ---- the read bridge ----

namespace {

// The client's read callback as the mapping reader's source of raw bytes.
OggMappingReader::RawRead raw_source(const StreamDecoder::ReadCallback& read_callback) {
  return [&read_callback](std::span<std::uint8_t> room, std::size_t& stored) {
    stored = room.size();
    switch (read_callback(room, stored)) {
      case StreamDecoderReadStatus::CONTINUE:
        stored = std::min(stored, room.size());  // never more than the room given
        return MappingReadStatus::MAPPING_OK;
      case StreamDecoderReadStatus::END_OF_STREAM:
        stored = 0;  // as for the stream decoder: bytes told with the end are not used
        return MappingReadStatus::MAPPING_END_OF_STREAM;
      case StreamDecoderReadStatus::ABORT:
      default:
        stored = 0;
        return MappingReadStatus::MAPPING_ABORT;
    }
  };
}

}  // namespace

StreamDecoderReadStatus OggStreamDecoder::read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  if (held_) return read_held(buffer.first(std::min(bytes, buffer.size())), bytes);
  const MappingReadStatus status = reader_->read_bytes(buffer, bytes, raw_source(read_callback_));
  return handle_read(status, bytes);
}

// The held bytes in order, and what stopped them once they are all taken: what the stream
// decoder is given is what reading the pages just then would give it.
StreamDecoderReadStatus OggStreamDecoder::read_held(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  for (;;) {
    bytes = held_->take(buffer);
    if (bytes > 0) return handle_read(MappingReadStatus::MAPPING_OK, bytes);
    if (const std::optional<MappingReadStatus> stop = held_->stop_reached()) return handle_read(*stop, 0);
    held_->pull();
  }
}

StreamDecoderReadStatus OggStreamDecoder::handle_read(MappingReadStatus status, std::size_t bytes) {
  switch (status) {
    case MappingReadStatus::MAPPING_OK:
      bytes_delivered_ += bytes;
      return StreamDecoderReadStatus::CONTINUE;
    case MappingReadStatus::MAPPING_LOST_SYNC:
      // Pages were damaged or are missing: whole packets may be gone, which the stream decoder
      // cannot see. The gap lies after the bytes delivered now, and is told once the stream
      // decoder has gone past it, in the order a reader of the stream meets it; the stream
      // decoder finds its way to the next frame.
      bytes_delivered_ += bytes;
      note_gap(bytes_delivered_);
      return StreamDecoderReadStatus::CONTINUE;
    case MappingReadStatus::MAPPING_END_OF_STREAM:
      while (!gaps_.empty()) tell_next_gap();  // a gap at the end is passed by the end
      return StreamDecoderReadStatus::END_OF_STREAM;
    case MappingReadStatus::MAPPING_NO_MEMORY:
      state_ = State::MEMORY_ALLOCATION_ERROR;
      return StreamDecoderReadStatus::ABORT;
    default:
      state_ = State::READ_ERROR;
      return StreamDecoderReadStatus::ABORT;
  }
}

AheadSource* OggStreamDecoder::hold_stream(std::size_t bytes) {
  if (state_ == State::UNINITIALIZED || !reader_) return nullptr;
  held_ = make_unique_or_null<OggReadAhead>();
  if (held_ && !held_->start(bytes, [this](std::span<std::uint8_t> buffer, std::size_t& stored) {
        return reader_->read_bytes(buffer, stored, raw_source(read_callback_));
      }))
    held_.reset();
  return held_.get();
}

bool OggStreamDecoder::get_unread_input(UnreadInput& unread) {
  unread = UnreadInput{};
  if (state_ == State::UNINITIALIZED || !reader_ || decoder_.get_state() != StreamDecoderState::END_OF_STREAM)
    return false;
  UnreadBytes rest;
  std::array<std::uint8_t, 4096> piece{};
  for (std::size_t taken = 0; (taken = decoder_.take_unconsumed_bytes(piece)) > 0;)
    rest.add(std::span(piece).first(taken));
  // Then those taken out of the pages ahead of the stream decoder.
  for (std::size_t taken = 0; held_ && (taken = held_->take(piece)) > 0;) rest.add(std::span(piece).first(taken));
  if (reader_->read_rest(raw_source(read_callback_), rest, unread) != MappingReadStatus::MAPPING_OK) return false;
  unread.bytes = rest.count();
  unread.kind = rest.kind();
  return true;
}

// A gap where an earlier one lies, with no byte between them, is the same one.
void OggStreamDecoder::note_gap(std::uint64_t position) {
  if (last_gap_ && *last_gap_ == position) return;
  last_gap_ = position;
  if (!allocating([&] { gaps_.push_back(position); })) error_callback_(StreamDecoderErrorStatus::LOST_SYNC);
}

void OggStreamDecoder::tell_next_gap() {
  gaps_.erase(gaps_.begin());
  error_callback_(StreamDecoderErrorStatus::LOST_SYNC);
}

// Every gap the stream decoder has consumed bytes beyond.
void OggStreamDecoder::tell_gaps_passed() {
  const std::uint64_t consumed = bytes_delivered_ - decoder_.get_unconsumed_byte_count();
  while (!gaps_.empty() && consumed > gaps_.front()) tell_next_gap();
}

void OggStreamDecoder::forget_gaps() {
  gaps_.clear();
  last_gap_.reset();
}

// ---- driving ----

bool OggStreamDecoder::flush() {
  if (state_ == State::UNINITIALIZED || !reader_) return false;
  held_.reset();  // the bytes held came from where the input was
  forget_gaps();
  if (!reader_->flush() || !decoder_.flush()) {
    state_ = State::VELK_STREAM_DECODER_ERROR;
    return false;
  }
  state_ = State::OK;
  return true;
}

bool OggStreamDecoder::flush_for_new_position() {
  if (state_ == State::UNINITIALIZED || !reader_) return false;
  held_.reset();  // the bytes held came from where the input was
  forget_gaps();
  if (!reader_->flush() || !decoder_.flush_for_new_position()) {
    state_ = State::VELK_STREAM_DECODER_ERROR;
    return false;
  }
  state_ = State::OK;
  return true;
}

bool OggStreamDecoder::reset() {
  if (state_ == State::UNINITIALIZED || !reader_) return false;
  held_.reset();  // the bytes held came from where the input was
  forget_gaps();
  if (!reader_->reset() || !decoder_.reset()) {
    state_ = State::VELK_STREAM_DECODER_ERROR;
    return false;
  }
  state_ = State::OK;
  return true;
}

bool OggStreamDecoder::resume_after_unparseable() {
  if (state_ != State::VELK_STREAM_DECODER_ERROR || !decoder_.resume_after_unparseable()) return false;
  state_ = State::OK;
  return true;
}

// A read error leaves the stream decoder ABORTED, and its loops count that as a normal end;
// here it is the failure it is, and the state the read bridge set stays the one named.
template <typename Operation>
bool OggStreamDecoder::run_decoder(Operation operation) {
  if (decoder_.get_state() == StreamDecoderState::END_OF_STREAM && state_ == State::OK) state_ = State::END_OF_STREAM;
  if (state_ == State::END_OF_STREAM) return true;
  if (state_ != State::OK && state_ != State::VELK_STREAM_DECODER_ERROR) return false;
  const bool ok = operation();
  if (state_ == State::READ_ERROR || state_ == State::MEMORY_ALLOCATION_ERROR) return false;
  if (!ok) state_ = State::VELK_STREAM_DECODER_ERROR;
  return ok;
}

bool OggStreamDecoder::decode_next() {
  return run_decoder([this] { return decoder_.decode_next(); });
}

bool OggStreamDecoder::decode_metadata() {
  return run_decoder([this] { return decoder_.decode_metadata(); });
}

bool OggStreamDecoder::decode_all() {
  return run_decoder([this] { return decoder_.decode_all(); });
}

bool OggStreamDecoder::skip_next_frame() {
  return run_decoder([this] { return decoder_.skip_next_frame(); });
}

}  // namespace velk
