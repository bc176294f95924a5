// OggFileDecoder: an OggSeekableStreamDecoder over a named file or standard input. It supplies
// the input callbacks from the C library's buffered files, with 64-bit offsets, and passes
// decoded frames, metadata and errors on to its client.
//
// Usage: set_filename() ("-" or no name: standard input), the write, metadata and error
// callbacks, md5 checking, the threads, the serial number and the metadata filter; init();
// decode_metadata(), decode_all() or the other decode operations and seek_to_sample() (named
// files only); finish(), whose result is false exactly for an MD5 mismatch. Setters succeed
// only while UNINITIALIZED; finish() closes the file (never standard input) and restores every
// default of this layer and the layers below.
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
#include "velk/ogg_seekable_stream_decoder.h"
#include "velk/stream_decoder.h"

namespace velk {

// The order differs from the FileDecoder's.
enum class OggFileDecoderState : unsigned {
  OK = 0,
  END_OF_FILE = 1,
  ERROR_OPENING_FILE = 2,
  SEEK_ERROR = 3,
  SEEKABLE_STREAM_DECODER_ERROR = 4,
  MEMORY_ALLOCATION_ERROR = 5,
  ALREADY_INITIALIZED = 6,
  INVALID_CALLBACK = 7,
  UNINITIALIZED = 8,
};
inline constexpr std::array<const char*, 9> OggFileDecoderStateString = {
    "OggVELK__FILE_DECODER_OK",
    "OggVELK__FILE_DECODER_END_OF_FILE",
    "OggVELK__FILE_DECODER_ERROR_OPENING_FILE",
    "OggVELK__FILE_DECODER_SEEK_ERROR",
    "OggVELK__FILE_DECODER_SEEKABLE_STREAM_DECODER_ERROR",
    "OggVELK__FILE_DECODER_MEMORY_ALLOCATION_ERROR",
    "OggVELK__FILE_DECODER_ALREADY_INITIALIZED",
    "OggVELK__FILE_DECODER_INVALID_CALLBACK",
    "OggVELK__FILE_DECODER_UNINITIALIZED",
};

class OggFileDecoder {
 public:
  using WriteCallback = StreamDecoder::WriteCallback;
  using MetadataCallback = StreamDecoder::MetadataCallback;
  using ErrorCallback = StreamDecoder::ErrorCallback;

  OggFileDecoder();
  ~OggFileDecoder();
  OggFileDecoder(const OggFileDecoder&) = delete;
  OggFileDecoder& operator=(const OggFileDecoder&) = delete;

  // ---- life cycle ----
  [[nodiscard]] OggFileDecoderState init();
  [[nodiscard]] bool finish();  // false exactly for an MD5 mismatch found with checking still on

  // ---- settings, only while UNINITIALIZED ----
  [[nodiscard]] bool set_filename(std::string_view name);  // "-" selects standard input
  [[nodiscard]] bool set_serial_number(std::int32_t value);
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  [[nodiscard]] bool set_error_callback(ErrorCallback callback);
  [[nodiscard]] bool set_md5_check(bool value);
  // Threads the decode may use, 1 (the default) or more; 0 is refused. With more than one, the
  // MD5 check runs on a thread of its own; the callbacks run on the calling thread.
  [[nodiscard]] bool set_threads(unsigned threads);
  [[nodiscard]] bool respond_to_type(MetadataType type);
  [[nodiscard]] bool ignore_type(MetadataType type);
  [[nodiscard]] bool respond_to_all();
  [[nodiscard]] bool ignore_all();
  [[nodiscard]] bool respond_to_application(std::span<const std::uint8_t, 4> id);
  [[nodiscard]] bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  OggFileDecoderState get_state() const { return state_; }
  OggSeekableStreamDecoderState get_seekable_stream_decoder_state() const { return seekable().get_state(); }
  OggStreamDecoderState get_ogg_stream_decoder_state() const { return seekable().get_inner_decoder_state(); }
  StreamDecoderState get_stream_decoder_state() const { return seekable().get_stream_decoder_state(); }
  // The resolved name of the lower layers' state when they failed, otherwise this layer's.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("write callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  bool get_md5_check() const { return seekable().get_md5_check(); }
  unsigned get_threads() const { return threads_; }
  // The serial number given, or the one taken from the input once a page was read.
  std::int32_t get_serial_number() const { return seekable().get_serial_number(); }
  unsigned get_channels() const { return seekable().get_channels(); }
  ChannelAssignment get_channel_assignment() const { return seekable().get_channel_assignment(); }
  unsigned get_bits_per_sample() const { return seekable().get_bits_per_sample(); }
  unsigned get_sample_rate() const { return seekable().get_sample_rate(); }
  unsigned get_blocksize() const { return seekable().get_blocksize(); }
  // True when the last finish() could not close the input file (kept until the next init).
  bool get_close_failed() const { return close_failed_; }
  // The system's reason (an errno value) for the first failure of this run, or the last, to
  // open, read or close the file; 0 when there was none. get_system_error_string() is its
  // text ("No such file or directory"), "" for none. Cleared by init.
  int get_system_error() const { return system_error_; }
  const char* get_system_error_string() const;
  // At END_OF_FILE: what the input holds beyond the stream (OggStreamDecoder::get_unread_input;
  // the rest of the input is read to its end).
  [[nodiscard]] bool get_unread_input(UnreadInput& unread) { return seekable().get_unread_input(unread); }

  // ---- driving ----
  [[nodiscard]] bool decode_next();
  [[nodiscard]] bool decode_metadata();
  [[nodiscard]] bool decode_all();
  [[nodiscard]] bool skip_next_frame();
  [[nodiscard]] bool seek_to_sample(std::uint64_t sample);  // SEEK_ERROR on input that is not a regular file
  // After init: whether seek_to_sample() can work on the input (a regular file, named or
  // redirected to standard input).
  bool get_input_seekable() const { return input_seekable_; }
  // Inside the write callback (OggSeekableStreamDecoder::hash_frame_bytes).
  [[nodiscard]] bool hash_frame_bytes(std::span<const std::uint8_t> bytes) { return seekable().hash_frame_bytes(bytes); }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool settable() const { return state_ == OggFileDecoderState::UNINITIALIZED; }
  OggSeekableStreamDecoder& seekable() { return *seekable_; }
  const OggSeekableStreamDecoder& seekable() const { return *seekable_; }
  [[nodiscard]] bool install_file_callbacks();
  template <typename Operation>
  [[nodiscard]] bool run_decoder(Operation operation);

  OggFileDecoderState state_ = OggFileDecoderState::UNINITIALIZED;
  // Held in place so that finish() can give it back with every default, whatever state a
  // failed init left it in; its constructor allocates only its MD5 context.
  std::optional<OggSeekableStreamDecoder> seekable_;

  std::optional<std::string> filename_;  // none: standard input
  unsigned threads_ = 1;
  bool input_seekable_ = false;
  const char* missing_callback_ = nullptr;
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  ErrorCallback error_callback_;

  std::unique_ptr<std::FILE, FileCloser> owned_file_;  // a named input
  std::FILE* file_ = nullptr;                          // the input: the named file or stdin
  bool close_failed_ = false;
  int system_error_ = 0;  // errno of the first failed file operation of the run
};

}  // namespace velk
