// The OggFileDecoder: the input callbacks over a C library file, with 64-bit offsets so that
// files of any size the platform allows can be read and sought in, and the client forwarders.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // off_t, fseeko and ftello in 64 bits on 32-bit platforms too
#endif

#include "velk/ogg_file_decoder.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "format/allocation.h"
#include "format/system_error.h"

namespace velk {

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

namespace {

using State = OggFileDecoderState;

template <typename T>
bool store_setting(bool allowed, T& setting, T value) {
  if (!allowed) return false;
  setting = std::move(value);
  return true;
}

}  // namespace

OggFileDecoder::OggFileDecoder() { seekable_.emplace(); }

OggFileDecoder::~OggFileDecoder() { (void)finish(); }  // a destructor has no one to tell of a mismatch

const char* OggFileDecoder::get_system_error_string() const { return system_error_text(system_error_); }

OggFileDecoderState OggFileDecoder::init() {
  if (state_ != State::UNINITIALIZED) return state_ = State::ALREADY_INITIALIZED;
  system_error_ = 0;
  missing_callback_ = first_missing_callback({{"write callback", bool(write_callback_)},
                                               {"metadata callback", bool(metadata_callback_)},
                                               {"error callback", bool(error_callback_)}});
  if (missing_callback_ != nullptr) return state_ = State::INVALID_CALLBACK;
  close_failed_ = false;

  if (filename_) {
    owned_file_.reset(std::fopen(filename_->c_str(), "rb"));
    file_ = owned_file_.get();
  } else {
    file_ = stdin;  // binary and text mode are one on this platform
  }
  if (!file_) {
    note_system_error(system_error_);
    return state_ = State::ERROR_OPENING_FILE;
  }
  // A regular file can be sought in, standard input redirected from one too; a pipe cannot.
  struct stat status {};
  input_seekable_ = fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode);

  // The seekable decoder is uninitialised here, so it takes every callback.
  seekable().set_md5_threaded(threads_ > 1);
  if (!install_file_callbacks() || seekable().init() != OggSeekableStreamDecoderState::OK)
    return state_ = State::SEEKABLE_STREAM_DECODER_ERROR;
  return state_ = State::OK;
}

bool OggFileDecoder::install_file_callbacks() {
  OggSeekableStreamDecoder& below = seekable();
  return below.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    if (bytes == 0) return OggSeekableStreamDecoderReadStatus::ERROR;
    bytes = std::fread(buffer.data(), 1, std::min(bytes, buffer.size()), file_);
    if (std::ferror(file_)) note_system_error(system_error_);
    return std::ferror(file_) ? OggSeekableStreamDecoderReadStatus::ERROR : OggSeekableStreamDecoderReadStatus::OK;
  }) && below.set_seek_callback([this](std::uint64_t offset) {
    if (!input_seekable_ || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
      return OggSeekableStreamDecoderSeekStatus::ERROR;
    return OggSeekableStreamDecoderSeekStatus::OK;
  }) && below.set_tell_callback([this](std::uint64_t& offset) {
    const off_t position = ftello(file_);
    if (position < 0) return OggSeekableStreamDecoderTellStatus::ERROR;
    offset = static_cast<std::uint64_t>(position);
    return OggSeekableStreamDecoderTellStatus::OK;
  }) && below.set_length_callback([this](std::uint64_t& length) {
    // The open file's own size, not whatever the name points at by now.
    struct stat status {};
    if (!input_seekable_ || fstat(fileno(file_), &status) != 0 || status.st_size < 0)
      return OggSeekableStreamDecoderLengthStatus::ERROR;
    length = static_cast<std::uint64_t>(status.st_size);
    return OggSeekableStreamDecoderLengthStatus::OK;
  }) && below.set_eof_callback([this] { return std::feof(file_) != 0; }) &&
         below.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
           return write_callback_(frame, channels);
         }) &&
         below.set_metadata_callback([this](const StreamMetadata& block) { metadata_callback_(block); }) &&
         below.set_error_callback([this](StreamDecoderErrorStatus status) { error_callback_(status); });
}

bool OggFileDecoder::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  const bool signature_agrees = seekable().finish();
  if (owned_file_ && std::fclose(owned_file_.release()) != 0) {
    close_failed_ = true;
    note_system_error(system_error_);
  }
  file_ = nullptr;
  input_seekable_ = false;
  filename_.reset();
  write_callback_ = nullptr;
  metadata_callback_ = nullptr;
  error_callback_ = nullptr;
  threads_ = 1;
  // A layer below that never got to init still holds the client's settings; a new one holds
  // none.
  seekable_.reset();
  seekable_.emplace();
  state_ = State::UNINITIALIZED;
  return signature_agrees;
}

// ---- settings ----

bool OggFileDecoder::set_filename(std::string_view name) {
  if (!settable()) return false;
  filename_.reset();
  if (name == "-") return true;
  if (!allocating([&] { filename_.emplace(name); })) {
    state_ = State::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  return true;
}

bool OggFileDecoder::set_serial_number(std::int32_t value) { return settable() && seekable().set_serial_number(value); }

bool OggFileDecoder::set_write_callback(WriteCallback callback) {
  return store_setting(settable(), write_callback_, std::move(callback));
}

bool OggFileDecoder::set_metadata_callback(MetadataCallback callback) {
  return store_setting(settable(), metadata_callback_, std::move(callback));
}

bool OggFileDecoder::set_error_callback(ErrorCallback callback) {
  return store_setting(settable(), error_callback_, std::move(callback));
}

bool OggFileDecoder::set_md5_check(bool value) { return settable() && seekable().set_md5_check(value); }

bool OggFileDecoder::set_threads(unsigned threads) {
  if (!settable() || threads == 0) return false;
  threads_ = threads;
  return true;
}

bool OggFileDecoder::respond_to_type(MetadataType type) { return settable() && seekable().respond_to_type(type); }
bool OggFileDecoder::ignore_type(MetadataType type) { return settable() && seekable().ignore_type(type); }
bool OggFileDecoder::respond_to_all() { return settable() && seekable().respond_to_all(); }
bool OggFileDecoder::ignore_all() { return settable() && seekable().ignore_all(); }

bool OggFileDecoder::respond_to_application(std::span<const std::uint8_t, 4> id) {
  return settable() && seekable().respond_to_application(id);
}

bool OggFileDecoder::ignore_application(std::span<const std::uint8_t, 4> id) {
  return settable() && seekable().ignore_application(id);
}

// ---- queries ----

const char* OggFileDecoder::get_state_string() const {
  if (state_ == State::SEEKABLE_STREAM_DECODER_ERROR) return seekable().get_state_string();
  return name_of(OggFileDecoderStateString, state_);
}

// ---- driving ----

template <typename Operation>
bool OggFileDecoder::run_decoder(Operation operation) {
  if (state_ == State::UNINITIALIZED) return false;
  if (seekable().get_state() == OggSeekableStreamDecoderState::END_OF_STREAM) state_ = State::END_OF_FILE;
  if (state_ == State::END_OF_FILE) return true;
  if (!operation()) {
    state_ = State::SEEKABLE_STREAM_DECODER_ERROR;
    return false;
  }
  return true;
}

bool OggFileDecoder::decode_next() {
  return run_decoder([this] { return seekable().decode_next(); });
}

bool OggFileDecoder::decode_metadata() {
  return run_decoder([this] { return seekable().decode_metadata(); });
}

bool OggFileDecoder::decode_all() {
  return run_decoder([this] { return seekable().decode_all(); });
}

bool OggFileDecoder::skip_next_frame() {
  return run_decoder([this] { return seekable().skip_next_frame(); });
}

bool OggFileDecoder::seek_to_sample(std::uint64_t sample) {
  if (state_ == State::UNINITIALIZED) return false;
  if (!input_seekable_) {
    state_ = State::SEEK_ERROR;
    return false;
  }
  if (seekable().seek_to_sample(sample)) {
    state_ = State::OK;
    return true;
  }
  // A seek that failed for want of the sample is this layer's SEEK_ERROR; one that failed on a
  // read error, the stream decoder or the client is named by the layer where it failed.
  state_ = seekable().get_state() == OggSeekableStreamDecoderState::SEEK_ERROR ? State::SEEK_ERROR
                                                                              : State::SEEKABLE_STREAM_DECODER_ERROR;
  return false;
}

}  // namespace velk
