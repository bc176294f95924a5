// The working part of SeekableDecoding, for the two faces to instantiate: the life cycle,
// settings and metadata filter, the bridges installed on the stream decoder below, MD5 checking
// and the decode loops.
//
// Traits give, besides the types of the public header:
//   kStateStrings             the face's state names
//   kInnerReady               the state of the decoder below after a good init
//   inner_ended(inner)        whether the decoder below has reached the end of the stream
//   stream_core(inner)        the native stream decoder doing the work
//   hold_stream(inner, bytes) where the stream's bytes are held for workers, when they are not
//                             the input's own (null for those)
//   kEmptyReadEnds            a read that stores nothing ends the stream (otherwise only at eof)
//   kSkipFaultyAtGuess        a seek passes over frames with errors where a probe landed at a guess
//   kBoundaryAfterFrame       a frame taken while seeking makes the next probe start at a boundary
#pragma once

#include <algorithm>
#include <utility>
#include <variant>

#include "decoder/stream_decoder_core.h"
#include "format/allocation.h"
#include "format/signature_hasher.h"
#include "velk/seekable_decoding.h"

namespace velk {

namespace seekable_detail {

template <typename T>
bool store_setting(bool allowed, T& setting, T value) {
  if (!allowed) return false;
  setting = std::move(value);
  return true;
}

inline bool all_zero(const Md5Digest& digest) {
  return std::all_of(digest.begin(), digest.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace seekable_detail

template <typename Traits>
SeekableDecoding<Traits>::SeekableDecoding()
    : decoder_(std::make_unique<Inner>()), md5_(std::make_unique<SignatureHasher>()) {
  restore_default_settings();
}

template <typename Traits>
SeekableDecoding<Traits>::~SeekableDecoding() {
  (void)finish();  // a destructor has no one to tell
}

template <typename Traits>
void SeekableDecoding<Traits>::restore_default_settings() {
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

// The signature from nothing, hashed in the decoder's own loops where it can reach them.
template <typename Traits>
void SeekableDecoding<Traits>::start_signature() {
  seek_table_ = nullptr;
  md5_running_ = md5_check_;
  md5_->start();  // drops what was hashed
  if (StreamDecoderCore* core = Traits::stream_core(*decoder_)) core->set_signature_backlog(md5_->defer_to_backlog());
}

template <typename Traits>
auto SeekableDecoding<Traits>::init() -> State {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  missing_callback_ = first_missing_callback({{"read callback", bool(read_callback_)},
                                              {"seek callback", bool(seek_callback_)},
                                              {"tell callback", bool(tell_callback_)},
                                              {"length callback", bool(length_callback_)},
                                              {"eof callback", bool(eof_callback_)},
                                              {"write callback", bool(write_callback_)},
                                              {"metadata callback", bool(metadata_callback_)},
                                              {"error callback", bool(error_callback_)}});
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;

  md5_->set_threaded(md5_threaded_ && md5_check_);
  start_signature();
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
  Inner& below = *decoder_;
  const bool configured = below.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    return read_bridge(buffer, bytes);
  }) && below.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
    return write_bridge(frame, channels);
  }) && below.set_metadata_callback([this](const StreamMetadata& block) { metadata_bridge(block); }) &&
                          below.set_error_callback([this](StreamDecoderErrorStatus status) { error_bridge(status); }) &&
                          below.respond_to_type(MetadataType::STREAMINFO) &&
                          below.respond_to_type(MetadataType::SEEKTABLE);
  // A failure of the decoder below to start (its memory, its container) is named by it.
  if (!configured || below.init() != Traits::kInnerReady) return state_ = State::STREAM_DECODER_ERROR;
  return state_ = State::OK;
}

template <typename Traits>
bool SeekableDecoding<Traits>::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const Md5Digest computed = md5_->finish();
  (void)decoder_->finish();  // always true
  // A stream without STREAMINFO has no signature to disagree with.
  const bool mismatch = md5_running_ && has_stored_signature_ && computed != stored_signature_;
  md5_running_ = false;
  seek_table_ = nullptr;
  restore_default_settings();
  state_ = State::UNINITIALIZED;
  return !mismatch;
}

// ---- settings ----

template <typename Traits>
bool SeekableDecoding<Traits>::set_md5_check(bool value) {
  return seekable_detail::store_setting(settable(), md5_check_, value);
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_read_callback(ReadCallback callback) {
  return seekable_detail::store_setting(settable(), read_callback_, std::move(callback));
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_seek_callback(SeekCallback callback) {
  return seekable_detail::store_setting(settable(), seek_callback_, std::move(callback));
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_tell_callback(TellCallback callback) {
  return seekable_detail::store_setting(settable(), tell_callback_, std::move(callback));
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_length_callback(LengthCallback callback) {
  return seekable_detail::store_setting(settable(), length_callback_, std::move(callback));
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_eof_callback(EofCallback callback) {
  return seekable_detail::store_setting(settable(), eof_callback_, std::move(callback));
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_write_callback(WriteCallback callback) {
  return seekable_detail::store_setting(settable(), write_callback_, std::move(callback));
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_metadata_callback(MetadataCallback callback) {
  return seekable_detail::store_setting(settable(), metadata_callback_, std::move(callback));
}
template <typename Traits>
bool SeekableDecoding<Traits>::set_error_callback(ErrorCallback callback) {
  return seekable_detail::store_setting(settable(), error_callback_, std::move(callback));
}

template <typename Traits>
bool SeekableDecoding<Traits>::respond_to_type(MetadataType type) {
  if (!settable()) return false;
  if (type == MetadataType::STREAMINFO) ignore_stream_info_ = false;
  if (type == MetadataType::SEEKTABLE) ignore_seek_table_ = false;
  return decoder_->respond_to_type(type);
}

template <typename Traits>
bool SeekableDecoding<Traits>::ignore_type(MetadataType type) {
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
  return decoder_->ignore_type(type);
}

template <typename Traits>
bool SeekableDecoding<Traits>::respond_to_all() {
  if (!settable()) return false;
  ignore_stream_info_ = false;
  ignore_seek_table_ = false;
  return decoder_->respond_to_all();
}

template <typename Traits>
bool SeekableDecoding<Traits>::ignore_all() {
  if (!settable()) return false;
  ignore_stream_info_ = true;
  ignore_seek_table_ = true;
  const bool ignored = decoder_->ignore_all();
  const bool stream_info = decoder_->respond_to_type(MetadataType::STREAMINFO);
  const bool seek_table = decoder_->respond_to_type(MetadataType::SEEKTABLE);
  return ignored && stream_info && seek_table;
}

template <typename Traits>
bool SeekableDecoding<Traits>::respond_to_application(std::span<const std::uint8_t, 4> id) {
  return settable() && decoder_->respond_to_application(id);
}

template <typename Traits>
bool SeekableDecoding<Traits>::ignore_application(std::span<const std::uint8_t, 4> id) {
  return settable() && decoder_->ignore_application(id);
}

// ---- queries ----

template <typename Traits>
auto SeekableDecoding<Traits>::get_inner_decoder_state() const -> InnerState {
  return decoder_->get_state();
}

template <typename Traits>
const char* SeekableDecoding<Traits>::get_state_string() const {
  if (state_ == State::STREAM_DECODER_ERROR) return decoder_->get_state_string();
  return name_of(Traits::kStateStrings, state_);
}

template <typename Traits>
unsigned SeekableDecoding<Traits>::get_channels() const {
  return decoder_->get_channels();
}
template <typename Traits>
ChannelAssignment SeekableDecoding<Traits>::get_channel_assignment() const {
  return decoder_->get_channel_assignment();
}
template <typename Traits>
unsigned SeekableDecoding<Traits>::get_bits_per_sample() const {
  return decoder_->get_bits_per_sample();
}
template <typename Traits>
unsigned SeekableDecoding<Traits>::get_sample_rate() const {
  return decoder_->get_sample_rate();
}
template <typename Traits>
unsigned SeekableDecoding<Traits>::get_blocksize() const {
  return decoder_->get_blocksize();
}

// ---- bridges ----

template <typename Traits>
StreamDecoderReadStatus SeekableDecoding<Traits>::read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  if (eof_callback_()) {
    bytes = 0;
    return StreamDecoderReadStatus::END_OF_STREAM;
  }
  if (bytes == 0) return StreamDecoderReadStatus::ABORT;
  if (read_callback_(buffer, bytes) != Traits::ReadStatus::OK) {
    state_ = State::READ_ERROR;
    return StreamDecoderReadStatus::ABORT;
  }
  if constexpr (Traits::kEmptyReadEnds) {
    bytes = std::min(bytes, buffer.size());
    // Nothing stored and not at the end either: told as the end, since asking again could go
    // on for ever.
    if (bytes == 0) return StreamDecoderReadStatus::END_OF_STREAM;
  } else {
    if (bytes == 0 && eof_callback_()) return StreamDecoderReadStatus::END_OF_STREAM;
  }
  return StreamDecoderReadStatus::CONTINUE;
}

template <typename Traits>
StreamDecoderWriteStatus SeekableDecoding<Traits>::write_bridge(const Frame& frame,
                                                                std::span<const std::int32_t* const> channels) {
  if (state_ == State::SEEKING) return seek_bridge(frame, channels);
  if (!md5_running_) return write_callback_(frame, channels);
  // The client may hand over the bytes to hash while it has the frame (hash_frame_bytes).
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

template <typename Traits>
StreamDecoderWriteStatus SeekableDecoding<Traits>::seek_bridge(const Frame& frame,
                                                               std::span<const std::int32_t* const> channels) {
  const unsigned own_errors = decoder_->get_frame_error_count();
  // A frame that fails its checks where a probe landed at a guess may be a sync pattern in
  // the audio data: it is passed over.
  if (Traits::kSkipFaultyAtGuess && !from_boundary_ && own_errors > 0) return StreamDecoderWriteStatus::CONTINUE;
  last_frame_ = frame.header;
  frame_in_probe_ = true;
  const std::uint64_t first = frame.header.number;
  const std::uint64_t target = target_sample_;
  const bool holds_target = target >= first && target - first < frame.header.blocksize;
  // Damage met on the way from the last frame before the target to a frame past it has cost
  // the target's frame: as a plain decode, the seek goes on with this one.
  const std::size_t errors_before = seek_errors_.size() - std::min<std::size_t>(own_errors, seek_errors_.size());
  const bool after_lost_target = !holds_target && first > target && from_boundary_ && errors_before > 0;
  if (!holds_target && !after_lost_target) {
    if (Traits::kBoundaryAfterFrame) {
      // From here on decoding meets what a plain decode meets.
      from_boundary_ = true;
      seek_errors_.clear();
    }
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

template <typename Traits>
void SeekableDecoding<Traits>::metadata_bridge(const StreamMetadata& block) {
  if (const auto* info = std::get_if<StreamInfo>(&block.data); info && block.type == MetadataType::STREAMINFO) {
    stream_info_ = *info;
    stored_signature_ = info->md5sum;
    has_stored_signature_ = true;
    if (seekable_detail::all_zero(stored_signature_)) md5_running_ = false;  // an unset signature cannot be checked
  } else if (const auto* table = std::get_if<SeekTable>(&block.data); table && block.type == MetadataType::SEEKTABLE) {
    seek_table_ = table;
  }
  if (state_ == State::SEEKING) return;
  if (block.type == MetadataType::STREAMINFO && ignore_stream_info_) return;
  if (block.type == MetadataType::SEEKTABLE && ignore_seek_table_) return;
  metadata_callback_(block);
}

template <typename Traits>
void SeekableDecoding<Traits>::error_bridge(StreamDecoderErrorStatus status) {
  if (state_ != State::SEEKING) {
    error_callback_(status);
    return;
  }
  // Kept until it is known whether they belong to the samples the seek delivers.
  if (!allocating([&] { seek_errors_.push_back(status); })) seek_errors_lost_ = true;
}

template <typename Traits>
void SeekableDecoding<Traits>::report_seek_errors(std::size_t from) {
  for (std::size_t i = from; i < seek_errors_.size(); ++i) error_callback_(seek_errors_[i]);
  seek_errors_.clear();
}

// ---- the signature ----

template <typename Traits>
bool SeekableDecoding<Traits>::hash_frame_bytes(std::span<const std::uint8_t> bytes) {
  if (!frame_bytes_wanted_ || !md5_running_ || bytes.size() != frame_bytes_) return false;
  if (!md5_->update(bytes)) return false;  // no room: the decoder packs the frame itself, and fails as it would
  frame_bytes_wanted_ = false;
  return true;
}

// ---- driving ----

template <typename Traits>
bool SeekableDecoding<Traits>::flush() {
  if (state_ == State::UNINITIALIZED) return false;
  md5_running_ = false;
  if (!decoder_->flush()) {
    state_ = State::STREAM_DECODER_ERROR;
    return false;
  }
  state_ = State::OK;
  return true;
}

template <typename Traits>
bool SeekableDecoding<Traits>::reset() {
  if (!flush()) return false;
  if (!decoder_->reset()) {
    state_ = State::STREAM_DECODER_ERROR;
    return false;
  }
  start_signature();
  state_ = State::OK;
  return true;
}

// A read error leaves the stream decoder ABORTED, and its loops count that as a normal end;
// here it is the failure it is, and READ_ERROR stays the state that names it.
template <typename Traits>
template <typename Operation>
bool SeekableDecoding<Traits>::run_decoder(Operation operation) {
  if (state_ == State::UNINITIALIZED) return false;
  if (Traits::inner_ended(*decoder_)) state_ = State::END_OF_STREAM;
  if (state_ == State::END_OF_STREAM) return true;
  const bool ok = operation();
  if (state_ == State::READ_ERROR) return false;
  if (!ok) state_ = State::STREAM_DECODER_ERROR;
  return ok;
}

template <typename Traits>
bool SeekableDecoding<Traits>::decode_next() {
  return run_decoder([this] { return decoder_->decode_next(); });
}
template <typename Traits>
bool SeekableDecoding<Traits>::decode_metadata() {
  return run_decoder([this] { return decoder_->decode_metadata(); });
}
template <typename Traits>
bool SeekableDecoding<Traits>::decode_all() {
  return run_decoder([this] { return decoder_->decode_all(); });
}
template <typename Traits>
bool SeekableDecoding<Traits>::skip_next_frame() {
  return run_decoder([this] { return decoder_->skip_next_frame(); });
}

// ---- the seek's shared steps ----

template <typename Traits>
bool SeekableDecoding<Traits>::fail_seek(State state) {
  // A read error met on the way is the failure to name.
  if (state_ != State::READ_ERROR) state_ = state;
  return false;
}

template <typename Traits>
bool SeekableDecoding<Traits>::begin_seek(std::uint64_t sample, std::uint64_t& length) {
  if (state_ == State::UNINITIALIZED || decoder_->get_state() == InnerState::UNINITIALIZED) return false;
  state_ = State::SEEKING;
  md5_running_ = false;  // a stream that was sought in is never checked
  target_delivered_ = false;
  seek_errors_lost_ = false;

  // Whatever was buffered came from elsewhere in the input.
  if (!decoder_->flush_for_new_position() || !decoder_->reset()) return fail_seek(State::STREAM_DECODER_ERROR);
  if (length_callback_(length) != Traits::LengthStatus::OK) return fail_seek(State::SEEK_ERROR);
  if (seek_callback_(0) != Traits::SeekStatus::OK) return fail_seek(State::SEEK_ERROR);
  seek_table_ = nullptr;  // only what this reading finds counts
  if (!decoder_->decode_metadata() || state_ == State::READ_ERROR) return fail_seek(State::STREAM_DECODER_ERROR);

  const std::uint64_t total = stream_info_.total_samples;
  if (total > 0 && sample >= total) return fail_seek(State::SEEK_ERROR);
  target_sample_ = sample;
  return true;
}

}  // namespace velk
