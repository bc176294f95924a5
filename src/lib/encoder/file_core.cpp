// The file layer over any transport: a stdio file under the seekable layer's callbacks.
#include "encoder/file_core.h"

#include <sys/types.h>

#include <limits>

#include "format/allocation.h"
#include "format/system_error.h"
#include "velk/threads.h"

namespace velk {

namespace {

using State = FileCoreState;

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

// Large enough that writing costs few system calls.
constexpr std::size_t kFileBufferBytes = 64 * 1024;

}  // namespace

FileEncoderCore::FileEncoderCore(std::unique_ptr<EncodeTransport> transport, const SeekableStateNames& seekable_names,
                                 const FileStateNames& names)
    : names_(names),
      finish_state_string_(name(State::UNINITIALIZED)),
      seekable_(std::move(transport), seekable_names) {}

FileEncoderCore::~FileEncoderCore() = default;

bool FileEncoderCore::set_filename(std::string_view name) {
  if (!settable()) return false;
  if (!allocating([&] { filename_.emplace(name); })) {
    filename_.reset();
    state_ = State::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  return true;
}

bool FileEncoderCore::set_standard_output(bool value) {
  if (!settable()) return false;
  standard_output_ = value;
  return true;
}

bool FileEncoderCore::set_threads(unsigned threads) {
  if (!settable() || threads > kMaxThreads) return false;
  threads_ = threads;
  return true;
}

bool FileEncoderCore::set_progress_callback(FileEncoderBase::ProgressCallback callback) {
  if (!settable()) return false;
  progress_callback_ = std::move(callback);
  return true;
}

const char* FileEncoderCore::state_string() const {
  if (state_ == State::SEEKABLE_STREAM_ENCODER_ERROR) return seekable_.state_string();
  return name(state_);
}

// Read and write: the rewrite at the end goes back into what was written.
bool FileEncoderCore::open_file() {
  file_.reset(std::fopen(filename_->c_str(), "w+b"));
  if (!file_) {
    note_system_error(system_error_);
    return false;
  }
  // Without the buffer the file keeps stdio's own, smaller one.
  if (!allocating([&] { file_buffer_ = std::make_unique<char[]>(kFileBufferBytes); })) file_buffer_.reset();
  if (file_buffer_ && std::setvbuf(file_.get(), file_buffer_.get(), _IOFBF, kFileBufferBytes) != 0)
    file_buffer_.reset();
  file_position_ = 0;
  return true;
}

FileCoreState FileEncoderCore::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  finish_state_ = State::UNINITIALIZED;
  system_error_ = 0;
  finish_state_string_ = name(finish_state_);
  if (!standard_output_) {
    if (!filename_) return state_ = State::NO_FILENAME;
    if (!open_file()) return state_ = State::ERROR_OPENING_FILE;
  }
  output_failed_ = false;
  bytes_written_ = 0;
  written_ = {};

  // The seekable layer is uninitialised here, so it takes every setting.
  EncodeOutput& output = seekable_.output();
  output.forward_only = standard_output_;
  output.read = [this](std::span<std::uint8_t> buffer, std::size_t& bytes) { return on_read(buffer, bytes); };
  output.seek = [this](std::uint64_t offset) { return on_seek(offset); };
  output.tell = [this](std::uint64_t& offset) { return on_tell(offset); };
  output.write = [this](std::span<const std::uint8_t> bytes, std::uint32_t samples, std::uint32_t frame) {
    return on_write(bytes, samples, frame);
  };
  if (!seekable_.inner().set_threads(threads_) || seekable_.init() != SeekableCoreState::OK)
    return state_ = output_failed_ ? State::FATAL_ERROR_WHILE_WRITING : State::SEEKABLE_STREAM_ENCODER_ERROR;
  const StreamEncoder& encoder = seekable_.inner();
  total_frames_estimate_ = frames_for(encoder.get_total_samples_estimate(), encoder.get_blocksize());
  return state_ = State::OK;
}

TransportReadStatus FileEncoderCore::on_read(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  const std::size_t read = std::fread(buffer.data(), 1, std::min(bytes, buffer.size()), file_.get());
  bytes = read;
  file_position_ += read;
  if (read > 0) return TransportReadStatus::CONTINUE;
  return std::ferror(file_.get()) ? TransportReadStatus::ABORT : TransportReadStatus::END_OF_STREAM;
}

SeekableStreamEncoderSeekStatus FileEncoderCore::on_seek(std::uint64_t offset) {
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

SeekableStreamEncoderTellStatus FileEncoderCore::on_tell(std::uint64_t& offset) {
  // A named file was created empty and moves only by the reads, writes and seeks made here;
  // counting them spares a system call per frame.
  if (!standard_output_) {
    offset = file_position_;
    return SeekableStreamEncoderTellStatus::OK;
  }
  const off_t position = ftello(output());
  if (position < 0) return SeekableStreamEncoderTellStatus::ERROR;
  offset = static_cast<std::uint64_t>(position);
  return SeekableStreamEncoderTellStatus::OK;
}

StreamEncoderWriteStatus FileEncoderCore::on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                                   std::uint32_t current_frame) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), output()) != bytes.size()) {
    output_failed_ = true;
    note_system_error(system_error_);
    return StreamEncoderWriteStatus::FATAL_ERROR;
  }
  bytes_written_ += bytes.size();
  file_position_ += bytes.size();
  const std::optional<EncodeTransport::Progress> progress =
      seekable_.transport().progress(written_, samples, current_frame, seekable_.inner().get_blocksize());
  if (!progress) return StreamEncoderWriteStatus::OK;
  written_ = *progress;
  if (progress_callback_) progress_callback_(bytes_written_, written_.samples, written_.frames, total_frames_estimate_);
  return StreamEncoderWriteStatus::OK;
}

bool FileEncoderCore::encoded(bool result) {
  if (!result && state_ == State::OK)
    state_ = output_failed_ ? State::FATAL_ERROR_WHILE_WRITING : State::SEEKABLE_STREAM_ENCODER_ERROR;
  return result;
}

bool FileEncoderCore::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(seekable_.encode_channels(channels, samples));
}

bool FileEncoderCore::write_pending_frames() {
  if (state_ != State::OK) return false;
  return encoded(seekable_.write_pending_frames());
}

bool FileEncoderCore::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  if (state_ != State::OK) return false;
  return encoded(seekable_.encode_interleaved(interleaved, samples));
}

// Standard output is only flushed; a named file is closed, which is where a full disk often
// shows first. True if nothing was refused.
bool FileEncoderCore::close_output() {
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

bool FileEncoderCore::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const bool was_initialised = seekable_.state() != SeekableCoreState::UNINITIALIZED;
  // The last pieces and the header rewrite happen here, while the file is still open.
  const bool seekable_finished = seekable_.finish();
  if (!seekable_finished && state_ == State::OK)
    state_ = output_failed_ ? State::FATAL_ERROR_WHILE_WRITING : State::SEEKABLE_STREAM_ENCODER_ERROR;
  if (!close_output() && state_ == State::OK) state_ = State::FATAL_ERROR_WHILE_WRITING;
  const bool succeeded = state_ == State::OK && seekable_finished;

  finish_state_ = state_;
  finish_state_string_ =
      state_ == State::SEEKABLE_STREAM_ENCODER_ERROR ? seekable_.finish_state_string() : name(state_);
  // Its finish did nothing, so its settings would survive; it starts again as a new one.
  if (!was_initialised) seekable_.start_afresh();
  filename_.reset();
  standard_output_ = false;
  progress_callback_ = nullptr;
  threads_ = 1;
  total_frames_estimate_ = 0;
  state_ = State::UNINITIALIZED;
  return succeeded;
}

}  // namespace velk
