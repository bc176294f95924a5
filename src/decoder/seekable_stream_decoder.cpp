// The SeekableStreamDecoder's life cycle, settings, metadata filter, the bridges it installs on
// its StreamDecoder, MD5 checking and the decode loops.
#include "velk/seekable_stream_decoder.h"

#include "decoder/stream_decoder_core.h"
#include "format/signature_hasher.h"

#include <algorithm>
#include <new>
#include <utility>
#include <variant>

namespace velk {

namespace {
// Common gate of the setters: when allowed is false the setting keeps its old value and the new
// one is dropped.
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

// The hasher exists from construction on, so init() and finish() can use md5_ without a null test.
SeekableStreamDecoder::SeekableStreamDecoder() : md5_(std::make_unique<SignatureHasher>()) { restore_default_settings(); }

SeekableStreamDecoder::~SeekableStreamDecoder() { (void)finish(); }  // a destructor has no one to tell

// Runs at construction and at the end of finish(). By default the client receives STREAMINFO but
// not SEEKTABLE. These flags are this layer's own; the filter inside decoder_ is not touched here.
void SeekableStreamDecoder::restore_default_settings() {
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

// Works from UNINITIALIZED alone. After a failed init() too, finish() has to run before another
// attempt, and since that restores the defaults, the callbacks must be set again.
SeekableStreamDecoderState SeekableStreamDecoder::init() {
  if (state_ != SeekableStreamDecoderState::UNINITIALIZED)
    return state_ = SeekableStreamDecoderState::ALREADY_INITIALIZED;
  // All eight callbacks are required. The name of the one found missing is kept in
  // missing_callback_, which is null when none is.
  missing_callback_ = first_missing_callback(
      {{"read callback", bool(read_callback_)},         {"seek callback", bool(seek_callback_)},
       {"tell callback", bool(tell_callback_)},         {"length callback", bool(length_callback_)},
       {"eof callback", bool(eof_callback_)},           {"write callback", bool(write_callback_)},
       {"metadata callback", bool(metadata_callback_)}, {"error callback", bool(error_callback_)}});
  if (missing_callback_ != nullptr) return state_ = SeekableStreamDecoderState::INVALID_CALLBACK;

  seek_table_ = nullptr;
  // md5_check_ is the client's wish, md5_running_ whether checking still makes sense for this run;
  // flush() or an unset signature turns off the second and leaves the first.
  md5_running_ = md5_check_;
  // Threading is asked for only when there is something to hash, and is set before start().
  md5_->set_threaded(md5_threaded_ && md5_check_);
  md5_->start();
  decoder_.core_->set_signature_backlog(md5_->defer_to_backlog());
  has_stored_signature_ = false;
  stored_signature_ = {};
  stream_info_ = StreamInfo{};
  target_delivered_ = false;
  frame_in_probe_ = false;
  last_frame_ = FrameHeader{};
  probe_from_boundary_ = false;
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
  if (!configured || decoder_.init() != StreamDecoderState::SEARCH_FOR_METADATA)
    return state_ = SeekableStreamDecoderState::STREAM_DECODER_ERROR;
  return state_ = SeekableStreamDecoderState::OK;
}

// Returns false for a signature mismatch and nothing else. The comparison needs md5_running_ and
// the stored signature, so it comes before the state is cleared. After a flush() with no reset()
// since, or with an all-zero signature, md5_running_ is false and the result is true whatever was
// hashed.
bool SeekableStreamDecoder::finish() {
  if (state_ == SeekableStreamDecoderState::UNINITIALIZED) return true;
  const Md5Digest computed = md5_->finish();
  decoder_.finish();
  // A stream without STREAMINFO has no signature to disagree with.
  const bool mismatch = md5_running_ && has_stored_signature_ && computed != stored_signature_;
  md5_running_ = false;
  seek_table_ = nullptr;
  // Drops the callbacks as well, so the next init() needs them set afresh.
  restore_default_settings();
  state_ = SeekableStreamDecoderState::UNINITIALIZED;
  return !mismatch;
}

// ---- settings ----

bool SeekableStreamDecoder::set_md5_check(bool value) { return store_setting(settable(), md5_check_, value); }

bool SeekableStreamDecoder::set_read_callback(ReadCallback callback) {
  return store_setting(settable(), read_callback_, std::move(callback));
}
bool SeekableStreamDecoder::set_seek_callback(SeekCallback callback) {
  return store_setting(settable(), seek_callback_, std::move(callback));
}
bool SeekableStreamDecoder::set_tell_callback(TellCallback callback) {
  return store_setting(settable(), tell_callback_, std::move(callback));
}
bool SeekableStreamDecoder::set_length_callback(LengthCallback callback) {
  return store_setting(settable(), length_callback_, std::move(callback));
}
bool SeekableStreamDecoder::set_eof_callback(EofCallback callback) {
  return store_setting(settable(), eof_callback_, std::move(callback));
}
bool SeekableStreamDecoder::set_write_callback(WriteCallback callback) {
  return store_setting(settable(), write_callback_, std::move(callback));
}
bool SeekableStreamDecoder::set_metadata_callback(MetadataCallback callback) {
  return store_setting(settable(), metadata_callback_, std::move(callback));
}
bool SeekableStreamDecoder::set_error_callback(ErrorCallback callback) {
  return store_setting(settable(), error_callback_, std::move(callback));
}

// Besides opening this layer's own flag, the request goes down to the stream decoder, which has to
// deliver the block before metadata_bridge() can pass it on.
bool SeekableStreamDecoder::respond_to_type(MetadataType type) {
  if (!settable()) return false;
  if (type == MetadataType::STREAMINFO) ignore_stream_info_ = false;
  if (type == MetadataType::SEEKTABLE) ignore_seek_table_ = false;
  return decoder_.respond_to_type(type);
}

bool SeekableStreamDecoder::ignore_type(MetadataType type) {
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

bool SeekableStreamDecoder::respond_to_all() {
  if (!settable()) return false;
  ignore_stream_info_ = false;
  ignore_seek_table_ = false;
  return decoder_.respond_to_all();
}

// Silences everything for the client, then turns the two blocks this layer reads back on below;
// the flags keep them from the client.
bool SeekableStreamDecoder::ignore_all() {
  if (!settable()) return false;
  ignore_stream_info_ = true;
  ignore_seek_table_ = true;
  const bool ignored = decoder_.ignore_all();
  // Both calls are made before the results are combined, so a failure of one does not skip the
  // other.
  const bool stream_info = decoder_.respond_to_type(MetadataType::STREAMINFO);
  const bool seek_table = decoder_.respond_to_type(MetadataType::SEEKTABLE);
  return ignored && stream_info && seek_table;
}

bool SeekableStreamDecoder::respond_to_application(std::span<const std::uint8_t, 4> id) {
  if (!settable()) return false;
  return decoder_.respond_to_application(id);
}

bool SeekableStreamDecoder::ignore_application(std::span<const std::uint8_t, 4> id) {
  if (!settable()) return false;
  return decoder_.ignore_application(id);
}

// ---- queries ----

const char* SeekableStreamDecoder::get_state_string() const {
  // The cause lies one layer down, so its text says more than this state's name.
  if (state_ == SeekableStreamDecoderState::STREAM_DECODER_ERROR) return decoder_.get_state_string();
  return name_of(SeekableStreamDecoderStateString, state_);
}

// Gives the position of the decoder, not of the input: bytes already read but not yet consumed are
// subtracted. If the client tells 10000 and 1500 bytes are unconsumed, offset is 8500. On failure
// offset is left unchanged.
bool SeekableStreamDecoder::get_stream_position(std::uint64_t& offset) const {
  if (state_ == SeekableStreamDecoderState::UNINITIALIZED) return false;
  std::uint64_t client_offset = 0;
  if (tell_callback_(client_offset) != SeekableStreamDecoderTellStatus::OK) return false;
  const std::uint64_t unconsumed = decoder_.get_unconsumed_byte_count();
  if (unconsumed > client_offset) return false;  // a tell that disagrees with what was read
  offset = client_offset - unconsumed;
  return true;
}

// ---- bridges ----

StreamDecoderReadStatus SeekableStreamDecoder::read_bridge(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  // Asked before reading, so that the client's read callback is not called once its input has
  // ended.
  if (eof_callback_()) {
    bytes = 0;
    return StreamDecoderReadStatus::END_OF_STREAM;
  }
  // On entry bytes is the room in the buffer. With none, a read could make no progress.
  if (bytes == 0) return StreamDecoderReadStatus::ABORT;
  if (read_callback_(buffer, bytes) != SeekableStreamDecoderReadStatus::OK) {
    // run_decoder() looks for this state after the operation, which is how a read failure is told
    // apart from an ordinary abort.
    state_ = SeekableStreamDecoderState::READ_ERROR;
    return StreamDecoderReadStatus::ABORT;
  }
  // An empty read is the end only if the client confirms it; otherwise the decoder carries on.
  if (bytes == 0 && eof_callback_()) return StreamDecoderReadStatus::END_OF_STREAM;
  return StreamDecoderReadStatus::CONTINUE;
}

// Outside a seek, passes the frame on and hashes it. During a seek, judges each frame a probe
// decodes: passes over those that do not help, and ends the seek by delivering from the target
// sample on.
StreamDecoderWriteStatus SeekableStreamDecoder::write_bridge(const Frame& frame,
                                                             std::span<const std::int32_t* const> channels) {
  if (state_ != SeekableStreamDecoderState::SEEKING) {
    if (!md5_running_) return write_callback_(frame, channels);
    // The client may hand over the bytes to hash while it has the frame (hash_frame_bytes).
    const unsigned bytes_per_sample = md5_bytes_per_sample(frame.header.bits_per_sample);
    // Opens the window in which hash_frame_bytes() is accepted. It is closed again after the
    // callback, so a later call cannot hash a frame twice.
    frame_bytes_wanted_ = true;
    frame_bytes_ = std::size_t{frame.header.blocksize} * channels.size() * bytes_per_sample;
    const StreamDecoderWriteStatus status = write_callback_(frame, channels);
    // hash_frame_bytes() clears the flag when it has taken the bytes; a flag still set means that
    // the frame must be hashed here.
    const bool handed_over = !frame_bytes_wanted_;
    frame_bytes_wanted_ = false;
    // md5_running_ is tested again because the callback can change it, for instance through
    // flush().
    if (!handed_over && md5_running_ && !md5_->accumulate(channels, frame.header.blocksize, bytes_per_sample))
      return StreamDecoderWriteStatus::ABORT;
    return status;
  }

  // A frame that fails its checks where a probe landed at a guess may be a sync pattern in
  // the audio data: it is passed over.
  const unsigned own_errors = decoder_.get_frame_error_count();
  if (!probe_from_boundary_ && own_errors > 0) return StreamDecoderWriteStatus::CONTINUE;
  // Recorded even when the frame misses the target, together with frame_in_probe_, as the probe's
  // result.
  last_frame_ = frame.header;
  frame_in_probe_ = true;
  const std::uint64_t first = frame.header.number;
  const std::uint64_t target = target_sample_;
  // The first test guards the unsigned subtraction. For target 10000, a frame starting at 8192
  // with 4096 samples holds it, since 1808 < 4096; one starting at 12288 fails the first test.
  const bool holds_target = target >= first && target - first < frame.header.blocksize;
  // Damage met on the way from the last frame before the target to a frame past it has cost
  // the target's frame: as a plain decode, the seek goes on with this one.
  const std::size_t errors_before = seek_errors_.size() - std::min<std::size_t>(own_errors, seek_errors_.size());
  const bool after_lost_target = !holds_target && first > target && probe_from_boundary_ && errors_before > 0;
  if (!holds_target && !after_lost_target) return StreamDecoderWriteStatus::CONTINUE;

  // Leaves SEEKING before any client callback runs, so that errors and metadata arriving from now
  // on go straight to the client.
  state_ = SeekableStreamDecoderState::OK;
  target_delivered_ = true;
  // What a plain decode reports before these samples: the frame's own errors, and before a
  // frame that follows a lost target, everything met since the last frame.
  report_seek_errors(holds_target ? errors_before : 0);
  // The target is gone, so the whole frame is delivered; there is nothing to cut from its front.
  if (after_lost_target) return write_callback_(frame, channels);
  // Samples to drop before the target: with a frame of 4096 starting at 8192 and target 10000,
  // skip is 1808, and the client gets 2288 samples numbered from 10000.
  const auto skip = static_cast<std::uint32_t>(target - first);
  if (skip == 0) return write_callback_(frame, channels);
  // The header is changed in a copy, and the channel pointers are advanced instead of moving
  // samples; both last just for the callback.
  Frame cut = frame;
  cut.header.blocksize -= skip;
  cut.header.number = target;
  std::array<const std::int32_t*, kMaxChannels> shifted{};
  const std::size_t count = std::min(channels.size(), shifted.size());
  for (std::size_t channel = 0; channel < count; ++channel) shifted[channel] = channels[channel] + skip;
  return write_callback_(cut, std::span<const std::int32_t* const>(shifted.data(), count));
}

// Takes what this layer needs first and filters for the client afterwards, so ignored blocks still
// supply the signature and the seek table.
void SeekableStreamDecoder::metadata_bridge(const StreamMetadata& block) {
  if (const auto* info = std::get_if<StreamInfo>(&block.data); info && block.type == MetadataType::STREAMINFO) {
    stream_info_ = *info;
    stored_signature_ = info->md5sum;
    has_stored_signature_ = true;
    if (all_zero(stored_signature_)) md5_running_ = false;  // an unset signature cannot be checked
  } else if (const auto* table = std::get_if<SeekTable>(&block.data); table && block.type == MetadataType::SEEKTABLE) {
    // A pointer into the block, not a copy; init(), reset() and finish() clear it.
    seek_table_ = table;
  }
  // Blocks met again while seeking are not reported to the client.
  if (state_ == SeekableStreamDecoderState::SEEKING) return;
  if (block.type == MetadataType::STREAMINFO && ignore_stream_info_) return;
  if (block.type == MetadataType::SEEKTABLE && ignore_seek_table_) return;
  metadata_callback_(block);
}

void SeekableStreamDecoder::error_bridge(StreamDecoderErrorStatus status) {
  if (state_ != SeekableStreamDecoderState::SEEKING) {
    error_callback_(status);
    return;
  }
  // Kept until it is known whether they belong to the samples the seek delivers.
  try {
    seek_errors_.push_back(status);
  } catch (const std::bad_alloc&) {
    // Remembers that the list is incomplete rather than letting the exception pass through the
    // stream decoder.
    seek_errors_lost_ = true;
  }
}

// Reports from the given index on and then forgets all errors, including the earlier ones it
// skipped.
void SeekableStreamDecoder::report_seek_errors(std::size_t from) {
  for (std::size_t i = from; i < seek_errors_.size(); ++i) error_callback_(seek_errors_[i]);
  seek_errors_.clear();
}

// ---- the signature ----

bool SeekableStreamDecoder::hash_frame_bytes(std::span<const std::uint8_t> bytes) {
  // Accepted once per frame, inside the write callback and with the exact size: 4096 stereo
  // samples at 2 bytes each must come as 16384 bytes. A refusal does no harm, as write_bridge()
  // then hashes the samples itself.
  if (!frame_bytes_wanted_ || !md5_running_ || bytes.size() != frame_bytes_) return false;
  if (!md5_->update(bytes)) return false;  // no room: the decoder packs the frame itself, and fails as it would
  frame_bytes_wanted_ = false;
  return true;
}

// ---- driving ----

bool SeekableStreamDecoder::flush() {
  if (state_ == SeekableStreamDecoderState::UNINITIALIZED) return false;
  // What is decoded after a flush need not follow on from what was hashed, so the signature can no
  // longer be checked; only reset() or init() starts it again.
  md5_running_ = false;
  if (!decoder_.flush()) {
    state_ = SeekableStreamDecoderState::STREAM_DECODER_ERROR;
    return false;
  }
  state_ = SeekableStreamDecoderState::OK;
  return true;
}

bool SeekableStreamDecoder::reset() {
  // Must come before the restart of hashing below, because flush() turns md5_running_ off.
  if (!flush()) return false;
  if (!decoder_.reset()) {
    state_ = SeekableStreamDecoderState::STREAM_DECODER_ERROR;
    return false;
  }
  // The table belonged to the blocks read before the reset; metadata_bridge() sets it again when
  // one is delivered.
  seek_table_ = nullptr;
  md5_running_ = md5_check_;
  md5_->start();  // drops what was hashed
  decoder_.core_->set_signature_backlog(md5_->defer_to_backlog());
  state_ = SeekableStreamDecoderState::OK;
  return true;
}

// A read error leaves the stream decoder ABORTED, and its loops count that as a normal end;
// here it is the failure it is, and READ_ERROR stays the state that names it.
template <typename Operation>
bool SeekableStreamDecoder::run_decoder(Operation operation) {
  if (state_ == SeekableStreamDecoderState::UNINITIALIZED) return false;
  // The end is picked up at the start of a call: the operation that reaches it returns with this
  // layer's state unchanged, and the next call moves to END_OF_STREAM and returns true without
  // decoding.
  if (decoder_.get_state() == StreamDecoderState::END_OF_STREAM) state_ = SeekableStreamDecoderState::END_OF_STREAM;
  if (state_ == SeekableStreamDecoderState::END_OF_STREAM) return true;
  const bool ok = operation();
  // Tested before ok, since the operation may have returned true, and so that STREAM_DECODER_ERROR
  // does not overwrite the state read_bridge() set.
  if (state_ == SeekableStreamDecoderState::READ_ERROR) return false;
  if (!ok) state_ = SeekableStreamDecoderState::STREAM_DECODER_ERROR;
  return ok;
}

bool SeekableStreamDecoder::decode_next() {
  return run_decoder([this] { return decoder_.decode_next(); });
}

bool SeekableStreamDecoder::decode_metadata() {
  return run_decoder([this] { return decoder_.decode_metadata(); });
}

bool SeekableStreamDecoder::decode_all() {
  return run_decoder([this] { return decoder_.decode_all(); });
}

bool SeekableStreamDecoder::skip_next_frame() {
  return run_decoder([this] { return decoder_.skip_next_frame(); });
}

}  // namespace velk
