// FileDecoding: what FileDecoder and OggFileDecoder share over their seekable layer, whatever
// carries the stream: the named file or standard input opened and read through the C library's
// buffered files with 64-bit offsets, the client's callbacks passed on, the threads, and the
// frames decoded ahead on worker threads where the stream's bytes are the file's. The faces add
// what only their transport has. Use the faces; this is their common part, never made alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velk/format.h"
#include "velk/stream_decoder.h"
#include "velk/threads.h"
#include "velk/unread_input.h"

namespace velk {

class AheadSource;
class FileAheadSource;
class FramesAhead;
struct AheadFrame;

template <typename Traits>
class FileDecoding {
 public:
  using State = typename Traits::State;
  using WriteCallback = StreamDecoder::WriteCallback;
  using MetadataCallback = StreamDecoder::MetadataCallback;
  using ErrorCallback = StreamDecoder::ErrorCallback;

  FileDecoding(const FileDecoding&) = delete;
  FileDecoding& operator=(const FileDecoding&) = delete;

  // ---- life cycle ----
  [[nodiscard]] State init();
  [[nodiscard]] bool finish();  // false exactly for an MD5 mismatch found with checking still on

  // ---- settings, only while UNINITIALIZED ----
  [[nodiscard]] bool set_filename(std::string_view name);  // "-" selects standard input
  [[nodiscard]] bool set_write_callback(WriteCallback callback);
  [[nodiscard]] bool set_metadata_callback(MetadataCallback callback);
  [[nodiscard]] bool set_error_callback(ErrorCallback callback);
  [[nodiscard]] bool set_md5_check(bool value);
  // Threads the decode may use (velk/threads.h): 1, the default, to kMaxThreads, or 0 for as
  // many as the CPUs allow; more are refused. With more than one, the MD5 check runs on a
  // thread of its own; with three or more, that many less one (four at most) decode frames
  // ahead until the first seek: from a native stream in a file that can be sought in, by
  // offset in the file, and from Ogg input, out of the packets this thread takes from the
  // pages ahead of its own decoder. The callbacks run on the calling thread whatever the
  // number, and what they are given does not depend on it.
  [[nodiscard]] bool set_threads(unsigned threads);
  [[nodiscard]] bool respond_to_type(MetadataType type);
  [[nodiscard]] bool ignore_type(MetadataType type);
  [[nodiscard]] bool respond_to_all();
  [[nodiscard]] bool ignore_all();
  [[nodiscard]] bool respond_to_application(std::span<const std::uint8_t, 4> id);
  [[nodiscard]] bool ignore_application(std::span<const std::uint8_t, 4> id);

  // ---- queries ----
  State get_state() const { return state_; }
  auto get_seekable_stream_decoder_state() const { return seekable().get_state(); }
  // The resolved name of the lower layers' state when they failed, otherwise this layer's.
  const char* get_state_string() const;
  // After an init that gave INVALID_CALLBACK: which callback was missing ("write callback", ...).
  const char* get_missing_callback() const { return missing_callback_; }
  bool get_md5_check() const { return seekable().get_md5_check(); }
  unsigned get_threads() const { return threads_; }  // as set: 0 stays 0
  unsigned get_channels() const { return seekable().get_channels(); }
  ChannelAssignment get_channel_assignment() const { return seekable().get_channel_assignment(); }
  unsigned get_bits_per_sample() const { return seekable().get_bits_per_sample(); }
  unsigned get_sample_rate() const { return seekable().get_sample_rate(); }
  unsigned get_blocksize() const { return seekable().get_blocksize(); }
  // At END_OF_FILE: what the input holds after the stream's last frame (see the seekable
  // layer's get_unread_input; the rest of a pipe is read to its end).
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
  // decoder then takes instead of packing them itself (SeekableDecoding::hash_frame_bytes).
  [[nodiscard]] bool hash_frame_bytes(std::span<const std::uint8_t> bytes) {
    return seekable().hash_frame_bytes(bytes);
  }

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

 protected:
  FileDecoding();
  ~FileDecoding();

  // The seekable layer with the internal settings this layer makes.
  struct Seekable : Traits::Seekable {
    using Traits::Seekable::frames_core;
    using Traits::Seekable::held_stream;
    using Traits::Seekable::set_md5_threaded;
  };
  bool settable() const { return state_ == State::UNINITIALIZED; }
  Seekable& seekable() { return *seekable_; }
  const Seekable& seekable() const { return *seekable_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  [[nodiscard]] bool install_file_callbacks();
  void start_frames_ahead_lookup(unsigned threads);
  const AheadFrame* frame_ahead(std::uint64_t offset, std::uint64_t header_end, const FrameHeader& header);
  void stop_frames_ahead();
  template <typename Operation>
  [[nodiscard]] bool run_decoder(Operation operation);

  State state_ = State::UNINITIALIZED;
  // Held in place so that finish() can give it back with every default, whatever state a
  // failed init left it in.
  std::optional<Seekable> seekable_;

  std::optional<std::string> filename_;  // none: standard input
  WriteCallback write_callback_;
  MetadataCallback metadata_callback_;
  ErrorCallback error_callback_;

  std::unique_ptr<std::FILE, FileCloser> owned_file_;  // a named input
  std::FILE* file_ = nullptr;                          // the input: the named file or stdin
  unsigned threads_ = 1;                               // as set
  unsigned ahead_workers_ = 0;                         // of the run, from the threads resolved
  std::unique_ptr<FileAheadSource> file_source_;       // the file, where the stream's bytes are its own
  AheadSource* source_ = nullptr;                      // where the workers read: that, or the layers below
  std::uint64_t stream_length_ = 0;                    // for the workers
  std::unique_ptr<FramesAhead> ahead_;                 // started at the first frame
  bool ahead_given_up_ = false;
  std::uint64_t origin_ = 0;  // the input's offset at init: where the stream decoder's count starts
  bool input_seekable_ = false;
  bool close_failed_ = false;
  int system_error_ = 0;  // errno of the first failed file operation of the run
  const char* missing_callback_ = nullptr;
};

}  // namespace velk
