// The Ogg stream encoder: its settings, init, the bridges that route the stream encoder's
// output through the mapping writer, and finish, which writes the last pages.
#include "velk/ogg_stream_encoder.h"

#include <vector>

#include "format/allocation.h"
#include "transports/header_order.h"
#include "transports/mapping_layout.h"
#include "transports/mapping_writer.h"

namespace velk {

namespace {
using State = OggStreamEncoderState;
}  // namespace

OggStreamEncoder::OggStreamEncoder() { stream_encoder_.emplace(); }

// The stream encoder goes first (it is the last member) and, being destroyed, writes nothing.
OggStreamEncoder::~OggStreamEncoder() = default;

void OggStreamEncoder::restore_default_settings() {
  serial_number_ = 0;
  write_callback_ = nullptr;
  metadata_callback_ = nullptr;
}

bool OggStreamEncoder::set_serial_number(std::int32_t value) {
  if (!settable()) return false;
  serial_number_ = value;
  return true;
}

bool OggStreamEncoder::set_write_callback(WriteCallback callback) {
  if (!settable()) return false;
  write_callback_ = std::move(callback);
  return true;
}

bool OggStreamEncoder::set_metadata_callback(MetadataCallback callback) {
  if (!settable()) return false;
  metadata_callback_ = std::move(callback);
  return true;
}

bool OggStreamEncoder::set_metadata(std::span<StreamMetadata* const> blocks) {
  if (!settable()) return false;
  std::vector<StreamMetadata*> ordered;
  if (!order_comment_first(blocks, ordered)) return false;
  if (ogg_header_packet_count(ordered) > kOggMaxHeaderCount) return false;
  return inner().set_metadata(ordered);
}

std::uint64_t OggStreamEncoder::get_samples_on_pages() const { return writer_ ? writer_->get_samples_on_pages() : 0; }

const char* OggStreamEncoder::get_state_string() const {
  if (state_ == State::VELK_STREAM_ENCODER_ERROR) return inner().get_state_string();
  return name_of(OggStreamEncoderStateString, state_);
}

OggStreamEncoderState OggStreamEncoder::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  finish_state_ = State::UNINITIALIZED;
  finish_state_string_ = name_of(OggStreamEncoderStateString, finish_state_);
  missing_callback_ = first_missing_callback(
      {{"write callback", bool(write_callback_)}, {"metadata callback", bool(metadata_callback_)}});
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;

  writer_ = make_unique_or_null<OggMappingWriter>();
  if (!writer_) return state_ = State::MEMORY_ALLOCATION_ERROR;
  writer_->set_serial_number(serial_number_);
  const std::uint64_t header_count = ogg_header_packet_count(inner().get_metadata());
  if (header_count > kOggMaxHeaderCount || !writer_->set_header_count(static_cast<std::uint32_t>(header_count)) ||
      !writer_->init())
    return state_ = State::OGG_ERROR;

  state_ = State::OK;
  StreamEncoder& encoder = inner();
  const bool configured = encoder.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                            std::uint32_t frame) {
    return on_write(bytes, samples, frame);
  }) && encoder.set_metadata_callback([this](const StreamMetadata& block) { on_final_stream_info(block); });
  // The marker and every metadata block go out now; the header pages are on the output after.
  if (!configured || encoder.init() != StreamEncoderState::OK) return state_ = State::VELK_STREAM_ENCODER_ERROR;
  return state_;
}

StreamEncoderWriteStatus OggStreamEncoder::on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                    std::uint32_t current_frame) {
  return writer_->write_bytes(bytes, samples, current_frame, write_callback_) ? StreamEncoderWriteStatus::OK
                                                                              : StreamEncoderWriteStatus::FATAL_ERROR;
}

// The stream encoder has written its last frame: the last pages go out before the client
// learns the final STREAMINFO, which it gets only if they did.
void OggStreamEncoder::on_final_stream_info(const StreamMetadata& block) {
  if (state_ != State::OK) return;
  if (!writer_->write_end(write_callback_)) {
    state_ = State::OGG_ERROR;
    return;
  }
  metadata_callback_(block);
}

bool OggStreamEncoder::encoded(bool result) {
  if (!result && state_ == State::OK) state_ = State::VELK_STREAM_ENCODER_ERROR;
  return result;
}

bool OggStreamEncoder::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_channels(channels, samples));
}

bool OggStreamEncoder::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(inner().encode_interleaved(interleaved, samples));
}

bool OggStreamEncoder::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const bool was_initialised = inner().get_state() != StreamEncoderState::UNINITIALIZED;
  // Codes the last frame through the write bridge and, if all is well, hands over the final
  // STREAMINFO, which writes the last pages.
  const bool stream_finished = inner().finish();
  if (!stream_finished && state_ == State::OK) state_ = State::VELK_STREAM_ENCODER_ERROR;
  const bool succeeded = state_ == State::OK && stream_finished;

  finish_state_ = state_;
  finish_state_string_ = state_ == State::VELK_STREAM_ENCODER_ERROR ? inner().get_finish_state_string()
                                                                    : name_of(OggStreamEncoderStateString, state_);
  if (!was_initialised) {
    // Its finish did nothing, so its settings would survive; a fresh one has the defaults.
    stream_encoder_.reset();
    stream_encoder_.emplace();
  }
  writer_.reset();
  restore_default_settings();
  state_ = State::UNINITIALIZED;
  return succeeded;
}

}  // namespace velk
