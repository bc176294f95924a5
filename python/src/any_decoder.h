// One interface over the four decoders a read may need: native or Ogg, over a named file (with
// the library's threads) or over a Python file object (through its callbacks).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "velk/stream_decoder.h"

namespace velk::python {

class PyInput;

struct DecoderCallbacks {
  StreamDecoder::WriteCallback write;
  StreamDecoder::MetadataCallback metadata;  // given STREAMINFO, VORBIS_COMMENT, CUESHEET, APPLICATION and PICTURE
  StreamDecoder::ErrorCallback error;
};

class AnyDecoder {
 public:
  virtual ~AnyDecoder() = default;
  [[nodiscard]] virtual bool decode_metadata() = 0;
  [[nodiscard]] virtual bool decode_next() = 0;
  [[nodiscard]] virtual bool seek_to_sample(std::uint64_t sample) = 0;
  // False exactly for an MD5 mismatch found with checking on to the end.
  [[nodiscard]] virtual bool finish() = 0;
  // The state of the stream decoder at the bottom of the layers.
  virtual StreamDecoderState stream_state() const = 0;
  bool at_end() const { return stream_state() == StreamDecoderState::END_OF_STREAM; }
  // Inside the write callback: the frame's samples in the signature's byte form, which the
  // decoder then hashes instead of packing them itself; false when it does not take them.
  [[nodiscard]] virtual bool hash_frame_bytes(std::span<const std::uint8_t> bytes) = 0;
  virtual const char* state_string() const = 0;
};

// Null when the decoder's init failed; `state` then names why.
std::unique_ptr<AnyDecoder> make_file_decoder(const std::string& path, bool ogg, bool md5_check, unsigned threads,
                                              DecoderCallbacks callbacks, std::string& state);
// `input` is borrowed for the decoder's life.
std::unique_ptr<AnyDecoder> make_object_decoder(PyInput& input, bool ogg, bool md5_check, DecoderCallbacks callbacks,
                                                std::string& state);

}  // namespace velk::python
