// The OggSeekableStreamDecoder's life cycle, settings, metadata filter, the bridges it installs
// on its OggStreamDecoder, MD5 checking and the decode loops.
#include "velk/ogg_seekable_stream_decoder.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "format/allocation.h"
#include "format/signature_hasher.h"

namespace velk {

namespace {

using State = OggSeekableStreamDecoderState;

template <typename T>
bool store_setting(bool allowed, T& setting, T value) {
  if (!allowed) return false;
  setting = std::move(value);
  return true;
}

bool all_zero(const Md5Digest& digest) {
  return std::all_of(digest.begin(), digest.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

OggSeekableStreamDecoder::OggSeekableStreamDecoder() : md5_(std::make_unique<SignatureHasher>()) {
  restore_default_settings();
}

OggSeekableStreamDecoder::~OggSeekableStreamDecoder() { (void)finish(); }  // a destructor has no one to tell

void OggSeekableStreamDecoder::restore_default_settings() {
  md5_check_ = false;
  md5_threaded_ = false;
  read_callback_ = nullptr;
  seek_callback_ = nullptr;
  tell_callback_ = nullptr;
  length_callback_ = nullptr;
  eof_callback_ = nullptr;
  write_callback_ = nullptr;
  metadata_callback_ = nullptr;
  error_callback_ = nullptr;
  ignore_stream_info_ = false;
  ignore_seek_table_ = true;
}

OggSeekableStreamDecoderState OggSeekableStreamDecoder::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  missing_callback_ = first_missing_callback(
      {{"read callback", bool(read_callback_)},         {"seek callback", bool(seek_callback_)},
       {"tell callback", bool(tell_callback_)},         {"length callback", bool(length_callback_)},
       {"eof callback", bool(eof_callback_)},           {"write callback", bool(write_callback_)},
       {"metadata callback", bool(metadata_callback_)}, {"error callback", bool(error_callback_)}});
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;

  md5_running_ = md5_check_;
  md5_->set_threaded(md5_threaded_ && md5_check_);
  md5_->start();
  has_stored_signature_ = false;
  stored_signature_ = {};
  stream_info_ = StreamInfo{};
  target_delivered_ = false;
  frame_in_probe_ = false;
  last_frame_ = FrameHeader{};
  from_boundary_ = false;
  seek_errors_.clear();
  seek_errors_lost_ = false;

  // This layer needs both blocks whatever the client asked for; its own flags filter them.
  const bool configured =
      decoder_.set_read_callback(
          [this](std::span<std::uint8_t> buffer, std::size_t& bytes) { return read_bridge(buffer, bytes); }) &&
      decoder_.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
        return write_bridge(frame, channels);
      }) &&
      decoder_.set_metadata_callback([this](const StreamMetadata& block) { metadata_bridge(block); }) &&
      decoder_.set_error_callback([this](StreamDecoderErrorStatus status) { error_bridge(status); }) &&
      decoder_.respond_to_type(MetadataType::STREAMINFO) && decoder_.respond_to_type(MetadataType::SEEKTABLE);
  if (!configured) return state_ = State::STREAM_DECODER_ERROR;
  // MEMORY_ALLOCATION_ERROR and OGG_ERROR of the layer below are its own failures to start.
  if (decoder_.init() != OggStreamDecoderState::OK) return state_ = State::STREAM_DECODER_ERROR;
  return state_ = State::OK;
}

bool OggSeekableStreamDecoder::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const Md5Digest computed = md5_->finish();
  (void)decoder_.finish();  // always true
  // A stream without STREAMINFO has no signature to disagree with.
  const bool mismatch = md5_running_ && has_stored_signature_ && computed != stored_signature_;
  md5_running_ = false;
  restore_default_settings();
  state_ = State::UNINITIALIZED;
  return !mismatch;
}

// ---- settings ----

bool OggSeekableStreamDecoder::set_serial_number(std::int32_t value) {
  return settable() && decoder_.set_serial_number(value);
}

bool OggSeekableStreamDecoder::set_md5_check(bool value) { return store_setting(settable(), md5_check_, value); }

bool OggSeekableStreamDecoder::set_read_callback(ReadCallback callback) {
  return store_setting(settable(), read_callback_, std::move(callback));
}
bool OggSeekableStreamDecoder::set_seek_callback(SeekCallback callback) {
  return store_setting(settable(), seek_callback_, std::move(callback));
}
bool OggSeekableStreamDecoder::set_tell_callback(TellCallback callback) {
  return store_setting(settable(), tell_callback_, std::move(callback));
}
bool OggSeekableStreamDecoder::set_length_callback(LengthCallback callback) {
  return store_setting(settable(), length_callback_, std::move(callback));
}
bool OggSeekableStreamDecoder::set_eof_callback(EofCallback callback) {
  return store_setting(settable(), eof_callback_, std::move(callback));
}
bool OggSeekableStreamDecoder::set_write_callback(WriteCallback callback) {
  return store_setting(settable(), write_callback_, std::move(callback));
}
bool OggSeekableStreamDecoder::set_metadata_callback(MetadataCallback callback) {
  return store_setting(settable(), metadata_callback_, std::move(callback));
}
bool OggSeekableStreamDecoder::set_error_callback(ErrorCallback callback) {
  return store_setting(settable(), error_callback_, std::move(callback));
}

bool OggSeekableStreamDecoder::respond_to_type(MetadataType type) {
  if (!settable()) return false;
  if (type == MetadataType::STREAMINFO) ignore_stream_info_ = false;
  if (type == MetadataType::SEEKTABLE) ignore_seek_table_ = false;
  return decoder_.respond_to_type(type);
}

bool OggSeekableStreamDecoder::ignore_type(MetadataType type) {
  if (!settable()) return false;
  // The stream decoder keeps delivering these two to this layer.
  if (type == MetadataType::STREAMINFO) {
    ignore_stream_info_ = true;
    return true;
  }
  if (type == MetadataType::SEEKTABLE) {
    ignore_seek_table_ = true;
    return true;
  }
  return decoder_.ignore_type(type);
}

bool OggSeekableStreamDecoder::respond_to_all() {
  if (!settable()) return false;
  ignore_stream_info_ = false;
  ignore_seek_table_ = false;
  return decoder_.respond_to_all();
}

bool OggSeekableStreamDecoder::ignore_all() {
  if (!settable()) return false;
  ignore_stream_info_ = true;
  ignore_seek_table_ = true;
  const bool ignored = decoder_.ignore_all();
  const bool stream_info = decoder_.respond_to_type(MetadataType::STREAMINFO);
  const bool seek_table = decoder_.respond_to_type(MetadataType::SEEKTABLE);
  return ignored && stream_info && seek_table;
}

bool OggSeekableStreamDecoder::respond_to_application(std::span<const std::uint8_t, 4> id) {
  return settable() && decoder_.respond_to_application(id);
}

bool OggSeekableStreamDecoder::ignore_application(std::span<const std::uint8_t, 4> id) {
  return settable() && decoder_.ignore_application(id);
}

// ---- queries ----

const char* OggSeekableStreamDecoder::get_state_string() const {
  if (state_ == State::STREAM_DECODER_ERROR) return decoder_.get_state_string();
  return name_of(OggSeekableStreamDecoderStateString, state_);
}

// ---- bridges ----

StreamDecoderReadStatus OggSeekableStreamDecoder::read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  if (eof_callback_()) {
    bytes = 0;
    return StreamDecoderReadStatus::END_OF_STREAM;
  }
  if (bytes == 0) return StreamDecoderReadStatus::ABORT;
  if (read_callback_(buffer, bytes) != OggSeekableStreamDecoderReadStatus::OK) {
    state_ = State::READ_ERROR;
    return StreamDecoderReadStatus::ABORT;
  }
  bytes = std::min(bytes, buffer.size());
  // Nothing stored and not at the end either: told as the end, since asking again could go on
  // for ever.
  if (bytes == 0) return StreamDecoderReadStatus::END_OF_STREAM;
  return StreamDecoderReadStatus::CONTINUE;
}

StreamDecoderWriteStatus OggSeekableStreamDecoder::write_bridge(const Frame& frame,
                                                                std::span<const std::int32_t* const> channels) {
  if (state_ != State::SEEKING) {
    if (!md5_running_) return write_callback_(frame, channels);
    const unsigned bytes_per_sample = md5_bytes_per_sample(frame.header.bits_per_sample);
    frame_bytes_wanted_ = true;
    frame_bytes_ = std::size_t{frame.header.blocksize} * channels.size() * bytes_per_sample;
    const StreamDecoderWriteStatus status = write_callback_(frame, channels);
    const bool handed_over = !frame_bytes_wanted_;
    frame_bytes_wanted_ = false;
    if (!handed_over && md5_running_ && !md5_->accumulate(channels, frame.header.blocksize, bytes_per_sample))
      return StreamDecoderWriteStatus::ABORT;
    return status;
  }

  last_frame_ = frame.header;
  frame_in_probe_ = true;
  const std::uint64_t first = frame.header.number;
  const std::uint64_t target = target_sample_;
  const bool holds_target = target >= first && target - first < frame.header.blocksize;
  // Damage met on the way from the last frame before the target to a frame past it has cost
  // the target's frame: as a plain decode, the seek goes on with this one.
  const unsigned own_errors = decoder_.get_frame_error_count();
  const std::size_t errors_before = seek_errors_.size() - std::min<std::size_t>(own_errors, seek_errors_.size());
  const bool after_lost_target = !holds_target && first > target && from_boundary_ && errors_before > 0;
  if (!holds_target && !after_lost_target) {
    // From here on decoding meets what a plain decode meets.
    from_boundary_ = true;
    seek_errors_.clear();
    return StreamDecoderWriteStatus::CONTINUE;
  }

  state_ = State::OK;
  target_delivered_ = true;
  // What a plain decode reports before these samples: the frame's own errors, and before a
  // frame that follows a lost target, everything met since the last frame.
  report_seek_errors(holds_target ? errors_before : 0);
  if (after_lost_target) return write_callback_(frame, channels);
  const auto skip = static_cast<std::uint32_t>(target - first);
  if (skip == 0) return write_callback_(frame, channels);
  Frame cut = frame;
  cut.header.blocksize -= skip;
  cut.header.number = target;
  std::array<const std::int32_t*, kMaxChannels> shifted{};
  const std::size_t count = std::min(channels.size(), shifted.size());
  for (std::size_t channel = 0; channel < count; ++channel) shifted[channel] = channels[channel] + skip;
  return write_callback_(cut, std::span<const std::int32_t* const>(shifted.data(), count));
}

void OggSeekableStreamDecoder::metadata_bridge(const StreamMetadata& block) {
  if (const auto* info = std::get_if<StreamInfo>(&block.data); info && block.type == MetadataType::STREAMINFO) {
    stream_info_ = *info;
    stored_signature_ = info->md5sum;
    has_stored_signature_ = true;
    if (all_zero(stored_signature_)) md5_running_ = false;  // an unset signature cannot be checked
  }
  if (state_ == State::SEEKING) return;
  if (block.type == MetadataType::STREAMINFO && ignore_stream_info_) return;
  if (block.type == MetadataType::SEEKTABLE && ignore_seek_table_) return;
  metadata_callback_(block);
}

void OggSeekableStreamDecoder::error_bridge(StreamDecoderErrorStatus status) {
  if (state_ != State::SEEKING) {
    error_callback_(status);
    return;
  }
  // Kept until it is known whether they belong to the samples the seek delivers.
  if (!allocating([&] { seek_errors_.push_back(status); })) seek_errors_lost_ = true;
}

void OggSeekableStreamDecoder::report_seek_errors(std::size_t from) {
  for (std::size_t i = from; i < seek_errors_.size(); ++i) error_callback_(seek_errors_[i]);
  seek_errors_.clear();
}

// ---- driving ----

bool OggSeekableStreamDecoder::flush() {
  if (state_ == State::UNINITIALIZED) return false;
  md5_running_ = false;
  if (!decoder_.flush()) {
    state_ = State::STREAM_DECODER_ERROR;
    return false;
  }
  state_ = State::OK;
  return true;
}

bool OggSeekableStreamDecoder::reset() {
  if (!flush()) return false;
  if (!decoder_.reset()) {
    state_ = State::STREAM_DECODER_ERROR;
    return false;
  }
  md5_running_ = md5_check_;
  md5_->start();  // drops what was hashed
  state_ = State::OK;
  return true;
}

// A read error leaves the stream decoder ABORTED, and its loops count that as a normal end;
// here it is the failure it is, and READ_ERROR stays the state that names it.
template <typename Operation>
bool OggSeekableStreamDecoder::run_decoder(Operation operation) {
  if (state_ == State::UNINITIALIZED) return false;
  if (decoder_.get_state() == OggStreamDecoderState::END_OF_STREAM ||
      decoder_.get_inner_decoder_state() == StreamDecoderState::END_OF_STREAM)
    state_ = State::END_OF_STREAM;
  if (state_ == State::END_OF_STREAM) return true;
  const bool ok = operation();
  if (state_ == State::READ_ERROR) return false;
  if (!ok) state_ = State::STREAM_DECODER_ERROR;
  return ok;
}

bool OggSeekableStreamDecoder::decode_next() {
  return run_decoder([this] { return decoder_.decode_next(); });
}

bool OggSeekableStreamDecoder::decode_metadata() {
  return run_decoder([this] { return decoder_.decode_metadata(); });
}

bool OggSeekableStreamDecoder::decode_all() {
  return run_decoder([this] { return decoder_.decode_all(); });
}

bool OggSeekableStreamDecoder::skip_next_frame() {
  return run_decoder([this] { return decoder_.skip_next_frame(); });
}

bool OggSeekableStreamDecoder::hash_frame_bytes(std::span<const std::uint8_t> bytes) {
  if (!frame_bytes_wanted_ || !md5_running_ || bytes.size() != frame_bytes_) return false;
  if (!md5_->update(bytes)) return false;  // no room: the decoder packs the frame itself, and fails as it would
  frame_bytes_wanted_ = false;
  return true;
}

}  // namespace velk
