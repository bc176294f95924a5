// FileDecoder: a SeekableStreamDecoder over a named file or standard input. It supplies the
// input callbacks from the C library's buffered files, with 64-bit offsets, and passes decoded
// frames, metadata and errors on to its client.
//
// Usage: set_filename() ("-" or no name: standard input), the write, metadata and error
// callbacks, md5 checking, the threads and the metadata filter; init(); decode_metadata(), decode_all() or
// the other decode operations and seek_to_sample() (not on a pipe); finish(), whose result
// is false exactly for an MD5 mismatch. Setters succeed only while UNINITIALIZED; finish()
// closes the file (never standard input) and restores every default of this layer and the
// layers below.
//
// The decoder's callbacks refer to it, so it can be neither copied nor moved.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velk/format.h"
#include "velk/seekable_stream_decoder.h"
#include "velk/stream_decoder.h"
#include "velk/unread_input.h"

namespace velk {

class FramesAhead;
struct AheadFrame;

enum class FileDecoderState : unsigned {
  OK = 0,
  END_OF_FILE = 1,
  ERROR_OPENING_FILE = 2,
  MEMORY_ALLOCATION_ERROR = 3,
  SEEK_ERROR = 4,
  SEEKABLE_STREAM_DECODER_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  INVALID_CALLBACK = 7,
  UNINITIALIZED = 8,
};
inline constexpr std::array<const char*, 9> FileDecoderStateString = {
    "VELK__FILE_DECODER_OK",
    "VELK__FILE_DECODER_END_OF_FILE",
    "VELK__FILE_DECODER_ERROR_OPENING_FILE",
    "VELK__FILE_DECODER_MEMORY_ALLOCATION_ERROR",
    "VELK__FILE_DECODER_SEEK_ERROR",
    "VELK__FILE_DECODER_SEEKABLE_STREAM_DECODER_ERROR",
    "VELK__FILE_DECODER_ALREADY_INITIALIZED",
    "VELK__FILE_DECODER_INVALID_CALLBACK",
    "VELK__FILE_DECODER_UNINITIALIZED",
};

class FileDecoder {
 public:
  using WriteCallback = StreamDecoder::WriteCallback;
  using MetadataCallback = StreamDecoder::MetadataCallback;
  using ErrorCallback = StreamDecoder::ErrorCallback;

  FileDecoder();
  ~FileDecoder();
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] FileDecoderState init();
  [[nodiscard]] bool finish();  // false exactly for an MD5 mismatch found with checking still on

  // ---- settings, only while UNINITIALIZED ----
  [[nodiscard]] bool set_filename(std::string_view name);  // "-" selects standard input
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  [[nodiscard]] bool set_error_callback(ErrorCallback callback);
  [[nodiscard]] bool set_md5_check(bool value);
  // Threads the decode may use, 1 (the default) or more; 0 is refused. With more than one, the
  // MD5 check runs on a thread of its own; with three or more, on input that can be sought in,
  // that many less one (four at most) decode frames ahead until the first seek. The callbacks run on the
  // calling thread whatever the number, and what they are given does not depend on it.
  [[nodiscard]] bool set_threads(unsigned threads);
  [[nodiscard]] bool respond_to_type(MetadataType type);
  [[nodiscard]] bool ignore_type(MetadataType type);
  [[nodiscard]] bool respond_to_all();
  [[nodiscard]] bool ignore_all();
  [[nodiscard]] bool respond_to_application(std::span<const std::uint8_t, 4> id);
  [[nodiscard]] bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  FileDecoderState get_state() const { return state_; }
  SeekableStreamDecoderState get_seekable_stream_decoder_state() const { return seekable().get_state(); }
  StreamDecoderState get_stream_decoder_state() const { return seekable().get_inner_decoder_state(); }
  // The resolved name of the lower layers' state when they failed, otherwise this layer's.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("write callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  bool get_md5_check() const { return seekable().get_md5_check(); }
  unsigned get_threads() const { return threads_; }
  unsigned get_channels() const { return seekable().get_channels(); }
  ChannelAssignment get_channel_assignment() const { return seekable().get_channel_assignment(); }
  unsigned get_bits_per_sample() const { return seekable().get_bits_per_sample(); }
  unsigned get_sample_rate() const { return seekable().get_sample_rate(); }
  unsigned get_blocksize() const { return seekable().get_blocksize(); }
  bool get_stream_position(std::uint64_t& offset) const { return seekable().get_stream_position(offset); }
  // At END_OF_FILE: what the input holds after the stream's last frame (see
  // SeekableStreamDecoder::get_unread_input; the rest of a pipe is read to its end).
  [[nodiscard]] bool get_unread_input(UnreadInput& unread) { return seekable().get_unread_input(unread); }
  // True when the last finish() could not close the input file (kept until the next init).
  bool get_close_failed() const { return close_failed_; }
  // The system's reason (an errno value) for the first failure of this run, or the last, to
  // open, read or close the file; 0 when there was none. get_system_error_string() is its
  // text ("No such file or directory"), "" for none. Cleared by init.
  int get_system_error() const { return system_error_; }
  const char* get_system_error_string() const;
  // After init: whether seek_to_sample() can work on the input (a regular file, named or
  // redirected to standard input).
  bool get_input_seekable() const { return input_seekable_; }

  // Inside the write callback: the frame's samples as the signature hashes them, which the
  // decoder then takes instead of packing them itself (SeekableStreamDecoder::hash_frame_bytes).
  [[nodiscard]] bool hash_frame_bytes(std::span<const std::uint8_t> bytes) { return seekable().hash_frame_bytes(bytes); }

  // ---- driving ----
  [[nodiscard]] bool decode_next();
  [[nodiscard]] bool decode_metadata();
  [[nodiscard]] bool decode_all();
  [[nodiscard]] bool skip_next_frame();
  // SEEK_ERROR on input that is not a regular file (a pipe, a terminal) and when the sample
  // cannot be found; a seek that failed below for another reason (a read error, a client that
  // refused the frame) sets SEEKABLE_STREAM_DECODER_ERROR, so that get_state_string() names
  // that reason.
  [[nodiscard]] bool seek_to_sample(std::uint64_t sample);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool settable() const { return state_ == FileDecoderState::UNINITIALIZED; }
  SeekableStreamDecoder& seekable() { return *seekable_; }
  const SeekableStreamDecoder& seekable() const { return *seekable_; }
  [[nodiscard]] bool install_file_callbacks();
  const AheadFrame* frame_ahead(std::uint64_t offset, std::uint64_t header_end, const FrameHeader& header);
  void stop_frames_ahead();
  template <typename Operation>
  [[nodiscard]] bool run_decoder(Operation operation);

  FileDecoderState state_ = FileDecoderState::UNINITIALIZED;
  // Held in place so that finish() can give it back with every default, whatever state a
  // failed init left it in; its constructor allocates nothing.
  std::optional<SeekableStreamDecoder> seekable_;

  std::optional<std::string> filename_;  // none: standard input
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  ErrorCallback error_callback_;

  std::unique_ptr<std::FILE, FileCloser> owned_file_;  // a named input
  std::FILE* file_ = nullptr;                          // the input: the named file or stdin
  unsigned threads_ = 1;
  std::unique_ptr<FramesAhead> ahead_;  // started at the first frame
  bool ahead_given_up_ = false;
  std::uint64_t origin_ = 0;  // the input's offset at init: where the stream decoder's count starts
  bool input_seekable_ = false;
  bool close_failed_ = false;
  int system_error_ = 0;  // errno of the first failed file operation of the run
  const char* missing_callback_ = nullptr;
};

}  // namespace velk
