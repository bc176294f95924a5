/*
 * Wraps one of four library decoders, chosen by input kind and by native or Ogg, so that the
 * caller drives whichever it got through the same virtual calls. Each factory first installs the
 * input (a filename and a thread count, or five callbacks), then start() adds the settings common
 * to all reads and runs init. A failure at either step gives a null pointer and a state name in
 * the caller's string.
 */
#include "any_decoder.h"

#include "py_input.h"
#include "velk/file_decoder.h"
#include "velk/ogg_file_decoder.h"
#include "velk/ogg_seekable_stream_decoder.h"
#include "velk/seekable_stream_decoder.h"

namespace velk::python {

namespace {

// Forwards by method name alone, so a Decoder needs these methods but no common base class.
template <typename Decoder>
class DecoderOf final : public AnyDecoder {
 public:
  // Gives the factories the concrete type, whose input setters AnyDecoder lacks; they must use it
  // before start() runs init.
  Decoder& get() { return decoder_; }

  // The settings every read takes, then init; false with the state's name when it fails.
  bool start(bool md5_check, DecoderCallbacks callbacks, std::string& state) {
    // The chain stops at the first setter that refuses. The callbacks are moved out on the way, so
    // they serve one attempt only.
    const bool configured =
        decoder_.set_md5_check(md5_check) && decoder_.set_write_callback(std::move(callbacks.write)) &&
        decoder_.set_metadata_callback(std::move(callbacks.metadata)) &&
        decoder_.set_error_callback(std::move(callbacks.error)) &&
        decoder_.respond_to_type(MetadataType::VORBIS_COMMENT) && decoder_.respond_to_type(MetadataType::CUESHEET) &&
        decoder_.respond_to_type(MetadataType::APPLICATION) && decoder_.respond_to_type(MetadataType::PICTURE);
    if (configured && static_cast<unsigned>(decoder_.init()) == 0) return true;  // every OK is 0
    // Copied into the caller's string, because the factories destroy the decoder when this returns
    // false.
    state = decoder_.get_state_string();
    return false;
  }

  bool decode_metadata() override { return decoder_.decode_metadata(); }
  bool decode_next() override { return decoder_.decode_next(); }
  bool seek_to_sample(std::uint64_t sample) override { return decoder_.seek_to_sample(sample); }
  bool finish() override { return decoder_.finish(); }
  bool hash_frame_bytes(std::span<const std::uint8_t> bytes) override { return decoder_.hash_frame_bytes(bytes); }
  StreamDecoderState stream_state() const override {
    // Settled at compile time: a decoder without get_stream_decoder_state() must offer
    // get_inner_decoder_state(), or the template does not compile. at_end() relies on the result.
    if constexpr (requires { decoder_.get_stream_decoder_state(); }) {
      return decoder_.get_stream_decoder_state();
    } else {
      return decoder_.get_inner_decoder_state();
    }
  }
  const char* state_string() const override { return decoder_.get_state_string(); }

 private:
  Decoder decoder_;
};

template <typename Decoder>
std::unique_ptr<AnyDecoder> file_decoder(const std::string& path, bool md5_check, unsigned threads,
                                         DecoderCallbacks callbacks, std::string& state) {
  auto decoder = std::make_unique<DecoderOf<Decoder>>();
  // Both setters must run before init. A count above kMaxThreads, such as 65, is refused and ends
  // here with null.
  if (!decoder->get().set_filename(path) || !decoder->get().set_threads(threads)) {
    state = decoder->state_string();
    return nullptr;
  }
  if (!decoder->start(md5_check, std::move(callbacks), state)) return nullptr;
  return decoder;
}

// A seekable decoder over the object; the status enums of the decoders differ only in type.
template <typename Decoder, typename Read, typename Seek, typename Tell, typename Length>
std::unique_ptr<AnyDecoder> object_decoder(PyInput& input, bool md5_check, DecoderCallbacks callbacks,
                                           std::string& state) {
  auto holder = std::make_unique<DecoderOf<Decoder>>();
  Decoder& decoder = holder->get();
  // Each lambda turns a bool from PyInput into the status enum of this decoder. The end of the
  // input is no read status here; the eof callback reports it.
  const bool installed = decoder.set_read_callback([&input](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    return input.read(buffer, bytes) ? Read::OK : Read::ERROR;
  }) && decoder.set_seek_callback([&input](std::uint64_t offset) {
    return input.seek(offset) ? Seek::OK : Seek::ERROR;
  }) && decoder.set_tell_callback([&input](std::uint64_t& offset) {
    offset = input.tell();
    return Tell::OK;
  }) && decoder.set_length_callback([&input](std::uint64_t& length) {
    return input.length(length) ? Length::OK : Length::ERROR;
  }) && decoder.set_eof_callback([&input] { return input.eof(); });
  if (!installed) {
    state = holder->state_string();
    return nullptr;
  }
  if (!holder->start(md5_check, std::move(callbacks), state)) return nullptr;
  return holder;
}

}  // namespace

std::unique_ptr<AnyDecoder> make_file_decoder(const std::string& path, bool ogg, bool md5_check, unsigned threads,
                                              DecoderCallbacks callbacks, std::string& state) {
  if (ogg) return file_decoder<OggFileDecoder>(path, md5_check, threads, std::move(callbacks), state);
  return file_decoder<FileDecoder>(path, md5_check, threads, std::move(callbacks), state);
}

// Takes no thread count, so the decoder keeps its default. The status enums are spelled out
// because they appear in no parameter and cannot be deduced.
std::unique_ptr<AnyDecoder> make_object_decoder(PyInput& input, bool ogg, bool md5_check, DecoderCallbacks callbacks,
                                                std::string& state) {
  if (ogg) {
    return object_decoder<OggSeekableStreamDecoder, OggSeekableStreamDecoderReadStatus,
                          OggSeekableStreamDecoderSeekStatus, OggSeekableStreamDecoderTellStatus,
                          OggSeekableStreamDecoderLengthStatus>(input, md5_check, std::move(callbacks), state);
  }
  return object_decoder<SeekableStreamDecoder, SeekableStreamDecoderReadStatus, SeekableStreamDecoderSeekStatus,
                        SeekableStreamDecoderTellStatus, SeekableStreamDecoderLengthStatus>(
      input, md5_check, std::move(callbacks), state);
}

}  // namespace velk::python
