// The file encoder: the seekable encoder's seek, tell and write callbacks over a stdio file,
// with 64-bit offsets, and the checks of every write, flush and close.
#include "velk/file_encoder.h"
#include "format/allocation.h"
#include "format/system_error.h"

#include <sys/types.h>

#include <algorithm>
#include <limits>
#include <new>

namespace velk {

namespace {

using State = FileEncoderState;

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

// Large enough that writing costs few system calls.
constexpr std::size_t kFileBufferBytes = 64 * 1024;

std::uint32_t frames_for(std::uint64_t samples, std::uint32_t blocksize) {
  if (blocksize == 0) return 0;
  const std::uint64_t frames = samples / blocksize + (samples % blocksize != 0 ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

FileEncoder::FileEncoder() { seekable_.emplace(); }

// The seekable encoder goes first (it is the last member) and writes nothing more; then the
// file is closed.
FileEncoder::~FileEncoder() = default;

bool FileEncoder::set_filename(std::string_view name) {
  if (!settable()) return false;
  if (!allocating([&] {
    filename_.emplace(name);
  })) {
    filename_.reset();
    state_ = State::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  return true;
}

bool FileEncoder::set_standard_output(bool value) {
  if (!settable()) return false;
  standard_output_ = value;
  return true;
}

bool FileEncoder::set_threads(unsigned threads) {
  if (!settable()) return false;
  threads_ = threads > 0 ? threads : 1;
  return true;
}

bool FileEncoder::set_progress_callback(ProgressCallback callback) {
  if (!settable()) return false;
  progress_callback_ = std::move(callback);
  return true;
}

const char* FileEncoder::get_state_string() const {
  if (state_ == State::SEEKABLE_STREAM_ENCODER_ERROR) return below().get_state_string();
  return name_of(FileEncoderStateString, state_);
}

const char* FileEncoder::get_system_error_string() const { return system_error_text(system_error_); }

FileEncoderState FileEncoder::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  finish_state_ = State::UNINITIALIZED;
  system_error_ = 0;
  finish_state_string_ = name_of(FileEncoderStateString, finish_state_);
  if (!standard_output_) {
    if (!filename_) return state_ = State::NO_FILENAME;
    // Read and write: the rewrite at the end goes back into what was written.
    file_.reset(std::fopen(filename_->c_str(), "w+b"));
    if (!file_) {
      note_system_error(system_error_);
      return state_ = State::ERROR_OPENING_FILE;
    }
    // Without the buffer the file keeps stdio's own, smaller one.
    if (!allocating([&] {
      file_buffer_ = std::make_unique<char[]>(kFileBufferBytes);
    })) {
      file_buffer_.reset();
    }
    if (file_buffer_ && std::setvbuf(file_.get(), file_buffer_.get(), _IOFBF, kFileBufferBytes) != 0)
      file_buffer_.reset();
    file_position_ = 0;
  }
  output_failed_ = false;
  bytes_written_ = samples_written_ = 0;
  frames_written_ = 0;

  SeekableStreamEncoder& seekable = below();
  // The seekable encoder is uninitialised here, so it takes every setting.
  const bool configured =
      seekable.set_forward_only(standard_output_) && seekable.set_threads(threads_) &&
      seekable.set_seek_callback([this](std::uint64_t offset) { return on_seek(offset); }) &&
      seekable.set_tell_callback([this](std::uint64_t& offset) { return on_tell(offset); }) &&
      seekable.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                         std::uint32_t frame) { return on_write(bytes, samples, frame); });
  if (!configured || seekable.init() != SeekableStreamEncoderState::OK)
    return state_ = output_failed_ ? State::FATAL_ERROR_WHILE_WRITING : State::SEEKABLE_STREAM_ENCODER_ERROR;
  total_frames_estimate_ = frames_for(seekable.get_total_samples_estimate(), seekable.get_blocksize());
  return state_ = State::OK;
}

SeekableStreamEncoderSeekStatus FileEncoder::on_seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return SeekableStreamEncoderSeekStatus::ERROR;
  std::FILE* file = output();
  // Flushed here so that bytes the file refuses show as a write failure, not as a failed seek.
  if (std::fflush(file) != 0) {
    output_failed_ = true;
    note_system_error(system_error_);
    return SeekableStreamEncoderSeekStatus::ERROR;
  }
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return SeekableStreamEncoderSeekStatus::ERROR;
  file_position_ = offset;
  return SeekableStreamEncoderSeekStatus::OK;
}

SeekableStreamEncoderTellStatus FileEncoder::on_tell(std::uint64_t& offset) {
  // A named file was created empty and moves only by the writes and seeks made here; counting
  // them spares a system call per frame.
  if (!standard_output_) {
    offset = file_position_;
    return SeekableStreamEncoderTellStatus::OK;
  }
  const off_t position = ftello(output());
  if (position < 0) return SeekableStreamEncoderTellStatus::ERROR;
  offset = static_cast<std::uint64_t>(position);
  return SeekableStreamEncoderTellStatus::OK;
}

StreamEncoderWriteStatus FileEncoder::on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                               std::uint32_t current_frame) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), output()) != bytes.size()) {
    output_failed_ = true;
    note_system_error(system_error_);
    return StreamEncoderWriteStatus::FATAL_ERROR;
  }
  bytes_written_ += bytes.size();
  file_position_ += bytes.size();
  // Pieces without samples are the marker, the metadata and the rewrite at the end.
  if (samples == 0) return StreamEncoderWriteStatus::OK;
  samples_written_ += samples;
  if (current_frame < std::numeric_limits<std::uint32_t>::max())
    frames_written_ = std::max(frames_written_, current_frame + 1);
  if (progress_callback_) progress_callback_(bytes_written_, samples_written_, frames_written_, total_frames_estimate_);
  return StreamEncoderWriteStatus::OK;
}

bool FileEncoder::encoded(bool result) {
  if (!result && state_ == State::OK)
    state_ = output_failed_ ? State::FATAL_ERROR_WHILE_WRITING : State::SEEKABLE_STREAM_ENCODER_ERROR;
  return result;
}

bool FileEncoder::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(below().encode_channels(channels, samples));
}

bool FileEncoder::write_pending_frames() {
  if (state_ != State::OK) return false;
  return encoded(below().write_pending_frames());
}

bool FileEncoder::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(below().encode_interleaved(interleaved, samples));
}

// Standard output is only flushed; a named file is closed, which is where a full disk often
// shows first. True if nothing was refused.
bool FileEncoder::close_output() {
  if (standard_output_) {
    if (std::fflush(stdout) != 0) note_system_error(system_error_);
    return std::ferror(stdout) == 0;
  }
  if (!file_) return true;
  const bool clean = std::ferror(file_.get()) == 0;
  const bool closed = std::fclose(file_.release()) == 0;
  if (!closed) note_system_error(system_error_);
  file_buffer_.reset();
  return closed && clean;
}

bool FileEncoder::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const bool was_initialised = below().get_state() != SeekableStreamEncoderState::UNINITIALIZED;
  // The header rewrite happens here, while the file is still open.
  const bool seekable_finished = below().finish();
  if (!seekable_finished && state_ == State::OK)
    state_ = output_failed_ ? State::FATAL_ERROR_WHILE_WRITING : State::SEEKABLE_STREAM_ENCODER_ERROR;
  const bool wrote_to_output = standard_output_ || file_ != nullptr;
  if (wrote_to_output && !close_output() && state_ == State::OK) state_ = State::FATAL_ERROR_WHILE_WRITING;
  const bool succeeded = state_ == State::OK && seekable_finished;

  finish_state_ = state_;
  finish_state_string_ = state_ == State::SEEKABLE_STREAM_ENCODER_ERROR ? below().get_finish_state_string()
                                                                        : name_of(FileEncoderStateString, state_);
  if (!was_initialised) {
    seekable_.reset();
    seekable_.emplace();
  }
  filename_.reset();
  standard_output_ = false;
  progress_callback_ = nullptr;
  threads_ = 1;
  total_frames_estimate_ = 0;
  state_ = State::UNINITIALIZED;
  return succeeded;
}

}  // namespace velk
