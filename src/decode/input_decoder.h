// The file decoder the decode driver drives, for a native stream or one carried in Ogg, behind
// one interface: the operations of FileDecoder and OggFileDecoder that the driver uses, with
// their states reduced to what it asks of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "velk/format.h"
#include "velk/stream_decoder.h"
#include "velk/unread_input.h"

namespace velk::decode {

class InputDecoder {
 public:
  virtual ~InputDecoder() = default;

  // ---- settings, before init ----
  [[nodiscard]] virtual bool set_md5_check(bool value) = 0;
  [[nodiscard]] virtual bool set_threads(unsigned threads) = 0;  // at least 1
  [[nodiscard]] virtual bool set_filename(std::string_view name) = 0;  // "-": standard input
  [[nodiscard]] virtual bool respond_to_type(MetadataType type) = 0;
  [[nodiscard]] virtual bool set_write_callback(StreamDecoder::WriteCallback callback) = 0;
  [[nodiscard]] virtual bool set_metadata_callback(StreamDecoder::MetadataCallback callback) = 0;
  [[nodiscard]] virtual bool set_error_callback(StreamDecoder::ErrorCallback callback) = 0;

  // ---- life cycle and driving, as the file decoders' ----
  [[nodiscard]] virtual bool init() = 0;  // true when the decoder is ready
  [[nodiscard]] virtual bool decode_next() = 0;
  [[nodiscard]] virtual bool decode_metadata() = 0;
  [[nodiscard]] virtual bool decode_all() = 0;
  [[nodiscard]] virtual bool skip_next_frame() = 0;
  [[nodiscard]] virtual bool seek_to_sample(std::uint64_t sample) = 0;
  [[nodiscard]] virtual bool finish() = 0;  // false exactly for an MD5 mismatch
  // In the write callback: the frame's samples in the signature's layout (see
  // SeekableStreamDecoder::hash_frame_bytes).
  [[nodiscard]] virtual bool hash_frame_bytes(std::span<const std::uint8_t> bytes) = 0;
  // At the end of the stream: what the input holds beyond it; reads the input to its end.
  [[nodiscard]] virtual bool get_unread_input(UnreadInput& unread) = 0;

  // ---- queries ----
  virtual bool going_on() const = 0;        // OK, or at the end of the file
  virtual bool opening_failed() const = 0;
  virtual bool get_input_seekable() const = 0;  // a regular file, named or on standard input  // the input could not be opened
  virtual const char* get_state_string() const = 0;
  // The system's reason for a failed open, read or close of the input, "" for none.
  virtual const char* get_system_error_string() const = 0;
  virtual StreamDecoderState get_stream_decoder_state() const = 0;
};

// A FileDecoder, or an OggFileDecoder following the logical stream with this serial number
// (none: the first one in the input).
std::unique_ptr<InputDecoder> make_native_input_decoder();
std::unique_ptr<InputDecoder> make_ogg_input_decoder(std::optional<std::int32_t> serial_number);

}  // namespace velk::decode
