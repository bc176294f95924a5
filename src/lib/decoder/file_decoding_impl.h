// The working part of FileDecoding, for the two file faces to instantiate: the input callbacks
// over a C library file, with 64-bit offsets so that files of any size the platform allows can
// be read and sought in, the client forwarders, and the frames decoded ahead.
//
// Traits give, besides the types of the public header, kStateStrings: the face's state names.
#pragma once

#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // off_t, fseeko and ftello in 64 bits on 32-bit platforms too
#endif

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "decoder/frames_ahead.h"
#include "decoder/stream_decoder_core.h"
#include "format/allocation.h"
#include "format/system_error.h"
#include "velk/file_decoding.h"

namespace velk {

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

namespace file_detail {

template <typename T>
bool store_setting(bool allowed, T& setting, T value) {
  if (!allowed) return false;
  setting = std::move(value);
  return true;
}

}  // namespace file_detail

template <typename Traits>
FileDecoding<Traits>::FileDecoding() {
  seekable_.emplace();
}

template <typename Traits>
FileDecoding<Traits>::~FileDecoding() {
  (void)finish();  // a destructor has no one to tell of a mismatch
}

template <typename Traits>
const char* FileDecoding<Traits>::get_system_error_string() const {
  return system_error_text(system_error_);
}

template <typename Traits>
auto FileDecoding<Traits>::init() -> State {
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
  const unsigned threads = resolve_threads(threads_).value_or(1);  // the setter refused the rest
  seekable().set_md5_threaded(threads > 1);
  using SeekableState = decltype(seekable().get_state());
  if (!install_file_callbacks() || seekable().init() != SeekableState::OK)
    return state_ = State::SEEKABLE_STREAM_DECODER_ERROR;
  start_frames_ahead_lookup(threads);
  return state_ = State::OK;
}

template <typename Traits>
bool FileDecoding<Traits>::install_file_callbacks() {
  using ReadStatus = typename Traits::Seekable::ReadCallback::result_type;
  using SeekStatus = typename Traits::Seekable::SeekCallback::result_type;
  using TellStatus = typename Traits::Seekable::TellCallback::result_type;
  using LengthStatus = typename Traits::Seekable::LengthCallback::result_type;
  Seekable& below = seekable();
  return below.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    if (bytes == 0) return ReadStatus::ERROR;
    bytes = std::fread(buffer.data(), 1, std::min(bytes, buffer.size()), file_);
    if (std::ferror(file_)) note_system_error(system_error_);
    return std::ferror(file_) ? ReadStatus::ERROR : ReadStatus::OK;
  }) && below.set_seek_callback([this](std::uint64_t offset) {
    if (!input_seekable_ || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
      return SeekStatus::ERROR;
    return SeekStatus::OK;
  }) && below.set_tell_callback([this](std::uint64_t& offset) {
    const off_t position = ftello(file_);
    if (position < 0) return TellStatus::ERROR;
    offset = static_cast<std::uint64_t>(position);
    return TellStatus::OK;
  }) && below.set_length_callback([this](std::uint64_t& length) {
    // The open file's own size, not whatever the name points at by now.
    struct stat status {};
    if (!input_seekable_ || fstat(fileno(file_), &status) != 0 || status.st_size < 0) return LengthStatus::ERROR;
    length = static_cast<std::uint64_t>(status.st_size);
    return LengthStatus::OK;
  }) && below.set_eof_callback([this] { return std::feof(file_) != 0; }) &&
         below.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
           return write_callback_(frame, channels);
         }) &&
         below.set_metadata_callback([this](const StreamMetadata& block) { metadata_callback_(block); }) &&
         below.set_error_callback([this](StreamDecoderErrorStatus status) { error_callback_(status); });
}

// ---- frames decoded ahead ----

// The workers read a native stream from the file by offset, counted from where reading starts,
// when the file can be sought in; Ogg input from the bytes the layers below hold for them.
template <typename Traits>
void FileDecoding<Traits>::start_frames_ahead_lookup(unsigned threads) {
  ahead_given_up_ = true;
  source_ = nullptr;
  if (threads <= 2) return;
  ahead_workers_ = threads - 1;
  source_ = seekable().held_stream(FramesAhead::held_bytes_for(ahead_workers_));
  stream_length_ = FramesAhead::kUnknownLength;
  if (source_ == nullptr) {
    struct stat status {};
    const off_t origin = input_seekable_ ? ftello(file_) : -1;
    if (origin < 0 || fstat(fileno(file_), &status) != 0 || status.st_size < origin) return;
    file_source_ = make_unique_or_null<FileAheadSource>(fileno(file_), static_cast<std::uint64_t>(origin));
    source_ = file_source_.get();
    stream_length_ = static_cast<std::uint64_t>(status.st_size - origin);
  }
  if (source_ == nullptr) return;
  ahead_given_up_ = false;
  seekable().frames_core()->set_ahead_lookup(
      [this](std::uint64_t offset, std::uint64_t header_end, const FrameHeader& header) {
        return frame_ahead(offset, header_end, header);
      });
}

template <typename Traits>
const AheadFrame* FileDecoding<Traits>::frame_ahead(std::uint64_t offset, std::uint64_t header_end,
                                                    const FrameHeader& header) {
  if (ahead_given_up_) return nullptr;
  if (!ahead_) {
    // Started at the first frame, once STREAMINFO is known; without it, or without threads,
    // every frame is decoded here.
    ahead_given_up_ = true;
    const StreamMetadata* info = seekable().frames_core()->get_stream_info();
    if (info == nullptr) return nullptr;
    ahead_ = make_unique_or_null<FramesAhead>();
    if (!ahead_ || !ahead_->start(*source_, offset, stream_length_, *info, ahead_workers_)) {
      ahead_.reset();
      return nullptr;
    }
    ahead_given_up_ = false;
  }
  return ahead_->find(offset, header_end, header);
}

template <typename Traits>
void FileDecoding<Traits>::stop_frames_ahead() {
  ahead_given_up_ = true;
  if (seekable_ && state_ != State::UNINITIALIZED) seekable().frames_core()->set_ahead_lookup(nullptr);
  ahead_.reset();  // joins the workers
  source_ = nullptr;
  file_source_.reset();
}

template <typename Traits>
bool FileDecoding<Traits>::finish() {
  if (state_ == State::UNINITIALIZED) return true;
  stop_frames_ahead();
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

template <typename Traits>
bool FileDecoding<Traits>::set_filename(std::string_view name) {
  if (!settable()) return false;
  filename_.reset();
  if (name == "-") return true;
  if (!allocating([&] { filename_.emplace(name); })) {
    state_ = State::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  return true;
}

template <typename Traits>
bool FileDecoding<Traits>::set_write_callback(WriteCallback callback) {
  return file_detail::store_setting(settable(), write_callback_, std::move(callback));
}
template <typename Traits>
bool FileDecoding<Traits>::set_metadata_callback(MetadataCallback callback) {
  return file_detail::store_setting(settable(), metadata_callback_, std::move(callback));
}
template <typename Traits>
bool FileDecoding<Traits>::set_error_callback(ErrorCallback callback) {
  return file_detail::store_setting(settable(), error_callback_, std::move(callback));
}

template <typename Traits>
bool FileDecoding<Traits>::set_md5_check(bool value) {
  return settable() && seekable().set_md5_check(value);
}

template <typename Traits>
bool FileDecoding<Traits>::set_threads(unsigned threads) {
  if (!settable() || threads > kMaxThreads) return false;  // 0 is resolved at init
  threads_ = threads;
  return true;
}

template <typename Traits>
bool FileDecoding<Traits>::respond_to_type(MetadataType type) {
  return settable() && seekable().respond_to_type(type);
}
template <typename Traits>
bool FileDecoding<Traits>::ignore_type(MetadataType type) {
  return settable() && seekable().ignore_type(type);
}
template <typename Traits>
bool FileDecoding<Traits>::respond_to_all() {
  return settable() && seekable().respond_to_all();
}
template <typename Traits>
bool FileDecoding<Traits>::ignore_all() {
  return settable() && seekable().ignore_all();
}
template <typename Traits>
bool FileDecoding<Traits>::respond_to_application(std::span<const std::uint8_t, 4> id) {
  return settable() && seekable().respond_to_application(id);
}
template <typename Traits>
bool FileDecoding<Traits>::ignore_application(std::span<const std::uint8_t, 4> id) {
  return settable() && seekable().ignore_application(id);
}

// ---- queries ----

template <typename Traits>
const char* FileDecoding<Traits>::get_state_string() const {
  if (state_ == State::SEEKABLE_STREAM_DECODER_ERROR) return seekable().get_state_string();
  return name_of(Traits::kStateStrings, state_);
}

// ---- driving ----

template <typename Traits>
template <typename Operation>
bool FileDecoding<Traits>::run_decoder(Operation operation) {
  using SeekableState = decltype(seekable().get_state());
  if (state_ == State::UNINITIALIZED) return false;
  if (seekable().get_state() == SeekableState::END_OF_STREAM) state_ = State::END_OF_FILE;
  if (state_ == State::END_OF_FILE) return true;
  if (!operation()) {
    state_ = State::SEEKABLE_STREAM_DECODER_ERROR;
    return false;
  }
  return true;
}

template <typename Traits>
bool FileDecoding<Traits>::decode_next() {
  return run_decoder([this] { return seekable().decode_next(); });
}
template <typename Traits>
bool FileDecoding<Traits>::decode_metadata() {
  return run_decoder([this] { return seekable().decode_metadata(); });
}
template <typename Traits>
bool FileDecoding<Traits>::decode_all() {
  return run_decoder([this] { return seekable().decode_all(); });
}
template <typename Traits>
bool FileDecoding<Traits>::skip_next_frame() {
  return run_decoder([this] { return seekable().skip_next_frame(); });
}

template <typename Traits>
bool FileDecoding<Traits>::seek_to_sample(std::uint64_t sample) {
  using SeekableState = decltype(seekable().get_state());
  if (state_ == State::UNINITIALIZED) return false;
  if (!input_seekable_) {
    state_ = State::SEEK_ERROR;
    return false;
  }
  // The stream decoder's byte count, which the frames decoded ahead are found by, does not
  // survive the seek: from here on every frame is decoded on this thread.
  stop_frames_ahead();
  if (seekable().seek_to_sample(sample)) {
    state_ = State::OK;
    return true;
  }
  // A seek that failed for want of the sample is this layer's SEEK_ERROR; one that failed on a
  // read error, the stream decoder or the client is named by the layer where it failed.
  state_ =
      seekable().get_state() == SeekableState::SEEK_ERROR ? State::SEEK_ERROR : State::SEEKABLE_STREAM_DECODER_ERROR;
  return false;
}

}  // namespace velk
